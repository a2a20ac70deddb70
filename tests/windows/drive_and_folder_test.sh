#!/usr/bin/env bash
# drive_and_folder_test.sh BUILD_DIR
#
# A kyprm.dat that names drive C: and folder \JOBS\A12\ (as the office
# software of Windows writes it) makes the Windows programs use the files
# C:\JOBS\A12\db.001 and C:\JOBS\A12\skew.001 as written, under Wine the
# prefix's drive_c: svjob reads that database, and snap_chainages rewrites
# its records there; the tables stay in the current folder.
set -euo pipefail
build=$1
prefix=$build/wine-prefix
"$build/wine-run" "$build/bin/svjob.exe" --version >/dev/null  # the prefix made

work=$(mktemp -d)
folder=$prefix/drive_c/JOBS/A12
trap 'rm -rf "$work" "$prefix/drive_c/JOBS"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

mkdir -p "$folder"
python3 - "$work/kyprm.dat" "$folder/db.001" <<'PYTHON'
import struct, sys
params = b"".ljust(24, b"\0") + b"C:".ljust(3, b"\0") + b"\\JOBS\\A12\\".ljust(30, b"\0")
params += b"001".ljust(4, b"\0")
open(sys.argv[1], "wb").write(params)
records = b""
for number, chainage in ((1, 99.6), (2, 120.3)):
    rec = bytearray(77)
    struct.pack_into("<H", rec, 10, number)
    struct.pack_into("<dd", rec, 14, 1000.0 + chainage, 50.0)
    struct.pack_into("<hff", rec, 62, 2, chainage, 0.0)
    records += bytes(rec)
open(sys.argv[2], "wb").write(records)
PYTHON

info=$(cd "$work" && "$build/wine-run" "$build/bin/svjob.exe" info || true)
grep -qx 'drive: C:' <<<"$info" || fail "svjob info: $info"
grep -qx 'database: C:\\JOBS\\A12\\db.001: exists' <<<"$info" || fail "svjob info: $info"
grep -qx 'records: 2' <<<"$info" || fail "svjob info: $info"

(cd "$work" && printf '2\r100\r200\r20\r0.5\r\x1b[15~\x1b' |
    "$build/wine-run" "$build/bin/snap_chainages.exe" >/dev/null)
points=$(cd "$work" && "$build/wine-run" "$build/bin/svjob.exe" points)
[ "$points" = $'point,x,y,road,chainage,offset\n1,1099.6,50,2,100,0\n2,1120.3,50,2,120,0' ] ||
    fail "the database in C:\\JOBS\\A12 after Run Snap: $points"
[ -f "$work/snap2" ] || fail "no table snap2 in the current folder"
[ ! -e "$folder/snap2" ] || fail "the table went to the job's drive and folder"
echo "drive and folder test passed"

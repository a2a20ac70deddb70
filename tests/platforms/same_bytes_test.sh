#!/usr/bin/env bash
# same_bytes_test.sh LINUX_BUILD AARCH64_BUILD WINDOWS_BUILD
#
# Runs the same generated jobs (tests/platforms/make_jobs.py) through the
# programs of the three builds: x86-64 Linux as they are, aarch64 Linux
# under qemu-aarch64, Windows under Wine. Each run types its keys in stream
# mode, then `svjob points` and `svjob table` give the job's database and
# tables as text. Every database, table, transcript, exit status and export
# must be the same, byte for byte, on all three; the count of differing
# bytes is printed. (The history's steps are left out: they carry the time
# of the command.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$(cd "$1" && pwd)
aarch64=$(cd "$2" && pwd)
windows=$(cd "$3" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_on() {
    local platform=$1 program=$2
    shift 2
    case $platform in
        linux) "$linux/bin/$program" "$@" ;;
        aarch64) qemu-aarch64 -L /usr/aarch64-linux-gnu "$aarch64/bin/$program" "$@" ;;
        windows) "$windows/wine-run" "$windows/bin/$program.exe" "$@" ;;
    esac
}

python3 "$here/make_jobs.py" "$work/jobs"
platforms=(linux aarch64 windows)
for platform in "${platforms[@]}"; do
    mkdir -p "$work/$platform"
    for keys in "$work"/jobs/*.keys; do
        name=$(basename "$keys" .keys)
        program=$(cat "$work/jobs/$name.program")
        job=$work/$platform/$name
        cp -r "$work/jobs/$name" "$job"
        status=0
        (cd "$job" && run_on "$platform" "$program" <"$keys" >"$job/transcript.out") || status=$?
        echo "$status" >"$job/status.out"
        (cd "$job" && run_on "$platform" svjob points >"$job/points.out") || true
        for table in "$job"/skew* "$job"/snap* "$job"/lsext*; do
            [ -f "$table" ] || continue
            case $table in *.lock | *.bad) continue ;; esac
            (cd "$job" && run_on "$platform" svjob table "$(basename "$table")") \
                >"$table.csv.out" || true
        done
        rm -rf "$job/job.history" "$job"/*.lock
    done
done

differing=0
files=0
for file in $(cd "$work/linux" && find . -type f | sort); do
    files=$((files + 1))
    for platform in aarch64 windows; do
        other=$work/$platform/$file
        if [ ! -f "$other" ]; then
            echo "$platform: $file missing" >&2
            differing=$((differing + $(stat -c %s "$work/linux/$file")))
            continue
        fi
        bytes=$({ cmp -l "$work/linux/$file" "$other" 2>/dev/null || true; } | wc -l)
        a=$(stat -c %s "$work/linux/$file")
        b=$(stat -c %s "$other")
        extra=$((a > b ? a - b : b - a))
        if [ "$bytes" -ne 0 ] || [ "$extra" -ne 0 ]; then
            echo "$platform: $file: $((bytes + extra)) bytes differ from Linux x86-64" >&2
            differing=$((differing + bytes + extra))
        fi
    done
done
for platform in aarch64 windows; do
    count=$(cd "$work/$platform" && find . -type f | wc -l)
    if [ "$count" -ne "$files" ]; then
        echo "$platform: $count files, Linux x86-64 $files" >&2
        differing=$((differing + 1))
    fi
done
changed=$(cmp -s "$work/jobs/snap_binades/db.001" "$work/linux/snap_binades/db.001" || echo yes)
[ -n "$changed" ] || { echo "the snap job changed nothing: no comparison" >&2; exit 1; }
echo "$files files on each of 3 platforms: $differing differing bytes"
[ "$differing" -eq 0 ]

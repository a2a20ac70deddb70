#!/usr/bin/env bash
# scripts/demo keeps its job between runs and makes it anew with --fresh,
# and says in one line where the job is and how to start it anew. Runs a
# copy of the script in a folder of its own, with the built program and
# stand-ins for the build tools, in stream mode.
set -u
: "${BIN_DIR:?BIN_DIR must name build/bin}"
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/demotest.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

root=$work/root
mkdir -p "$root/scripts" "$root/examples" "$root/build/bin" "$work/tools"
cp "$SOURCE_DIR/scripts/demo" "$root/scripts/"
cp -r "$SOURCE_DIR/examples/job" "$root/examples/"
for program in extra_chainages skew_sections snap_chainages svjob; do
    ln -s "$(cd "$BIN_DIR" && pwd)/$program" "$root/build/bin/$program"
done
# The programs are built already: the build tools only have to be there.
# cmake notes what it was asked to build.
printf '#!/bin/sh\nexit 0\n' >"$work/tools/g++"
printf '#!/bin/sh\necho "$*" >> "%s/cmake.calls"\nexit 0\n' "$work" >"$work/tools/cmake"
chmod +x "$work/tools"/*

demo() { TMPDIR=$work PATH="$work/tools:$PATH" "$root/scripts/demo" "$@"; }
first_row() { sed -n 4p "$root/demo-job/lsext001"; }
example_row=$(sed -n 4p "$SOURCE_DIR/examples/job/lsext001")

# Road 1, 5 typed over the first cell, Esc leaves (the table is saved).
out=$(printf '1\r5\r\033' | demo extra_chainages) || fail "first run: $out"
[ "$(head -n 1 <<<"$out")" = \
    "Demo job in $root/demo-job, kept between runs (scripts/demo --fresh makes it anew)" ] \
    || fail "first line: $(head -n 1 <<<"$out")"
[ "$(first_row)" = "5 100 10" ] || fail "the typed value is not in the table: $(first_row)"

# It builds the four programs, svjob among them, whichever it starts.
grep -q -- "--build build .*--target skew_sections snap_chainages extra_chainages svjob$" \
    "$work/cmake.calls" || fail "cmake was asked: $(cat "$work/cmake.calls")"

# The second line, run as it stands, reaches svjob in the demo job.
line=$(sed -n 2p <<<"$out")
[[ "$line" == "For svjob there: "* ]] || fail "second line: $line"
info=$(env -i HOME="$work" PATH=/usr/bin:/bin bash -c "${line#For svjob there: } && svjob info") ||
    fail "the svjob line does not work: $line"
grep -q '^table lsext001: extra chainages table, 2 rows$' <<<"$info" || fail "svjob info: $info"

# The next run starts in the same job: the value is still there.
printf '1\r\033' | demo extra_chainages >/dev/null || fail "second run"
[ "$(first_row)" = "5 100 10" ] || fail "the job was not kept: $(first_row)"

# --fresh makes it anew from the example.
printf '1\r\033' | demo --fresh extra_chainages >/dev/null || fail "fresh run"
[ "$(first_row)" = "$example_row" ] || fail "--fresh kept the old job: $(first_row)"
cmp -s "$SOURCE_DIR/examples/job/lsext001" "$root/examples/job/lsext001" \
    || fail "the example was changed"

# A program it does not know, or more than one: usage, status 2.
demo no_such_program </dev/null >/dev/null 2>&1
[ $? = 2 ] || fail "an unknown program did not give status 2"
demo extra_chainages snap_chainages </dev/null >/dev/null 2>&1
[ $? = 2 ] || fail "two programs did not give status 2"
echo "ok"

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
ln -s "$(cd "$BIN_DIR" && pwd)/extra_chainages" "$root/build/bin/extra_chainages"
# The program is built already: the build tools only have to be there.
for tool in cmake g++; do printf '#!/bin/sh\nexit 0\n' >"$work/tools/$tool"; done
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

#!/usr/bin/env bash
# zip_test.sh BUILD_DIR VERSION PROGRAM...
#
# Builds the Windows package of the build (cpack -G ZIP) and checks what it
# holds: one folder with the programs, the README, the copyright and each
# manual page as plain text (no overstriking, no escape sequences, the
# version in the page's footer); and that each packaged program runs
# (under the build's Wine) and tells its version.
set -euo pipefail
build=$1
version=$2
shift 2
programs=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

(cd "$build" && cpack -G ZIP -B "$work/out" >/dev/null)
top=road-survey-tables-$version-win64
zip=$work/out/$top.zip
[ -f "$zip" ] || fail "no $top.zip"

want=$(
    for program in "${programs[@]}"; do
        echo "$top/$program.exe"
        echo "$top/manual/$program.txt"
    done
    echo "$top/README.md"
    echo "$top/copyright"
)
got=$(unzip -Z1 "$zip" | grep -v '/$')
if [ "$(sort <<<"$want")" != "$(sort <<<"$got")" ]; then
    echo "expected:" >&2
    sort <<<"$want" >&2
    echo "got:" >&2
    sort <<<"$got" >&2
    fail "the package's files"
fi

unzip -q "$zip" -d "$work/unpacked"
for program in "${programs[@]}"; do
    text=$work/unpacked/$top/manual/$program.txt
    if LC_ALL=C grep -q $'[\b\x1b]' "$text"; then fail "$program.txt: not plain text"; fi
    grep -q "^NAME" "$text" || fail "$program.txt: no NAME section"
    grep -q "$version" "$text" || fail "$program.txt: no version"
    answer=$("$build/wine-run" "$work/unpacked/$top/$program.exe" --version)
    [ "$answer" = "$program $version" ] || fail "$program.exe --version: $answer"
done
echo "package test passed"

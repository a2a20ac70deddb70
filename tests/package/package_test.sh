#!/usr/bin/env bash
# package_test.sh BUILD_DIR VERSION PROGRAM...
#
# Installs the build into a folder of its own and builds its Debian package,
# then checks both file lists against the programs, their manual pages, the
# README, the copyright and the changelog; the package's name, version,
# maintainer, dependencies and description; that lintian finds no error and
# no warning in it; that the packaged programs run (--help) and hold no test
# hook; and that the manual pages are well-formed roff with the version in
# their title lines.
set -euo pipefail
build=$1
version=$2
shift 2
programs=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expected() {
    local prefix=$1 program
    for program in "${programs[@]}"; do
        echo "$prefix/bin/$program"
        echo "$prefix/share/man/man1/$program.1.gz"
    done
    echo "$prefix/share/doc/road-survey-tables/README.md"
    echo "$prefix/share/doc/road-survey-tables/copyright"
    echo "$prefix/share/doc/road-survey-tables/changelog.gz"
}

same_list() {
    local what=$1 want=$2 got=$3
    if [ "$want" != "$got" ]; then
        echo "$what: expected" >&2
        echo "$want" >&2
        echo "$what: got" >&2
        echo "$got" >&2
        fail "$what differs"
    fi
}

# cmake --install
cmake --install "$build" --prefix "$work/prefix" >/dev/null
got=$(cd "$work/prefix" && find . -type f -o -type l | sed 's|^\.||' | sort)
same_list "installed files" "$(expected "" | sort)" "$got"
for program in "${programs[@]}"; do
    [ -x "$work/prefix/bin/$program" ] || fail "bin/$program is not executable"
done

# cpack -G DEB
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one .deb: ${debs[*]}"
deb=${debs[0]}
got=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\.||' | sort)
same_list "packaged files" "$(expected /usr | sort)" "$got"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = road-survey-tables ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
depends=$(field Depends)
[[ ",$depends" == *[,\ ]libc6[\ ,\(]* || ",$depends" == *[,\ ]libc6 ]] ||
    fail "Depends ($depends) lacks libc6"
# The C++ runtime is a dependency where the programs load it (a sanitizer
# build, or one made with -DSURVEY_STATIC_CXX_RUNTIME=OFF), and none where
# they hold it.
# (The libraries read whole first: grep -q ending a pipe early fails it.)
needed=$(readelf -d "$build"/bin/*)
if grep -q 'NEEDED.*libstdc++' <<<"$needed"; then
    [[ ",$depends" == *[,\ ]libstdc++6[\ ,\(]* || ",$depends" == *[,\ ]libstdc++6 ]] ||
        fail "Depends ($depends) lacks libstdc++6, which the programs load"
else
    [[ "$depends" != *libstdc++* && "$depends" != *libgcc* ]] ||
        fail "Depends ($depends) names the C++ runtime, which the programs hold"
fi
# PROJ, which svjob loads only to reproject, and SQLite, which it loads
# only for a GeoPackage, are recommended where they are built in, and no
# package needs them.
recommends=$(field Recommends)
expected_recommends=()
"$build/bin/svjob" --help | grep -q "Built without PROJ" || expected_recommends+=("libproj[0-9]+")
"$build/bin/svjob" --help | grep -q "Built without SQLite" || expected_recommends+=("libsqlite3-0")
pattern=$(IFS=,; echo "${expected_recommends[*]}" | sed 's/,/, /g')
[[ "$recommends" =~ ^${pattern}$ ]] || fail "Recommends: $recommends, not $pattern"
[[ "$depends" != *libsqlite3* && "$depends" != *libproj* ]] ||
    fail "Depends ($depends) names a library svjob loads only when asked"
description=$(field Description)
[[ "$description" == *skew_sections* && "$description" == *snap_chainages* ]] ||
    fail "Description: $description"
[[ "$description" != *"where built"* ]] || fail "Description: $description"
maintainer=$(field Maintainer)
[[ "$maintainer" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ && "$maintainer" != *localhost* ]] ||
    fail "Maintainer: $maintainer"
gzip -dc <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/road-survey-tables/changelog.gz) |
    head -1 | grep -q "^road-survey-tables ($version) " || fail "the changelog does not name $version"

# Debian's own checks of a package: no error and no warning.
command -v lintian >/dev/null 2>&1 || fail "lintian is not installed (scripts/test installs it)"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
    { grep -v '^running with root' "$work/lintian.log" >&2; fail "lintian"; }

dpkg-deb -x "$deb" "$work/root"
for program in "${programs[@]}"; do
    out=$(cd "$work" && "$work/root/usr/bin/$program" --help </dev/null) ||
        fail "$program --help failed"
    [[ "$out" == *"$program"* ]] || fail "$program --help gave: $out"
    # What only the tests use (a slow disk switched on from the environment,
    # say) is never in a shipped program.
    ! grep -aq SURVEY_TEST "$work/root/usr/bin/$program" ||
        fail "$program holds a test hook ($(grep -ao 'SURVEY_TEST[A-Z_]*' "$work/root/usr/bin/$program" | head -1))"
done

if command -v groff >/dev/null 2>&1; then
    for program in "${programs[@]}"; do
        page=$work/$program.1
        gzip -dc "$work/root/usr/share/man/man1/$program.1.gz" >"$page" ||
            fail "$program.1.gz does not decompress"
        warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
        [ -z "$warnings" ] || fail "$program.1: $warnings"
        # groff takes a stray control byte (a form feed where "\f" was meant)
        # without a word and prints the page wrong.
        stray=$(LC_ALL=C grep -naP '[\x00-\x08\x0b-\x1f\x7f]' "$page" | head -1 | cat -v || true)
        [ -z "$stray" ] || fail "$program.1 holds a control byte: $stray"
        grep -q "^\.TH ${program^^} 1 .*$version" "$page" || fail "$program.1 lacks its title line"
        for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES; do
            grep -q "^\.SH $section\$" "$page" || fail "$program.1 lacks $section"
        done
    done
fi
echo "package test passed: ${programs[*]}"

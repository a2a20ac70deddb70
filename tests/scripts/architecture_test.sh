#!/usr/bin/env bash
# Code that knows the processor stays in the files the README names as the
# per-architecture ones: no other source file of the project has inline
# assembly, an intrinsics header or long double. Each named file exists.
set -u
SOURCE_DIR=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$SOURCE_DIR" || exit 1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The README's list: the bullets of its section "Per-architecture files",
# each naming its files in backquotes before the colon.
named=$(awk '/^### Per-architecture files/ { on = 1; next }
             on && /^#/ { exit }
             on && /^- `/ { sub(/:.*/, ""); print }' README.md | grep -o '`[^`]*`' | tr -d '`')
[ -n "$named" ] || fail "README.md names no per-architecture files"
for file in $named; do
    [ -f "$file" ] || fail "README.md names $file, which does not exist"
done

# What only a per-architecture file may hold.
pattern='\basm\b|__asm__|\blong double\b|#[[:space:]]*include[[:space:]]*<[a-z0-9_]*intrin\.h>|<arm_(neon|sve|acle)\.h>|__builtin_ia32_|__builtin_aarch64_'
found=$(grep -rlE --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.cc' \
    --exclude-dir='build*' --exclude-dir='.git' "$pattern" . | sed 's|^\./||' | sort)
stray=$(comm -23 <(printf '%s\n' "$found" | sed '/^$/d') <(printf '%s\n' $named | sort))
if [ -n "$stray" ]; then
    for file in $stray; do
        grep -nE "$pattern" "$file" | sed "s|^|$file:|" >&2
    done
    fail "processor-specific code outside the README's per-architecture files"
fi
echo "per-architecture code only in: $(printf '%s ' $named)"

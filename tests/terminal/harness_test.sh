#!/usr/bin/env bash
# The harness itself: the pane has the agreed size, waits see what is on the
# screen and give up on what is not, and a missing tmux is a failure.
source "$(dirname "$0")/lib.sh"

case_pane_size_and_waits() {
    term_start
    term_text "printf 'ab\\tcd\\n'"
    term_keys Enter
    term_wait "ab      cd"
    term_expect_at 1 8 "cd"
    # A wait for text that never comes fails, and says so.
    local out
    out=$(TERM_TIMEOUT=1 term_wait "never shown" 2>&1) && term_fail "a wait for missing text passed"
    grep -q "timed out waiting for: never shown" <<<"$out" || term_fail "no message: $out"
}

# A check that fails inside a poll means "not yet": the poll goes on until
# the text comes, and the test with it.
case_failing_check_inside_a_poll() {
    term_start
    term_text "clear; sleep 0.5; echo late-text"
    term_keys Enter
    term_poll eval 'term_expect_at 0 0 "late-text" 2>/dev/null' || term_fail "the poll never saw the text"
    term_expect_at 0 0 "late-text"
}

case_box_check_catches_a_misplaced_frame() {
    term_start
    term_text "clear; printf '\\n ┌──┐\\n │ab│\\n └──┘\\n'"
    term_keys Enter
    term_wait "│ab│"
    term_expect_box 3 4 1 1
    (term_expect_box 3 4 1 2 2>/dev/null) && term_fail "a frame one column off passed"
    (term_expect_box 3 5 1 1 2>/dev/null) && term_fail "a frame of the wrong width passed"
    (term_expect_box 4 4 1 1 2>/dev/null) && term_fail "a frame of the wrong height passed"
    return 0
}

case_missing_tmux_fails() {
    local dir out
    dir=$(mktemp -d)
    ln -s "$(command -v bash)" "$dir/bash"
    ln -s "$(command -v dirname)" "$dir/dirname"
    # Everything this script needs except tmux.
    if out=$(PATH=$dir "$dir/bash" "$0" case_pane_size_and_waits 2>&1); then
        rm -rf "$dir"
        term_fail "the tests passed without tmux"
    fi
    rm -rf "$dir"
    grep -q "tmux is not installed" <<<"$out" || term_fail "unexpected message: $out"
}

term_main "$@"

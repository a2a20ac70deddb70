#!/usr/bin/env bash
# The road prompt of every program as it stands on the screen, the box for a
# road out of range over it, and the terminal given back as it was.
source "$(dirname "$0")/lib.sh"

# PROGRAM PROMPT-TEXT: the prompt window, 3 lines of width 60 at row 15,
# column 10, over a screen that is otherwise empty; the input field right
# after the text (one blank after it unless the text ends in one).
check_prompt() {
    term_start
    term_run "$1"
    term_wait "$2"
    term_expect_box 3 60 15 10
    term_expect_at 16 12 "$2"
    local field=$((12 + ${#2}))
    [ "${2: -1}" = " " ] || field=$((field + 1))
    term_expect_cursor $field 16
    # The shell's lines beneath are hidden: the program has a screen of its own.
    term_lacks 'shell$' || term_fail "the shell's text shows through"
    [ "$(term_flag alternate_on)" = 1 ] || term_fail "not on the alternate screen"
}

# PROGRAM ANSWER: the out-of-range box, 4 lines of width 35 at row 20,
# column 12, with the prompt still beneath it; a key ends the program with
# status 0 and the terminal restored.
check_out_of_range() {
    term_text "$2"
    term_keys Enter
    term_wait "Road Number out of range"
    term_expect_box 4 35 20 12
    term_expect_at 21 14 "Road Number out of range"
    term_expect_at 22 14 "Hit a key to continue"
    term_expect_box 3 60 15 10
    term_keys x
    term_wait_end
    term_expect_status 0
    term_check_restored
    term_expect_job_unchanged
}

case_extra_prompt_and_out_of_range() {
    check_prompt extra_chainages "Enter road number for extra chainages ? "
    check_out_of_range extra_chainages 0
}

case_snap_prompt_and_out_of_range() {
    check_prompt snap_chainages "Enter road number for correction"
    check_out_of_range snap_chainages 32001
}

case_skew_prompt_and_out_of_range() {
    check_prompt skew_sections "Enter road number [A for all] ? "
    check_out_of_range skew_sections -2
}

# Esc at the prompt ends at once, without a box, status 0.
case_escape_at_prompt() {
    local program
    for program in extra_chainages snap_chainages skew_sections; do
        term_start
        term_run $program
        term_wait "Enter road number"
        term_keys Escape
        term_wait_end
        term_expect_status 0
        term_check_restored
        term_expect_job_unchanged
        term_cleanup
        TERM_SOCK= TERM_WORK=
    done
}

term_main "$@"

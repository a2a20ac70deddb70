#!/usr/bin/env bash
# A program in the editor ended by a signal gives the terminal back: raw
# mode off, the main screen with the shell's text, the cursor shown; and
# ends as the signal would.
source "$(dirname "$0")/lib.sh"

# SIGNAL STATUS: extra_chainages in the editor, typing an entry, gets SIGNAL.
check_signal() {
    term_start
    term_run extra_chainages
    term_wait "Enter road number"
    term_text 1; term_keys Enter
    term_wait "Row 1 of 2"
    term_text 5
    term_wait_row 3 "5"
    kill -s "$1" "$(term_pid)"
    term_wait_end
    term_expect_status "$2"
    term_check_restored
    # The shell reads lines again, with echo: a typed command runs.
    term_text "echo still-here"
    term_wait "echo still-here"
    term_keys Enter
    term_wait_row 3 "still-here"
}

case_sigterm_in_the_editor() { check_signal TERM 143; }
case_sighup_in_the_editor() { check_signal HUP 129; }

# Ctrl-C at the prompt is Esc there: no box, the program ends normally.
case_ctrl_c_at_the_prompt() {
    term_start
    term_run snap_chainages
    term_wait "Enter road number for correction"
    term_keys C-c
    term_wait_end
    term_expect_status 0
    term_check_restored
    term_expect_job_unchanged
}

term_main "$@"

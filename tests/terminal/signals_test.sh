#!/usr/bin/env bash
# A program in the editor ended from outside gives the terminal back: raw
# mode off, the main screen with the shell's text, the cursor shown; and
# ends as the signal would. A request to end (TERM, HUP, USR1, ...) saves
# the table first, as leaving the editor does; a signal of a fault or a
# core dump does not. A closed terminal is a hangup.
source "$(dirname "$0")/lib.sh"

ROAD6_TABLE=$'KYTABLES ascii 1\ncolumns 3 double double double\nrows 1\n12 34 5'

# extra_chainages on road 6 with the row 12, 34, 5 typed, and an entry
# begun on the next row.
start_typing_road6() {
    term_start
    term_run extra_chainages "$@"
    term_wait "Enter road number"
    term_text 6; term_keys Enter
    term_wait "New row (0 rows)"
    term_text 12; term_keys Enter; term_text 34; term_keys Enter; term_text 5; term_keys Enter
    term_wait_rows 1
    term_text 7
    term_wait_row 4 "7"
}

expect_road6_saved() {
    [ "$(cat "$TERM_JOB/lsext006" 2>/dev/null)" = "$ROAD6_TABLE" ] \
        || term_fail "lsext006 is not the typed table: $(cat "$TERM_JOB/lsext006" 2>&1)"
}

# SIGNAL STATUS SAVED: the program gets SIGNAL while the editor waits.
check_signal() {
    start_typing_road6
    kill -s "$1" "$(term_pid)"
    term_wait_end
    term_expect_status "$2"
    term_check_restored
    if [ "$3" = saved ]; then
        expect_road6_saved
    else
        [ ! -e "$TERM_JOB/lsext006" ] || term_fail "a table was written after SIG$1"
    fi
    # The shell reads lines again, with echo: a typed command runs.
    term_text "echo still-here"
    term_wait "echo still-here"
    term_keys Enter
    term_poll eval 'term_screen | grep -qx still-here' || term_fail "the typed command did not run"
}

case_sigterm_in_the_editor() { check_signal TERM 143 saved; }
case_sighup_in_the_editor() { check_signal HUP 129 saved; }
case_sigusr1_in_the_editor() { check_signal USR1 138 saved; }
case_sigxcpu_in_the_editor() { check_signal XCPU 152 saved; }
case_sigtrap_in_the_editor() { check_signal TRAP 133 none; }
case_sigsys_in_the_editor() { check_signal SYS 159 none; }

# The terminal closed under the program (its window, a dropped link): the
# table is saved and the program ends.
case_closed_terminal() {
    start_typing_road6
    term_close_terminal
    term_wait_gone_program
    expect_road6_saved
}

# Under nohup the hangup signal stays ignored, but the terminal is gone all
# the same: the table is saved and the status is a hangup's.
case_closed_terminal_under_nohup() {
    start_typing_road6 "trap '' HUP"
    term_close_terminal
    term_wait_gone_program status
    term_expect_status 129
    expect_road6_saved
}

# Under a file size limit (`ulimit -f`) a save that does not fit fails and
# says so in a box, instead of the program being killed with the terminal
# left raw; the old table stays as it was. (Its intervals are written 10.0,
# so that the save, which writes 10, has bytes to write.)
case_file_size_limit_in_the_save() {
    term_start
    mkdir "$TERM_WORK/tmp"
    { printf 'KYTABLES ascii 1\ncolumns 3 double double double\nrows 2000\n'
      seq 2000 | awk '{print $1, $1 + 1, "10.0"}'; } >"$TERM_JOB/lsext001"
    cp "$TERM_JOB/lsext001" "$TERM_WORK/lsext001.before"
    term_run extra_chainages "ulimit -f 8; export TMPDIR='$TERM_WORK/tmp'"
    term_wait "Enter road number"
    term_text 1; term_keys Enter
    term_wait "Row 1 of 2000"
    term_keys Escape
    term_wait "File too large"
    term_keys Enter
    term_wait_end
    term_expect_status 0
    term_check_restored
    cmp -s "$TERM_JOB/lsext001" "$TERM_WORK/lsext001.before" || term_fail "lsext001 changed"
    # No file added, not even the table's lock file.
    [ "$(ls "$TERM_JOB")" = "$(ls "$JOB_DIR")" ] || term_fail "files left in the job: $(ls "$TERM_JOB")"
    [ -z "$(ls "$TERM_WORK/tmp")" ] || term_fail "files left in TMPDIR: $(ls "$TERM_WORK/tmp")"
}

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

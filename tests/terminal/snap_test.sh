#!/usr/bin/env bash
# snap_chainages in a terminal: its editor, its console notices that clear
# the screen (the editor drawn again in full after the key), its second
# road prompt, and the bytes written to the terminal during a long scan.
source "$(dirname "$0")/lib.sh"

open_snap() {
    term_run snap_chainages
    term_wait "Enter road number for correction"
    term_text "$1"
    term_keys Enter
    term_wait "Snap Chainages Table"
    term_wait_row 24 "F10"
}

case_editor_screen() {
    term_start
    open_snap 2
    term_row_has 0 "snap2" || term_fail "the title does not name the table file"
    term_expect_at 2 9 "From Chainage"
    term_expect_at 2 66 "Band Width"
    term_expect_at 3 15 "100.000"
    term_expect_at 3 71 "0.500"
    term_expect_reverse 3 "100.000"
    term_row_has 24 "F5 Run Snap" || term_fail "the key line lacks Run Snap"
    term_row_has 24 "F6 Change RD of points not in BW" || term_fail "the key line lacks Change RD"
    term_keys F10
    term_wait_end
    term_expect_status 0
    term_check_restored
}

# "\e[2J" then "\n\n\n\tCant open database": a clear screen with the text
# at row 3, column 8; after the key the editor is all there again.
case_console_notice_clears_and_redraws() {
    term_start
    rm "$TERM_JOB/db.001"
    open_snap 2
    local before
    before=$(term_screen_but_status)
    term_keys F5
    term_wait "Cant open database"
    term_expect_at 3 8 "Cant open database"
    [ "$(term_screen | grep -c .)" = 1 ] || term_fail "the screen was not cleared for the notice"
    term_keys x
    term_wait "Snap Chainages Table"
    term_poll eval '[ "$(term_screen_but_status)" = "$before" ]' || term_fail "the editor is not fully drawn again"
    term_row_has 23 "Run Snap abandoned: nothing written" || term_fail "status line: '$(term_row 23)'"
    term_keys Escape
    term_wait_end
    term_expect_status 0
}

# The second prompt of "Change RD of points not in BW", and its out-of-range
# box over it; the command then does nothing and the editor is as it was.
case_change_road_prompt() {
    term_start
    open_snap 2
    local before
    before=$(term_screen_but_status)
    term_keys F6
    term_wait "Enter road number for unwanted chainages"
    term_expect_box 3 60 15 10
    term_text 0; term_keys Enter
    term_wait "Road Number out of range"
    term_expect_box 4 35 20 12
    term_expect_box 3 60 15 10
    term_keys x
    term_wait_gone "Enter road number for unwanted chainages"
    term_poll eval '[ "$(term_screen_but_status)" = "$before" ]' || term_fail "the prompts left debris"
    term_row_has 23 "Change RD abandoned: nothing written" || term_fail "status line: '$(term_row 23)'"
    term_keys Escape
    term_wait_end
    term_expect_job_unchanged_but snap2
}

# The job's files are those of JOB_DIR except NAME (the table, saved again);
# no lock file is left.
term_expect_job_unchanged_but() {
    diff -r -x "$1" "$JOB_DIR" "$TERM_JOB" >/dev/null || term_fail "the job's files changed: $(diff -rq "$JOB_DIR" "$TERM_JOB")"
}

# A scan of 65,535 records makes 3,277 progress marks: what reaches the
# terminal stays a few kilobytes, not a write per mark.
case_long_scan_writes_little() {
    term_start
    local i
    for ((i = 0; i < 2185; i++)); do cat "$JOB_DIR/db.001"; done | head -c $((65535 * 77)) >"$TERM_JOB/db.001"
    open_snap 2
    term_capture_start "$TERM_WORK/bytes"
    term_keys F5
    term_wait_row 23 "Run Snap: 8736 points written"
    term_capture_stop
    local size
    size=$(wc -c <"$TERM_WORK/bytes")
    echo "bytes written during the scan: $size"
    [ "$size" -le 4096 ] || term_fail "$size bytes written to the terminal during the scan"
    # The marks were drawn on the status line (row 24 counting from 1).
    grep -qaE $'\e\\[24;[0-9]+H\\.' "$TERM_WORK/bytes" || term_fail "no progress mark drawn"
    term_row 23 | grep -q '\.' && term_fail "the marks stay after the command"
    term_keys Escape
    term_wait_end
    term_expect_status 0
}

term_main "$@"

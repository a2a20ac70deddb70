#!/usr/bin/env bash
# After every command the status line says what it did, with the records it
# rewrote, until the next key; the lot import's item messages are a list
# with their line numbers that the user scrolls and closes.
source "$(dirname "$0")/lib.sh"

# The status line holds "Row R of N  TEXT" (and nothing after it), or
# TEXT alone when there is no summary.
expect_summary() {
    SUMMARY=$1
    term_poll eval '[ "$(term_row 23 | sed "s/^Row [0-9]* of [0-9]*  //; s/ *\$//")" = "$SUMMARY" ]' \
        || term_fail "status line '$(term_row 23)', expected '$1'"
}

# The number of 77-byte records of the database that differ from the
# example job's.
records_changed() {
    cmp -l "$JOB_DIR/db.001" "$TERM_JOB/db.001" | awk '{print int(($1 - 1) / 77)}' | sort -u | wc -l
}

open_program() {
    term_run "$1"
    term_wait "Enter road number"
    term_text "$2"; term_keys Enter
    term_wait_row 24 "F10 Leave"
}

# Road 1 of the example job: four sections of five points each on them
# (the centre points already hold what Run Snap writes there).
case_skew_commands() {
    term_start
    open_program skew_sections 1
    term_keys F7
    expect_summary "Chainages from DB: 4 of 4 rows filled"
    # The next key takes the summary away.
    term_keys Down
    expect_summary "Row 2 of 4"
    term_keys F5
    expect_summary "Run Snap: 20 points written on 4 sections"
    [ "$(records_changed)" = 16 ] || term_fail "$(records_changed) records changed"
    term_keys F10
    term_wait_end
    term_expect_status 1
}

case_snap_commands() {
    term_start
    open_program snap_chainages 2
    term_keys F5
    expect_summary "Run Snap: 4 points written"
    [ "$(records_changed)" = 4 ] || term_fail "$(records_changed) records changed"
    # Run again, it finds the same points on their snap chainages: counted
    # as written all the same, with no byte changed.
    term_keys Down Up
    term_poll eval '! term_row 23 | grep -q "Run Snap"' || term_fail "status line: '$(term_row 23)'"
    cp "$TERM_JOB/db.001" "$TERM_WORK/snapped.db"
    term_keys F5
    expect_summary "Run Snap: 4 points written"
    cmp -s "$TERM_JOB/db.001" "$TERM_WORK/snapped.db" || term_fail "the second Run Snap changed the database"
    term_keys F6
    term_wait "Enter road number for unwanted chainages"
    term_text 99; term_keys Enter
    expect_summary "Change RD: 2 points moved to road 99"
    [ "$(records_changed)" = 6 ] || term_fail "$(records_changed) records changed"
    # A road out of range: the command writes nothing and says so.
    term_keys F6
    term_wait "Enter road number for unwanted chainages"
    term_text 0; term_keys Enter
    term_wait "Road Number out of range"
    term_keys x
    expect_summary "Change RD abandoned: nothing written"
    term_keys F10
    term_wait_end
    term_expect_status 0
}

# A lot file of 22 records, each with a fault: the messages in a list, one
# per line with its line number, 16 at a time.
case_lot_messages_in_a_scrolled_list() {
    term_start
    local i
    for ((i = 1; i <= 22; i++)); do
        if ((i % 2)); then echo "LOT*$i,-1,2"; else echo "LOT*$i,1.5,2,3"; fi
    done >"$TERM_JOB/skew.001"
    open_program skew_sections 1
    term_keys F6
    term_wait "Replace the 4 rows with the lot file's sections?"
    term_text y; term_keys Enter
    term_wait "Lot file skew.001: 22 messages"
    term_has "line 1: error in lot file" || term_fail "no message of line 1"
    term_has "line 2: dot command not supported" || term_fail "no message of line 2"
    term_has "line 16: dot command not supported" || term_fail "no message of line 16"
    term_lacks "line 17:" || term_fail "more lines than the list shows at once"
    term_has "Lines 1-16 of 22" || term_fail "the list does not say where it stands"
    term_row_has 24 "Any other key Close" || term_fail "the key bar does not say how to close the list"
    term_keys NPage
    term_wait "Lines 7-22 of 22"
    term_has "line 22: dot command not supported" || term_fail "the end of the list is not shown"
    term_lacks "line 6:" || term_fail "the list did not scroll"
    term_keys Up
    term_wait "Lines 6-21 of 22"
    term_keys Escape
    term_wait_gone "Lot file skew.001"
    expect_summary "Read Lot File: 22 sections read, 22 messages"
    term_keys F10
    term_wait_end
    grep -q '^rows 22$' "$TERM_JOB/skew1" || term_fail "the table was not read in: $(head -3 "$TERM_JOB/skew1")"
}

# F1 on a terminal: the keys, then what each command reads and writes,
# what RD and BW mean, and how to take a command back; a list to scroll.
case_help_tells_what_the_commands_read_and_write() {
    local program road
    for program in skew_sections snap_chainages; do
        term_start
        road=1
        [ $program = snap_chainages ] && road=2
        open_program $program $road
        term_keys F1
        term_wait "Keys of the table editor"
        term_has "Ctrl-L" || term_fail "$program: the help lacks Ctrl-L"
        term_keys End
        term_wait "svjob undo takes back the last command that rewrote the database."
        term_has "F5 Run Snap reads kyprm.dat and the point database" \
            || term_fail "$program: the help does not say what Run Snap reads"
        term_has "RD: a point's road number." || term_fail "$program: no RD in the help"
        term_has "BW, Band Width: how far from" || term_fail "$program: no BW in the help"
        term_keys x
        term_wait_gone "svjob undo"
        term_wait_row 24 "F10 Leave"
        term_keys Escape
        term_wait_end
        term_cleanup
        TERM_SOCK= TERM_WORK=
    done
}

term_main "$@"

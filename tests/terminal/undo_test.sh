#!/usr/bin/env bash
# The editor's undo: Ctrl-U takes back the edits of the table one after
# another (a typed value, a row inserted or deleted, a whole Read Lot File),
# Ctrl-R puts them back; Read Lot File on a table that has rows asks first.
source "$(dirname "$0")/lib.sh"

# skew_sections on road 1 of the example job: four rows, chainage 0.
open_skew_road_1() {
    term_run skew_sections
    term_wait "Enter road number"
    term_text 1; term_keys Enter
    term_wait_row 23 "Row 1 of 4"
}

case_undo_and_redo_of_typed_values_and_rows() {
    term_start
    open_skew_road_1
    term_row_has 22 "Ctrl-U Undo  Ctrl-R Redo" || term_fail "the key bar lacks undo: '$(term_row 22)'"
    term_text 55; term_keys Enter
    term_wait_row 3 "55.000"
    term_keys Down DC
    term_wait_rows 3
    term_keys C-u
    term_wait_rows 4
    term_wait_row 23 "Edit taken back; Ctrl-R puts it back"
    term_expect_at 4 62 "113"
    term_keys C-u
    term_poll eval '! term_row 3 | grep -q 55.000' || term_fail "the typed value was not taken back"
    # The cursor is back on the row of the edit.
    term_expect_reverse 3 "101"
    term_keys C-u
    term_wait_row 23 "No edit to take back"
    term_keys C-r
    term_wait_row 3 "55.000"
    term_keys F10
    term_wait_end
    term_expect_status 0
    term_check_restored
    [ "$(sed -n 4p "$TERM_JOB/skew1")" = "55 101 102 103 0.5" ] || term_fail "skew1: $(cat "$TERM_JOB/skew1")"
    [ "$(sed -n 3p "$TERM_JOB/skew1")" = "rows 4" ] || term_fail "skew1: $(cat "$TERM_JOB/skew1")"
}

case_read_lot_file_asks_and_is_taken_back_whole() {
    term_start
    open_skew_road_1
    term_keys F6
    term_wait "Replace the 4 rows with the lot file's sections?"
    term_row_has 24 "Enter Answer" || term_fail "the key bar under the question: '$(term_row 24)'"
    term_text n; term_keys Enter
    term_wait_row 23 "Read Lot File abandoned: table unchanged"
    term_expect_at 3 17 " 0.000"
    term_keys F6
    term_wait "Replace the 4 rows"
    term_text y; term_keys Enter
    term_wait_row 23 "Read Lot File: 4 sections read"
    term_expect_at 3 17 "20.000"
    term_expect_at 6 17 "80.000"
    term_keys C-u
    term_wait_row 23 "Edit taken back"
    term_expect_at 3 17 " 0.000"
    term_expect_at 6 17 " 0.000"
    term_keys C-r
    term_wait_row 6 "80.000"
    term_keys C-u
    term_wait_row 23 "Edit taken back"
    term_keys F10
    term_wait_end
    term_expect_status 0
    cmp -s "$JOB_DIR/skew1" "$TERM_JOB/skew1" || term_fail "skew1 is not as it was: $(cat "$TERM_JOB/skew1")"
}

term_main "$@"

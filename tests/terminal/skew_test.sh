#!/usr/bin/env bash
# skew_sections in a terminal: its editor, the boxes of its commands where
# they belong (those placed at row 22 moved up to fit), the progress marks
# of a scan, and the editor drawn again after each command.
source "$(dirname "$0")/lib.sh"

SKEW_HEADER='KYTABLES ascii 1\ncolumns 5 double unsigned unsigned unsigned double\n'

# The example database repeated TIMES times (30 records each).
grow_db() {
    local i
    for ((i = 0; i < $1; i++)); do cat "$JOB_DIR/db.001"; done >"$TERM_JOB/db.001"
}

# Starts skew_sections on ROAD (as typed) and waits for the editor.
open_skew() {
    term_run skew_sections
    term_wait "Enter road number [A for all] ? "
    term_text "$1"
    term_keys Enter
    term_wait "Skew Sections Program"
    term_wait_row 24 "F10"
}

case_editor_screen() {
    term_start
    open_skew 1
    term_row_has 0 "skew1" || term_fail "the title does not name the table file"
    term_expect_at 2 15 "Chainage"
    term_expect_at 2 42 "Center Pt"
    term_expect_at 2 69 "Band Width"
    term_expect_at 3 48 "102"
    term_expect_at 3 74 "0.500"
    term_expect_reverse 3 "0.000"
    local label
    for label in "F5 Run Snap" "F6 Read Lot File" "F7 Chainages from DB" "F1 Help" "F10 Leave"; do
        term_row_has 24 "$label" || term_fail "the key line lacks '$label'"
    done
    # A point number is a whole number in "%14u".
    term_keys Right
    term_text 65535; term_keys Enter
    term_wait_row 3 " 65535 "
    term_expect_at 3 32 "65535"
    term_keys F10
    term_wait_end
    term_expect_status 0
    term_check_restored
    grep -qx '0 65535 102 103 0.5' "$TERM_JOB/skew1" || term_fail "skew1 holds: $(cat "$TERM_JOB/skew1")"
}

# A missing point after a scan of 2400 records: the marks of the scan stand
# on the status line beside the box; then the abort box, placed at row 22
# with 4 lines, moved up to row 21; then the editor as it was.
case_missing_point_boxes_and_progress() {
    term_start
    grow_db 80
    printf "$SKEW_HEADER"'rows 1\n10 101 999 103 0.5\n' >"$TERM_JOB/skew5"
    open_skew 5
    local before
    before=$(term_screen_but_status)
    term_keys F5
    term_wait "Point 999 not in database"
    term_expect_box 4 40 20 5
    term_expect_at 21 7 "Point 999 not in database"
    term_expect_at 22 7 "Hit a key to continue"
    # 2401 read attempts give 120 marks; "Row 1 of 1 " leaves 69 places,
    # so the line holds 51 marks after starting over once: columns 11 to 61.
    local status
    status=$(term_row 23)
    [ "${status:45}" = "$(printf '.%.0s' {45..61})" ] || term_fail "marks on the status line: '${status:45}'"
    term_keys x
    term_wait "Hit a key to abort snap"
    term_expect_box 4 40 20 7
    term_expect_at 21 9 "Hit a key to abort snap"
    term_keys x
    term_wait_gone "Hit a key to abort snap"
    term_poll eval '[ "$(term_screen_but_status)" = "$before" ]' \
        || term_fail "the editor is not as it was before the command (marks or debris left)"
    [ "$(term_row 23 | sed 's/ *$//')" = "Row 1 of 1  Run Snap abandoned: nothing written" ] \
        || term_fail "status line: '$(term_row 23)'"
    term_keys Escape
    term_wait_end
    term_expect_status 1
    cmp -s "$TERM_JOB/db.001" <(for ((i = 0; i < 80; i++)); do cat "$JOB_DIR/db.001"; done) \
        || term_fail "the database was written"
}

# A section of zero length: its box, then the abort box of 5 lines placed at
# row 22, moved up to row 19, off the key bar.
case_zero_length_section_boxes() {
    term_start
    printf "$SKEW_HEADER"'rows 1\n10 101 101 101 0.5\n' >"$TERM_JOB/skew5"
    open_skew 5
    term_keys F5
    term_wait "line 101 to 101 has zero length"
    term_expect_box 4 40 20 5
    term_keys x
    term_wait "Hit a key to abort snap"
    term_expect_box 5 40 19 7
    term_expect_at 20 9 "Hit a key to abort snap"
    term_row_has 24 "Any key Continue" || term_fail "the box covers the key bar: $(term_row 24)"
    term_keys x
    term_wait_gone "Hit a key to abort snap"
    term_lacks "┌" || term_fail "a frame is left on the screen"
    term_wait "Run Snap abandoned: nothing written"
    term_keys Escape
    term_wait_end
    term_expect_status 1
}

# All roads: the two questions, the second box over the first.
case_all_roads_questions() {
    term_start
    open_skew A
    term_row_has 0 "skew-1" || term_fail "all roads do not use the table skew-1"
    term_keys F6
    term_wait "Row 1 of 4"
    term_keys F5
    term_wait "Do you wish to set a road number"
    term_expect_box 4 40 20 5
    term_expect_at 22 7 "for calculated points y/[n] ? "
    term_expect_cursor 37 22
    term_text y; term_keys Enter
    term_wait "Enter road number to allocate ? "
    # Placed at row 22, moved up one so that the key bar stays whole.
    term_expect_box 3 40 21 7
    [ "$(term_row 24 | sed 's/ *$//')" = "Enter Answer  Backspace Erase  Esc Cancel" ] \
        || term_fail "the key bar under the road box: '$(term_row 24)'"
    term_text 12; term_keys Enter
    term_wait_gone "Do you wish"
    term_lacks "┌" || term_fail "a frame is left on the screen"
    # Keys typed while the command still writes are dropped: Esc waits for
    # its summary, which shows once the command has ended.
    term_wait "Run Snap: 12 points written on 4 sections"
    term_keys Escape
    term_wait_end
    term_expect_status 1
    term_check_restored
}

# Read Lot File replaces the rows and the editor shows them; without a lot
# file its box of 5 lines at row 20, column 5, moved up to row 19 off the
# key bar.
case_lot_file() {
    term_start
    open_skew 3
    term_keys F6
    term_wait "Row 1 of 4"
    term_expect_at 3 17 "20.000"
    term_expect_at 6 17 "80.000"
    term_expect_at 6 62 "133"
    rm "$TERM_JOB/skew.001"
    term_keys F6
    term_wait "Lot file SKEW not found"
    term_expect_box 5 40 19 5
    term_expect_at 21 7 "Hit a key to abort lot read"
    term_keys x
    term_wait_gone "Lot file SKEW not found"
    term_expect_at 6 17 "80.000"
    term_keys F10
    term_wait_end
    term_expect_status 0
}

# Without the job parameter file a command tells so on the console and the
# program ends; the edits are kept all the same.
case_missing_parameter_file() {
    term_start
    rm "$TERM_JOB/kyprm.dat"
    open_skew 4
    term_text 55; term_keys Enter
    term_wait_row 3 "55.000"
    term_keys F7
    term_wait "Parameter file doesn't exist"
    # The notice has no "\e[2J": it is written over the picture at the top.
    term_expect_at 1 1 "Parameter file doesn't exist"
    term_keys x
    term_wait_end
    term_expect_status 0
    term_check_restored
    grep -q '^55 ' "$TERM_JOB/skew4" || term_fail "the edits were lost"
}

# Chainages from DB fills every row's chainage from its centre point's record
# (102, 112, 122, 132 lie at 20, 40, 60 and 80 in the example job); the
# editor shows them with the cursor where it was, and they are saved.
case_chainages_from_db() {
    term_start
    open_skew 1
    term_keys Down
    term_wait_row 23 "Row 2 of 4"
    term_keys F7
    term_wait_row 6 "80.000"
    local row chainage=20
    for row in 3 4 5 6; do
        term_expect_at $row 8 "$(printf '%15.3f' $chainage)"
        chainage=$((chainage + 20))
    done
    term_expect_reverse 4 "40.000"
    term_wait_row 23 "Row 2 of 4"
    term_lacks "┌" || term_fail "a frame is left on the screen"
    term_keys F10
    term_wait_end
    term_expect_status 0
    term_check_restored
    [ "$(sed -n '4,$p' "$TERM_JOB/skew1" | cut -d' ' -f1 | tr '\n' ' ')" = "20 40 60 80 " ] \
        || term_fail "skew1 holds: $(cat "$TERM_JOB/skew1")"
}

term_main "$@"

#!/usr/bin/env bash
# A terminal smaller than 80x24 gets a message asking for a larger one, not
# a garbled picture; once it is large enough the whole picture is drawn.
# Meanwhile Esc, F10 and Ctrl-C leave as from the editor, the table saved.
# At 80x24, the default of tmux and of most terminal emulators, the editor
# works as at 80x25 with the lines from its row keys down one row higher.
source "$(dirname "$0")/lib.sh"

case_too_small_then_resized() {
    term_start 70 20
    term_run extra_chainages
    term_wait "80x24 (now 70x20)"
    term_wait "Esc, F10 or Ctrl-C leaves the program"
    term_lacks "Enter road number" || term_fail "the prompt is drawn on a 70x20 terminal"
    term_lacks "┌" || term_fail "frames are drawn on a 70x20 terminal"
    term_resize 80 25
    term_wait "Enter road number for extra chainages ? "
    term_lacks "80x24" || term_fail "the message stays after the resize"
    term_expect_box 3 60 15 10
    term_text 1; term_keys Enter
    term_wait "Row 1 of 2"
    # Smaller again inside the editor, then back: the table is all there.
    term_resize 70 20
    term_wait "80x24 (now 70x20)"
    term_resize 80 25
    term_wait "Extra Chainages Table"
    term_wait "Row 1 of 2"
    term_expect_at 4 21 "100.000"
    term_row_has 24 "F10 Leave" || term_fail "the key line is not drawn again"
    term_expect_reverse 3 "0.000"
    term_keys Escape
    term_wait_end
    term_expect_status 0
    term_check_restored
}

# The first row of road 1's table as the file holds it.
first_row() { sed -n 4p "$TERM_JOB/lsext001"; }

# A value typed and stored, the terminal made too small, and each of the
# keys that leave: the program ends as from the editor, the value saved.
case_keys_that_leave_a_too_small_terminal() {
    local key
    for key in Escape F10 C-c; do
        term_start
        term_run extra_chainages
        term_wait "Enter road number for extra chainages ? "
        term_text 1; term_keys Enter
        term_wait "Row 1 of 2"
        term_text 7; term_keys Enter
        term_wait_row 3 "7.000"
        term_resize 70 20
        term_wait "80x24 (now 70x20)"
        term_wait "Esc, F10 or Ctrl-C leaves the program, the table saved"
        term_keys Up
        term_keys "$key"
        term_wait_end
        term_expect_status 0
        term_check_restored
        [ "$(first_row)" = "7 100 10" ] || term_fail "$key: the table holds '$(first_row)'"
        term_cleanup
        TERM_SOCK= TERM_WORK=
    done
}

# Leaving skew_sections from a too-small terminal after a Run Snap gives
# its status of a Run Snap, 1, as leaving its editor does.
case_leaving_a_too_small_terminal_keeps_the_status() {
    term_start
    term_run skew_sections
    term_wait "Enter road number"
    term_text 1; term_keys Enter
    term_wait "Row 1 of 4"
    term_keys F5
    term_wait_row 23 "Run Snap: 20 points written on 4 sections"
    term_resize 60 10
    term_wait "80x24 (now 60x10)"
    term_keys Escape
    term_wait_end
    term_expect_status 1
    term_check_restored
}

# 80x24: every line where it means the same, a cell edited, a command run,
# F10: the table saved.
case_a_session_at_80x24() {
    term_start 80 24
    term_run skew_sections
    term_wait "Enter road number"
    term_text 1; term_keys Enter
    term_wait "Row 1 of 4"
    term_row_has 0 "Skew Sections Program" || term_fail "no title"
    term_row_has 2 "Band Width" || term_fail "no headings"
    term_row_has 21 "Enter Edit  Ins Insert row  Del Delete row" || term_fail "row keys: '$(term_row 21)'"
    term_row_has 22 "Row 1 of 4" || term_fail "status line: '$(term_row 22)'"
    term_row_has 23 "F1 Help  F5 Run Snap  F6 Read Lot File  F7 Chainages from DB  F10 Leave" \
        || term_fail "key bar: '$(term_row 23)'"
    term_keys End Tab Tab Tab Tab
    term_text 2.5; term_keys Enter
    term_wait_row 6 "2.500"
    term_keys F7
    term_wait_row 22 "Chainages from DB: 4 of 4 rows filled"
    # The help list leaves the status line in sight.
    term_keys F1
    term_wait "Keys of the table editor"
    term_wait "Lines 1-15 of"
    term_expect_box 21 80 1 0
    term_row_has 23 "Any other key Close" || term_fail "the list's keys: '$(term_row 23)'"
    term_keys x
    term_wait_gone "Keys of the table editor"
    term_keys F5
    term_wait_row 22 "Run Snap: 21 points written on 4 sections"
    term_keys F10
    term_wait_end
    term_expect_status 1
    term_check_restored
    [ "$(sed -n 7p "$TERM_JOB/skew1")" = "80 131 132 133 2.5" ] \
        || term_fail "skew1 holds: $(cat "$TERM_JOB/skew1")"
}

term_main "$@"

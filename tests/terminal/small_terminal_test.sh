#!/usr/bin/env bash
# A terminal smaller than 80x25 gets a message asking for a larger one, not
# a garbled picture; once it is 80x25 the whole picture is drawn.
source "$(dirname "$0")/lib.sh"

case_too_small_then_resized() {
    term_start 70 20
    term_run extra_chainages
    term_wait "80x25"
    term_lacks "Enter road number" || term_fail "the prompt is drawn on a 70x20 terminal"
    term_lacks "┌" || term_fail "frames are drawn on a 70x20 terminal"
    term_resize 80 25
    term_wait "Enter road number for extra chainages ? "
    term_lacks "80x25" || term_fail "the message stays after the resize"
    term_expect_box 3 60 15 10
    term_text 1; term_keys Enter
    term_wait "Row 1 of 2"
    # Smaller again inside the editor, then back: the table is all there.
    term_resize 70 20
    term_wait "80x25"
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

term_main "$@"

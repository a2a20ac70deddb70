#!/usr/bin/env bash
# The keyboard as a user meets it: no key acts while the picture is hidden
# by a terminal too small for it, Alt keys say they have no use (and never
# leave), Ctrl-L repaints a garbled screen, the escape wait of ESCDELAY holds
# a key whose bytes come far apart, and the key bar shows the keys that
# work: the same in every program, only the box's own while a box waits.
source "$(dirname "$0")/lib.sh"

ROW_KEYS="Enter Edit  Ins Insert row  Del Delete row  Ctrl-U Undo  Ctrl-R Redo"

# Starts extra_chainages (after the shell commands SETUP, if given) on road
# 1 of the example job: two rows.
open_extra_road_1() {
    term_run extra_chainages "${1:-}"
    term_wait "Enter road number for extra chainages ? "
    term_text 1; term_keys Enter
    term_wait "Row 1 of 2"
}

# Text written to the terminal from outside the program, as a `wall`
# message or a background job does.
garble() { printf '\033[12;20HGARBLED-BY-ANOTHER-PROGRAM' >"$(term_flag pane_tty)"; }

# F10 leaves; the table is as it was, the terminal given back.
leave_unchanged() {
    term_keys F10
    term_wait_end
    term_expect_status 0
    term_check_restored
    term_expect_job_unchanged
}

case_keys_are_ignored_while_the_terminal_is_too_small() {
    term_start
    open_extra_road_1
    term_resize 70 20
    term_wait "Please make the terminal at least 80x24 (now 70x20)"
    term_wait "Other keys wait until then"
    # Delete, a value typed and stored, commands, modified keys: none of
    # them acts (Esc, F10 and Ctrl-C would leave: small_terminal_test.sh).
    term_keys DC DC
    term_text 5; term_keys Enter
    term_keys F1 F5 M-F10 C-F10 Tab
    # Ctrl-L still works: once it has wiped the garbage, every key before it
    # has been read.
    garble
    term_wait "GARBLED"
    term_keys C-l
    term_wait_gone "GARBLED"
    term_has "Other keys wait until then" || term_fail "the notice is not drawn again"
    term_resize 80 25
    term_wait "Extra Chainages Table"
    term_wait_row 23 "Row 1 of 2"
    term_expect_at 3 21 "  0.000"
    term_expect_at 4 21 "100.000"
    term_lacks "Keys of the table editor" || term_fail "F1 acted while the terminal was too small"
    leave_unchanged
}

# Alt-x is ESC x: at the prompt and in the editor it says it has no use,
# leaves nothing and drops no entry; a lone Esc is still Esc.
case_alt_keys_have_no_use() {
    term_start
    term_run extra_chainages
    term_wait "Enter road number for extra chainages ? "
    term_keys M-x
    term_wait_row 23 "Alt-x has no use here"
    term_text 1; term_keys Enter
    term_wait "Row 1 of 2"
    term_keys M-u
    term_wait_row 23 "Alt-u has no use here"
    term_keys M-u M-q
    term_wait_row 23 "Alt-q has no use here"
    term_has "Extra Chainages Table" || term_fail "an Alt key left the editor"
    term_text 12
    term_wait_row 3 "12"
    term_keys M-u
    term_wait_row 23 "Alt-u has no use here"
    term_row_has 3 "12" || term_fail "Alt-u dropped the entry"
    # Esc drops the entry, and the notice goes with the key.
    term_keys Escape
    term_poll eval '! term_row 3 | grep -q 12' || term_fail "Esc did not drop the entry"
    term_lacks "has no use" || term_fail "the notice stays after the next key"
    term_keys Escape
    term_wait_end
    term_expect_status 0
    term_check_restored
    term_expect_job_unchanged
}

# A function key with a modifier is not the key: Ctrl-F5, Shift-F5 and
# Alt-F5 do not run Run Snap (the database stays as it was), Alt-F10 does
# not leave; each says it has no use, as an Alt key does.
case_modified_function_keys_have_no_use() {
    term_start
    term_run skew_sections
    term_wait "Enter road number"
    term_text 1; term_keys Enter
    term_wait "Row 1 of 4"
    local key name
    for key in C-F5:Ctrl-F5 S-F5:Shift-F5 M-F5:Alt-F5 M-F10:Alt-F10 C-F10:Ctrl-F10 C-Down:Ctrl-Down; do
        name=${key#*:}
        term_keys "${key%%:*}"
        term_wait_row 23 "$name has no use here"
        term_has "Skew Sections Program" || term_fail "$name left the editor"
    done
    term_wait_row 23 "Row 1 of 4"
    # The plain key still acts.
    term_keys F10
    term_wait_end
    term_expect_status 0
    term_check_restored
    term_expect_job_unchanged
}

case_ctrl_l_repaints_a_garbled_screen() {
    term_start
    term_run skew_sections
    term_wait "Enter road number [A for all] ? "
    term_text 1; term_keys Enter
    term_wait "Row 1 of 4"
    local before
    before=$(term_screen)
    garble
    term_wait "GARBLED"
    term_keys C-l
    term_poll eval '[ "$(term_screen)" = "$before" ]' || term_fail "Ctrl-L did not bring the picture back"
    leave_unchanged
}

# Over a slow link the bytes of one key come far apart: with ESCDELAY=2000
# an ESC followed by "[B" 300 ms later is still Down, and a lone Esc is
# still Esc once the wait is over.
case_escdelay_holds_a_key_split_by_a_slow_link() {
    term_start
    open_extra_road_1 "export ESCDELAY=2000"
    term_hex 1b
    sleep 0.3
    term_text "[B"
    term_wait_row 23 "Row 2 of 2"
    term_lacks "Type a number" || term_fail "the key came apart"
    term_keys Escape
    term_wait_end
    term_expect_status 0
    term_check_restored
    term_expect_job_unchanged
}

# PROGRAM ROAD: the editor's key bar: the row keys above the status line and
# F1 ... F10 on the bottom line, alike in every program.
check_editor_bar() {
    term_run "$1"
    term_wait "Enter road number"
    term_text "$2"; term_keys Enter
    term_wait_row 24 "F10 Leave"
    [ "$(term_row 22 | sed 's/ *$//')" = "$ROW_KEYS" ] || term_fail "$1: row 22 is '$(term_row 22)'"
    term_row 24 | grep -qE '^F1 Help  .*F10 Leave *$' || term_fail "$1: the key line is '$(term_row 24)'"
}

# The bar while a box waits: only the box's keys, none of the editor's.
# Then Esc gives the editor its bar back.
expect_box_bar() {
    term_wait_row 24 "$1"
    term_lacks "F10 Leave" || term_fail "the editor's keys stand under the box"
    term_row 22 | grep -q "Insert row" && term_fail "the row keys stand under the box"
    return 0
}

case_key_bar_alike_in_every_program_and_the_box_keys_alone() {
    term_start
    check_editor_bar extra_chainages 1
    term_keys F1
    term_wait "Keys of the table editor"
    expect_box_bar "Up/Down Scroll  PgUp/PgDn Page  Any other key Close"
    term_keys x
    term_wait_row 24 "F10 Leave"
    term_wait_row 22 "$ROW_KEYS"
    term_keys Escape
    term_wait_end

    check_editor_bar snap_chainages 2
    term_keys F6
    term_wait "Enter road number for unwanted chainages"
    expect_box_bar "Enter Answer  Backspace Erase  Esc Cancel"
    term_keys Escape
    term_wait_row 24 "F10 Leave"
    term_wait_row 22 "$ROW_KEYS"
    term_keys Escape
    term_wait_end

    check_editor_bar skew_sections A
    term_keys F5
    term_wait "Do you wish to set a road number"
    expect_box_bar "Enter Answer  Backspace Erase  Esc Cancel"
    term_keys Escape
    term_wait_row 24 "F10 Leave"
    term_keys Escape
    term_wait_end
    term_check_restored
}

term_main "$@"

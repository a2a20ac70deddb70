#!/usr/bin/env bash
# The table editor as a person sees it, on extra_chainages: title, headings,
# cell formats, the cursor cell, the key line, paging, rows inserted and
# deleted, help, the ways out and the file they leave.
source "$(dirname "$0")/lib.sh"

# Starts extra_chainages on ROAD and waits for the editor.
open_extra() {
    term_start
    term_run extra_chainages
    term_wait "Enter road number for extra chainages ? "
    term_text "$1"
    term_keys Enter
    term_wait "Extra Chainages Table"
    term_wait_row 24 "F10"
}

# An ascii table file NAME of ROWS rows: i*10, i*10+5, 1.
write_rows() {
    local name=$1 rows=$2 i
    {
        printf 'KYTABLES ascii 1\ncolumns 3 double double double\nrows %d\n' "$rows"
        for ((i = 0; i < rows; i++)); do printf '%d %d 1\n' $((i * 10)) $((i * 10 + 5)); done
    } >"$TERM_JOB/$name"
}

# The number of reverse-video runs in the table's part of the screen (rows
# 0 to 21, above the key bar).
reverse_cells() {
    term_screen_attrs | sed -n '1,22p' | grep -oE $'\e\\[([0-9;]*;)?7(;[0-9;]*)?m' | wc -l
}

case_layout_formats_and_typing() {
    open_extra 5
    term_expect_at 0 3 "Extra Chainages Table"
    term_row_has 0 "lsext005" || term_fail "the title does not name the table file"
    # Headings stand right-aligned over their columns (3..27, 28..51, 52..75).
    term_expect_at 2 15 "From Chainage"
    term_expect_at 2 41 "To Chainage"
    term_expect_at 2 59 "Chainage Interval"
    term_row_has 24 "F1 Help" || term_fail "the key line does not offer help"
    # Values typed as value Enter value Enter ...; "%15.3f" right-aligned.
    term_text 100; term_keys Enter
    term_text 20.5; term_keys Enter
    term_text -3; term_keys Enter
    term_wait_rows 1
    term_expect_at 3 13 "        100.000"
    term_expect_at 3 37 "         20.500"
    term_expect_at 3 61 "         -3.000"
    # The cursor went on to the empty line below the new row.
    term_expect_reverse 4 ""
    term_keys Up
    term_poll term_row_has 23 "Row 1 of 1" || term_fail "Up did not reach row 1"
    term_expect_reverse 3 "100.000"
    [ "$(reverse_cells)" = 1 ] || term_fail "more than one cell in reverse video"
    term_keys Right
    term_poll eval '[ "$(reverse_cells)" = 1 ] && term_expect_reverse 3 "20.500" 2>/dev/null' \
        || term_fail "the reverse cell did not follow Right"
    # The cursor of the terminal is hidden while no entry is typed.
    [ "$(term_flag cursor_flag)" = 0 ] || term_fail "the terminal cursor shows in the table"
    term_keys Escape
    term_wait_end
    term_expect_status 0
    term_check_restored
    printf 'KYTABLES ascii 1\ncolumns 3 double double double\nrows 1\n100 20.5 -3\n' \
        | cmp -s - "$TERM_JOB/lsext005" || term_fail "lsext005 holds: $(cat "$TERM_JOB/lsext005")"
}

# An entry that is not a number is dropped with a word on the status line.
case_invalid_entry() {
    open_extra 1
    term_keys Enter
    term_keys BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
    term_text "1e"
    term_keys Enter
    term_poll eval '! term_row 23 | grep -q "^Row 1 of 2 *$"' || term_fail "no message for an invalid entry"
    term_expect_reverse 3 "0.000"
    term_keys F10
    term_wait_end
    cmp -s "$JOB_DIR/lsext001" "$TERM_JOB/lsext001" || term_fail "an invalid entry changed the table"
}

case_paging_over_more_rows_than_fit() {
    term_start
    write_rows lsext009 40
    term_run extra_chainages
    term_wait "Enter road number"
    term_text 9; term_keys Enter
    term_wait "Row 1 of 40"
    term_expect_at 19 21 "160.000"
    term_keys NPage
    term_wait "Row 18 of 40"
    term_expect_reverse "$(term_screen | grep -n ' 170.000 ' | head -1 | cut -d: -f1 | awk '{print $1-1}')" "170.000"
    term_keys NPage NPage
    term_wait "Row 40 of 40"
    term_has "390.000" || term_fail "the last row is not shown"
    term_keys PPage
    term_wait "Row 23 of 40"
    term_keys Home
    term_wait "Row 1 of 40"
    term_expect_at 3 21 "  0.000"
    term_expect_reverse 3 "0.000"
    term_keys End
    term_wait "Row 40 of 40"
    term_expect_reverse "$(term_screen | grep -n ' 390.000 ' | cut -d: -f1 | awk '{print $1-1}')" "390.000"
    term_keys Escape
    term_wait_end
    term_expect_status 0
}

case_insert_and_delete_rows() {
    open_extra 1
    term_wait "Row 1 of 2"
    term_keys Down IC
    term_wait_rows 3
    term_expect_at 3 21 "  0.000"
    term_expect_at 4 21 "  0.000"
    term_expect_at 5 21 "100.000"
    term_expect_reverse 4 "0.000"
    term_keys DC
    term_wait_rows 2
    term_expect_at 4 21 "100.000"
    # Ctrl-Y and Ctrl-N do the same.
    term_keys C-y
    term_wait_rows 1
    term_row 4 | grep -q '[0-9]' && term_fail "the deleted row is still drawn"
    term_keys Up C-n
    term_wait_rows 2
    term_keys F10
    term_wait_end
    term_expect_status 0
    printf 'KYTABLES ascii 1\ncolumns 3 double double double\nrows 2\n0 0 0\n0 100 10\n' \
        | cmp -s - "$TERM_JOB/lsext001" || term_fail "lsext001 holds: $(cat "$TERM_JOB/lsext001")"
}

# F1 shows the keys; a key removes the window and leaves no trace of it.
case_help_window() {
    open_extra 1
    local before
    before=$(term_screen)
    term_keys F1
    term_wait "Keys of the table editor"
    local key
    for key in "PgUp" "Insert" "Delete" "F10" "Esc"; do
        term_has "$key" || term_fail "the help does not mention $key"
    done
    term_keys x
    term_wait_gone "Keys of the table editor"
    [ "$(term_screen)" = "$before" ] || term_fail "the screen after help differs from before"
    term_keys Escape
    term_wait_end
}

# Ctrl-C is Esc: it drops an entry, then leaves; the table is saved.
case_ctrl_c_acts_as_escape() {
    open_extra 4
    term_text 12
    term_wait_row 3 "12"
    term_keys C-c
    term_poll eval '! term_row 3 | grep -q 12' || term_fail "Ctrl-C did not drop the entry"
    term_text 7; term_keys Enter
    term_wait "Row 1 of 1"
    term_keys C-c
    term_wait_end
    term_expect_status 0
    term_check_restored
    grep -qx '7 0 0' "$TERM_JOB/lsext004" || term_fail "lsext004 holds: $(cat "$TERM_JOB/lsext004")"
}

# A damaged table file: its whole notice, with the name it is kept under,
# stays on the screen until a key is hit; then the editor opens empty.
case_damaged_table_file_is_told_in_full() {
    term_start
    printf 'KYTABLES ascii 1\ncolumns 3 double double double\nrows 2\n1 2 3\n4 5\n' \
        >"$TERM_JOB/lsext006"
    term_run extra_chainages
    term_wait "Enter road number for extra chainages ? "
    term_text 6
    term_keys Enter
    term_wait "Hit a key to continue"
    term_has "'lsext006.bad'" || term_fail "the notice does not name the kept file"
    term_has "the table starts empty" || term_fail "the notice is not whole"
    term_keys x
    term_wait "Extra Chainages Table"
    term_wait_rows 0
    term_lacks "Hit a key to continue" || term_fail "the notice stayed over the editor"
    term_keys Escape
    term_wait_end
    term_expect_status 0
    [ -f "$TERM_JOB/lsext006.bad" ] || term_fail "the damaged file was not kept"
}

term_main "$@"

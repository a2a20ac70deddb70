#!/usr/bin/env bash
# Ctrl-Z in the editor stops the program as a shell job: the shell's prompt
# is back on a terminal as it was, `fg` brings the full picture back, and the
# edits are saved on leaving. A stop sent from outside does the same.
source "$(dirname "$0")/lib.sh"

# skew_sections in the editor of road 4 with a typed 55 in its first row;
# the picture is kept in EDITOR_SCREEN.
edit_road_4() {
    term_start
    term_run skew_sections
    term_wait "Enter road number [A for all] ? "
    term_text 4; term_keys Enter
    term_wait_row 24 "F10"
    term_text 55; term_keys Enter
    term_wait_row 3 "55.000"
    EDITOR_SCREEN=$(term_screen)
}

# The terminal as it was before the program: settings, main screen, cursor.
expect_given_back() {
    term_poll eval '[ "$(term_flag alternate_on)" = 0 ]' || term_fail "still on the alternate screen"
    [ "$(term_flag cursor_flag)" = 1 ] || term_fail "the cursor is still hidden"
    [ "$(stty -g -F "$(term_flag pane_tty)")" = "$(cat "$TERM_WORK/stty.before")" ] \
        || term_fail "terminal settings not given back"
    term_has 'shell$ sh ../run.sh' || term_fail "the shell's text is not back"
}

# Back in the editor with every cell of the picture drawn anew; F10 leaves
# and saves the typed row.
expect_editor_back_and_leave() {
    term_poll eval '[ "$(term_screen)" = "$EDITOR_SCREEN" ]' \
        || term_fail "the editor's picture is not all back"
    [ "$(term_flag alternate_on)" = 1 ] || term_fail "not on the alternate screen"
    # Raw mode again: a key is taken at once, without echo or Enter.
    term_keys Up
    term_wait_row 23 "Row 1 of 1"
    term_keys F10
    term_wait_end
    term_expect_status 0
    term_check_restored
    grep -q '^55 ' "$TERM_JOB/skew4" || term_fail "the edits were lost: $(cat "$TERM_JOB/skew4")"
}

case_ctrl_z_then_fg() {
    edit_road_4
    term_keys C-z
    term_poll term_last_line_is_prompt || term_fail "no shell prompt after Ctrl-Z"
    expect_given_back
    # The shell reads lines with echo as usual.
    term_text "stty -g > ../stty.stopped"; term_keys Enter
    term_poll test -s "$TERM_WORK/stty.stopped" || term_fail "the shell does not take commands"
    cmp -s "$TERM_WORK/stty.before" "$TERM_WORK/stty.stopped" || term_fail "stty differs at the prompt"
    term_text fg; term_keys Enter
    expect_editor_back_and_leave
}

case_sigtstp_and_sigcont_from_outside() {
    edit_road_4
    kill -s TSTP "$(term_pid)"
    expect_given_back
    kill -s CONT "$(term_pid)"
    expect_editor_back_and_leave
}

term_main "$@"

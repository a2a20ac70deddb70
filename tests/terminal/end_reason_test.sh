#!/usr/bin/env bash
# A program that ends abnormally says why in one line on standard error once
# the terminal is given back, so the reason stays on the shell's screen; the
# normal way out says nothing.
source "$(dirname "$0")/lib.sh"

# The main screen with lines the terminal wrapped joined again.
joined_screen() { tmux -S "$TERM_SOCK" capture-pane -p -J -t t; }

case_missing_parameter_file_is_told_after_the_end() {
    term_start
    rm "$TERM_JOB/kyprm.dat"
    local folder
    folder=$(cd "$TERM_JOB" && pwd -P)
    term_run skew_sections
    term_wait "Enter road number [A for all] ? "
    term_text 3; term_keys Enter
    term_wait_row 24 "F10 Leave"
    term_text 5; term_keys Enter
    term_keys F5
    term_wait "Parameter file doesn't exist"
    term_keys x
    term_wait_end
    term_expect_status 0
    term_poll eval 'joined_screen | grep -qxF "skew_sections: kyprm.dat not found in $folder: table $folder/skew3 saved, program ended"' \
        || term_fail "no reason after the end: $(joined_screen)"
    term_check_restored
    grep -q '^5 ' "$TERM_JOB/skew3" || term_fail "the typed row was not saved"
}

# The reason names the folder, whose name may hold anything: a title and a
# colour in it are shown, not obeyed.
case_a_folder_named_with_escapes_is_shown_not_obeyed() {
    term_start
    mkdir "$TERM_JOB/$(printf 'job\033]0;PWNED\007\033[31m')"
    local folder
    folder=$(cd "$TERM_JOB" && pwd -P)/'job\e]0;PWNED\x07\e[31m'
    term_run skew_sections "cd \"\$(printf 'job\\033]0;PWNED\\007\\033[31m')\""
    term_wait "Enter road number [A for all] ? "
    term_text 3; term_keys Enter
    term_wait_row 24 "F10 Leave"
    term_keys F5
    term_wait "Parameter file doesn't exist"
    term_keys x
    term_wait_end
    term_poll eval 'joined_screen | grep -qxF "skew_sections: kyprm.dat not found in $folder: table $folder/skew3 saved, program ended"' \
        || term_fail "the folder is not shown as it should be: $(joined_screen)"
    case "$(term_flag pane_title)" in *PWNED*) term_fail "the terminal was retitled" ;; esac
    term_screen_attrs | grep -qF "$(printf '\033[31m')" && term_fail "the terminal was coloured"
    term_check_restored
}

case_normal_end_says_nothing() {
    term_start
    term_run extra_chainages
    term_wait "Enter road number"
    term_text 1; term_keys Enter
    term_wait "Row 1 of 2"
    term_keys F10
    term_wait_end
    term_check_restored
    [ "$(term_screen | sed '/^$/d')" = "$(printf 'shell$ sh ../run.sh\nshell$')" ] \
        || term_fail "the shell's screen holds more: $(term_screen)"
}

term_main "$@"

#!/usr/bin/env bash
# Writes the text of each program's main screens, as a terminal of 80x25
# shows them, to tests/terminal/screens/*.txt (for the README). Runs the
# programs of BIN_DIR (default build/bin) on a copy of examples/job.
#
#   tests/terminal/capture_screens.sh
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
: "${BIN_DIR:=$root/build/bin}"
JOB_DIR=$root/examples/job
export BIN_DIR JOB_DIR
source "$here/lib.sh"
out=$here/screens
mkdir -p "$out"

# NAME: the screen as it stands, trailing blank lines kept to 25 lines.
save() { term_screen | sed 's/[[:space:]]*$//' >"$out/$1.txt"; echo "wrote screens/$1.txt"; }

# Ends the program that is running and the tmux server.
finish() {
    term_keys Escape
    term_wait_end
    term_cleanup
    TERM_SOCK= TERM_WORK=
}

term_start
term_run extra_chainages
term_wait "Enter road number for extra chainages ? "
term_text 1
save extra_chainages_prompt
term_keys Enter
term_wait "Row 1 of 2"
save extra_chainages_editor
term_keys F1
term_wait "Keys of the table editor"
save editor_help
term_keys x
term_wait_gone "Keys of the table editor"
finish

term_start
term_run snap_chainages
term_wait "Enter road number for correction"
term_text 2; term_keys Enter
term_wait "Row 1 of 1"
save snap_chainages_editor
finish

term_start
term_run skew_sections
term_wait "Enter road number [A for all] ? "
save skew_sections_prompt
term_text 1; term_keys Enter
term_wait "Row 1 of 4"
save skew_sections_editor
finish

term_start
term_run skew_sections
term_wait "Enter road number [A for all] ? "
term_text A; term_keys Enter
term_wait "skew-1"
term_keys F6
term_wait "Row 1 of 4"
term_keys F5
term_wait "Do you wish to set a road number"
save skew_sections_run_snap_question
term_keys Enter
term_wait_gone "Do you wish"
finish

term_start 70 20
term_run extra_chainages
term_wait "80x25"
save too_small_terminal
term_resize 80 25
term_wait "Enter road number"
finish

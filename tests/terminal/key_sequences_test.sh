#!/usr/bin/env bash
# The same keys as the byte sequences of the Linux console, rxvt, PuTTY and
# xterm's application mode, sent raw: each one does its job in the editor.
source "$(dirname "$0")/lib.sh"

# The hex bytes of a text in which \e stands for ESC.
hex_of() { printf '%b' "$1" | od -An -tx1; }

# 40 rows in lsext009: i*10, i*10+5, 1.
write_rows() {
    local i
    {
        printf 'KYTABLES ascii 1\ncolumns 3 double double double\nrows 40\n'
        for ((i = 0; i < 40; i++)); do printf '%d %d 1\n' $((i * 10)) $((i * 10 + 5)); done
    } >"$TERM_JOB/lsext009"
    cp "$TERM_JOB/lsext009" "$TERM_WORK/lsext009.before"
}

reverse_at() { term_expect_reverse "$1" "$2" 2>/dev/null; }

# Sends BYTES and waits until the screen shows TEXT (on the status line,
# or, for "reverse:ROW:TEXT", in the cursor cell).
press() {
    local name=$1 bytes=$2 expect=$3
    # shellcheck disable=SC2046
    term_hex $(hex_of "$bytes")
    case $expect in
        reverse:*)
            local place=${expect#reverse:}
            term_poll reverse_at "${place%%:*}" "${place#*:}" || term_fail "$name ($bytes): cursor cell not at $place"
            ;;
        *) term_poll term_row_has 23 "$expect" || term_fail "$name ($bytes): no '$expect' on the status line" ;;
    esac
}

# What each terminal sends for each key ("-": a key not tried there), and
# what the editor shows after it: text on the status line, or, for
# "reverse:ROW:TEXT", the cursor cell. xterm's column is its application
# mode. F1 opens the help window. (A key with a modifier parameter is a
# key of its own: keyboard_test.sh.)
KEYS='
key     linux   rxvt    putty   xterm    shows
Down    \e[B    \eOB    \eOB    \eOB     Row 2 of 40
Up      \e[A    \eOA    \eOA    \eOA     Row 1 of 40
Right   \e[C    \e[C    \eOC    \eOC     reverse:3:5.000
Left    \e[D    \e[D    \eOD    \eOD     reverse:3:0.000
End     \e[4~   \e[8~   \e[4~   \eOF     Row 40 of 40
Home    \e[1~   \e[7~   \e[1~   \eOH     Row 1 of 40
PgDn    \e[6~   \e[6~   \e[6~   \e[6~    Row 18 of 40
PgUp    \e[5~   \e[5~   \e[5~   \e[5~    Row 1 of 40
Insert  \e[2~   \e[2~   \e[2~   \e[2~    Row 1 of 41
Delete  \e[3~   \e[3~   \e[3~   \e[3~    Row 1 of 40
F5      \e[[E   -       \e[15~  -        F5 has no command here
F6      -       \e[17~  -       -        F6 has no command here
F7      -       -       -       \e[18~   F7 has no command here
F1      \e[[A   \e[11~  \e[11~  \eOP     help'

# The column of TERMINAL in KEYS, as key, bytes and what it shows.
keys_of() {
    local column
    column=$(sed -n 2p <<<"$KEYS" | tr -s ' ' '\n' | grep -nx "$1" | cut -d: -f1)
    [ -n "$column" ] || term_fail "no column for $1"
    sed -n '3,$p' <<<"$KEYS" | while read -r key linux rxvt putty xterm shows; do
        local all=("$key" "$linux" "$rxvt" "$putty" "$xterm")
        local bytes=${all[$((column - 1))]}
        [ "$bytes" = - ] || printf '%s %s %s\n' "$key" "$bytes" "$shows"
    done
}

# Every key of TERMINAL in the editor, then F10 leaves and the table is
# saved as it was.
check_terminal() {
    local terminal=$1 name bytes expect table
    table=$(keys_of "$terminal") || exit 1
    term_start
    write_rows
    term_run extra_chainages
    term_wait "Enter road number"
    term_text 9; term_keys Enter
    term_wait "Row 1 of 40"
    while read -r name bytes expect; do
        if [ "$expect" = help ]; then
            # shellcheck disable=SC2046
            term_hex $(hex_of "$bytes")
            term_wait "Keys of the table editor"
            term_keys x
            term_wait_gone "Keys of the table editor"
        else
            press "$terminal $name" "$bytes" "$expect"
        fi
    done <<<"$table"
    term_hex $(hex_of '\e[21~')
    term_wait_end
    term_expect_status 0
    term_check_restored
    cmp -s "$TERM_WORK/lsext009.before" "$TERM_JOB/lsext009" || term_fail "the table changed"
}

case_linux_console() { check_terminal linux; }
case_rxvt() { check_terminal rxvt; }
case_putty() { check_terminal putty; }
case_xterm_application_mode() { check_terminal xterm; }

term_main "$@"

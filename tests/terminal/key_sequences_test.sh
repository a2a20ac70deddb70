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

# TERMINAL, then lines of: key name, bytes, expected text.
check_terminal() {
    local terminal=$1 table=$2 name bytes expect
    term_start
    write_rows
    term_run extra_chainages
    term_wait "Enter road number"
    term_text 9; term_keys Enter
    term_wait "Row 1 of 40"
    while read -r name bytes expect; do
        [ -n "$name" ] || continue
        press "$terminal $name" "$bytes" "$expect"
    done <<<"$table"
    # F1: the help window, and a key to close it.
    press "$terminal F1" "$F1" "Row 1 of 40"
    term_wait "Keys of the table editor"
    term_keys x
    term_wait_gone "Keys of the table editor"
    # F10 leaves, and the table is saved as it was.
    term_hex $(hex_of '\e[21~')
    term_wait_end
    term_expect_status 0
    term_check_restored
    cmp -s "$TERM_WORK/lsext009.before" "$TERM_JOB/lsext009" || term_fail "the table changed"
}

case_linux_console() {
    F1='\e[[A' check_terminal linux '
Down    \e[B   Row 2 of 40
Up      \e[A   Row 1 of 40
Right   \e[C   reverse:3:5.000
Left    \e[D   reverse:3:0.000
End     \e[4~  Row 40 of 40
Home    \e[1~  Row 1 of 40
PgDn    \e[6~  Row 18 of 40
PgUp    \e[5~  Row 1 of 40
Insert  \e[2~  Row 1 of 41
Delete  \e[3~  Row 1 of 40
F5      \e[[E  F5 has no command here'
}

case_rxvt() {
    F1='\e[11~' check_terminal rxvt '
Down    \eOB   Row 2 of 40
Up      \eOA   Row 1 of 40
Right   \e[C   reverse:3:5.000
Left    \e[D   reverse:3:0.000
End     \e[8~  Row 40 of 40
Home    \e[7~  Row 1 of 40
PgDn    \e[6~  Row 18 of 40
PgUp    \e[5~  Row 1 of 40
Insert  \e[2~  Row 1 of 41
Delete  \e[3~  Row 1 of 40
F6      \e[17~ F6 has no command here'
}

case_putty() {
    F1='\e[11~' check_terminal putty '
Down    \eOB   Row 2 of 40
Up      \eOA   Row 1 of 40
Right   \eOC   reverse:3:5.000
Left    \eOD   reverse:3:0.000
End     \e[4~  Row 40 of 40
Home    \e[1~  Row 1 of 40
PgDn    \e[6~  Row 18 of 40
PgUp    \e[5~  Row 1 of 40
Insert  \e[2~  Row 1 of 41
Delete  \e[3~  Row 1 of 40
F5      \e[15~ F5 has no command here'
}

# xterm: SS3 Home/End and F1, and keys with a modifier parameter.
case_xterm_application_mode() {
    F1='\eOP' check_terminal xterm '
Down    \e[1;5B  Row 2 of 40
Up      \eOA     Row 1 of 40
Right   \e[1;2C  reverse:3:5.000
Left    \eOD     reverse:3:0.000
End     \eOF     Row 40 of 40
Home    \eOH     Row 1 of 40
PgDn    \e[6;5~  Row 18 of 40
PgUp    \e[5~    Row 1 of 40
Insert  \e[2~    Row 1 of 41
Delete  \e[3~    Row 1 of 40
F7      \e[18;2~ F7 has no command here'
}

term_main "$@"

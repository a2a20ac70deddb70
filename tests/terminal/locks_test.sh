#!/usr/bin/env bash
# Two programs on one table: while one has the table open, a second one on
# the same road says so in a box, waits for a key and ends with status 2,
# the terminal given back and nothing written.
source "$(dirname "$0")/lib.sh"

case_a_table_open_in_another_program() {
    term_start
    # The first program reads its keys from a FIFO this script holds open:
    # it stays in its editor until the Esc at the end (or the script's end).
    mkfifo "$TERM_WORK/keys"
    (cd "$TERM_JOB" && TMPDIR="$TERM_TMP" exec "$BIN_DIR/extra_chainages" \
        <"$TERM_WORK/keys" >"$TERM_WORK/first.out" 2>&1) &
    local first=$!
    exec 7>"$TERM_WORK/keys"
    printf '1\r' >&7
    term_poll eval "! flock -n '$TERM_JOB/lsext001.lock' true" || term_fail "the first program holds no lock"

    term_run extra_chainages
    term_wait "Enter road number"
    term_text 1
    term_keys Enter
    term_wait "Table 'lsext001' is open in another program"
    term_wait "Hit a key to continue"
    term_keys x
    term_wait_end
    term_expect_status 2
    term_check_restored

    printf '\033' >&7
    exec 7>&-
    wait "$first" || term_fail "the first program ended with status $?"
    term_expect_job_unchanged
}

term_main "$@"

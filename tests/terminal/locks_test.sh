#!/usr/bin/env bash
# Two programs on one table: while one has the table open, a second one on
# the same road says so in a box, waits for a key and ends with status 2,
# the terminal given back and nothing written.
source "$(dirname "$0")/lib.sh"

# Whether a process holds a lock on the file: /proc/locks names the
# locked file as MAJOR:MINOR:INODE.
lock_is_held() {
    [ -e "$1" ] || return 1
    local dev inode
    read -r dev inode < <(stat -c '%d %i' "$1" 2>/dev/null) || return 1
    local major=$(((dev >> 8) & 0xfff)) minor=$(((dev & 0xff) | ((dev >> 12) & 0xfff00)))
    grep -q " $(printf '%02x:%02x:%d' "$major" "$minor" "$inode") " /proc/locks
}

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
    # Look for the lock in /proc/locks rather than by trying to take it: a
    # probe that took the lock, even for a moment, could turn the first
    # program itself away.
    term_poll lock_is_held "$TERM_JOB/lsext001.lock" || term_fail "the first program holds no lock"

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

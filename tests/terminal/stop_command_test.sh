#!/usr/bin/env bash
# A long database command stopped from the keyboard: Esc or Ctrl-C while it
# runs stops it between two records, what it wrote stays written, the
# status line says how many records and that svjob undo takes them back,
# and undo gives the database's bytes from before. Keys typed meanwhile are
# dropped. The program is a test copy of snap_chainages on a slow disk (2 ms
# before every record), so the command is surely still running when the key
# comes.
source "$(dirname "$0")/lib.sh"
: "${TEST_PROGRAM_DIR:?TEST_PROGRAM_DIR must name the tests folder of the build}"

# 400 copies of the example's database: 12000 records, 2400 of road 2, of
# which Run Snap changes 1600 and Change RD to road 99 moves 800.
large_job() {
    local i
    for ((i = 0; i < 400; i++)); do cat "$JOB_DIR/db.001"; done >"$TERM_JOB/db.001"
    cp "$TERM_JOB/db.001" "$TERM_WORK/db.before"
}

# The number of 77-byte records that differ from the database before.
records_changed() {
    cmp -l "$TERM_WORK/db.before" "$TERM_JOB/db.001" | awk '{print int(($1 - 1) / 77)}' | sort -u | wc -l
}

# Starts snap_chainages on road 2 with 2 ms before every record.
open_slow_snap() {
    term_run "$TEST_PROGRAM_DIR/snap_chainages_slow_disk"
    term_wait "Enter road number for correction"
    term_text 2; term_keys Enter
    term_wait_row 24 "F10 Leave"
}

# Waits until the command's progress marks show on the status line: it has
# read records and still runs.
wait_for_marks() {
    term_poll eval 'term_row 23 | grep -qE "Row 1 of 1 +\.+"' || term_fail "no progress marks"
}

# The summary SUMMARY_RE on the status line; its count of records into COUNT.
expect_stopped() {
    local summary=$1
    term_poll eval 'term_row 23 | grep -qE "$summary"' || term_fail "status line '$(term_row 23)', expected /$summary/"
    COUNT=$(term_row 23 | sed -E 's/.*stopped: ([0-9]+) points.*/\1/')
    [ "$COUNT" -gt 0 ] && [ "$COUNT" -lt "$2" ] || term_fail "$COUNT records said to be written"
    [ "$(records_changed)" = "$COUNT" ] || term_fail "$(records_changed) records changed, $COUNT told"
}

# svjob undo puts back the database's bytes from before the command.
undo_gives_the_bytes_before() {
    (cd "$TERM_JOB" && "$BIN_DIR/svjob" undo) >"$TERM_WORK/undo.out" 2>&1 ||
        term_fail "svjob undo: $(cat "$TERM_WORK/undo.out")"
    grep -q "$COUNT records put back" "$TERM_WORK/undo.out" || term_fail "svjob undo: $(cat "$TERM_WORK/undo.out")"
    cmp -s "$TERM_WORK/db.before" "$TERM_JOB/db.001" || term_fail "undo did not give the bytes before"
}

case_esc_stops_a_run_snap() {
    term_start
    large_job
    open_slow_snap
    term_keys F5
    wait_for_marks
    # Typed during the command: dropped, so they neither move the cursor nor
    # take the summary away.
    term_keys Down Down
    term_keys Escape
    expect_stopped '^Row 1 of 1  Run Snap stopped: [0-9]+ points written; svjob undo takes them back *$' 1600
    # Still in the editor, the table as it was; then Esc leaves.
    term_row_has 0 "Snap Chainages Table" || term_fail "the program left"
    term_keys Escape
    term_wait_end
    term_expect_status 0
    term_check_restored
    undo_gives_the_bytes_before
}

case_ctrl_c_stops_a_change_rd() {
    term_start
    large_job
    open_slow_snap
    term_keys F6
    term_wait "Enter road number for unwanted chainages"
    term_text 99; term_keys Enter
    wait_for_marks
    term_keys C-c
    expect_stopped '^(Row 1 of 1  )?Change RD stopped: [0-9]+ points moved to road 99; svjob undo takes them back *$' 800
    term_keys F10
    term_wait_end
    term_expect_status 0
    term_check_restored
    undo_gives_the_bytes_before
}

term_main "$@"

# Shell functions for the terminal tests: each test drives a real program in its own
# private tmux server, in a pane of exactly 80x25, typing with send-keys and
# reading the screen with capture-pane. Waits poll the screen up to a
# deadline; there are no fixed sleeps.
#
# A test script defines functions named case_NAME, sources this file and
# ends with `term_main "$@"`: with a case name it runs that case, without
# one every case, each in its own process (so its own tmux server).
#
#   term_start [COLS ROWS]           a fresh job dir and a pane with a shell
#   term_run PROGRAM [SETUP]         start build/bin/PROGRAM from that shell
#                                    (after the shell commands SETUP)
#   term_keys KEY...                 tmux send-keys names (Enter, Escape, F5, ...)
#   term_text TEXT                   literal text
#   term_hex HH HH ...               raw bytes
#   term_wait TEXT                   wait until TEXT is on the screen
#   term_wait_gone TEXT              wait until TEXT is no longer on the screen
#   term_wait_row N TEXT             wait until row N holds TEXT
#   term_screen / term_row N         the screen, one row of it
#   term_screen_but_status           the screen without the status line
#   term_expect_at ROW COL TEXT      TEXT stands at that place
#   term_expect_box LINES WIDTH ROW COL   a frame of that size at that place
#   term_wait_end                    wait for the program to end; sets TERM_STATUS
#   term_capture_start FILE          copy what the program writes to FILE
#   term_capture_stop                stop, once FILE holds every byte copied
#   term_close_terminal              end the tmux server, the terminal with it
#   term_wait_gone_program [status]  wait for the program to end without tmux
#                                    (and for its status: sets TERM_STATUS)
#   term_check_restored              settings, main screen, cursor, shell prompt
# Failures print the screen and exit 1.
set -u
export LC_ALL=C.UTF-8

: "${BIN_DIR:?BIN_DIR must name build/bin}"
# Another build's programs, as the program runner takes them.
BIN_DIR=${SURVEY_PROGRAM_DIR:-$BIN_DIR}
: "${JOB_DIR:=}"
BIN_DIR=$(cd "$BIN_DIR" && pwd) || exit 1
if [ -n "$JOB_DIR" ]; then JOB_DIR=$(cd "$JOB_DIR" && pwd) || exit 1; fi
TERM_TIMEOUT=${TERM_TIMEOUT:-10}
TERM_SOCK=
TERM_WORK=

term_fail() {
    TERM_FAILED=1
    echo "FAIL${TERM_CASE:+ ($TERM_CASE)}: $*" >&2
    if [ -n "$TERM_SOCK" ] && [ -S "$TERM_SOCK" ]; then
        echo "--- screen ---" >&2
        tmux -S "$TERM_SOCK" capture-pane -p -t t 2>/dev/null | cat -n >&2 || true
        echo "--------------" >&2
    fi
    exit 1
}

term_cleanup() {
    local status=$?
    # A case that ends badly without saying why (a command that failed
    # outside the checks, or a signal) still leaves a trace.
    if [ "$status" -ne 0 ] && [ -z "${TERM_FAILED:-}" ]; then
        echo "FAIL${TERM_CASE:+ ($TERM_CASE)}: ended with status $status after: ${TERM_LAST_STEP:-start}" >&2
    fi
    if [ -n "$TERM_SOCK" ] && [ -S "$TERM_SOCK" ]; then
        tmux -S "$TERM_SOCK" kill-server 2>/dev/null || true
    fi
    # A program still running when its terminal goes saves its table on the
    # way out: the folder is removed only once it has ended, so that the
    # save never meets a half-removed folder and falls back to a file
    # outside it.
    if [ -n "$TERM_WORK" ] && [ -s "$TERM_WORK/pid" ]; then
        local pid deadline=$((SECONDS + TERM_TIMEOUT))
        pid=$(cat "$TERM_WORK/pid")
        # Still ours while it works in the test's job folder (a pid may be
        # taken again by another process once the program has ended).
        term_ours() { [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$TERM_JOB" ]; }
        while term_ours && [ $SECONDS -le $deadline ]; do sleep 0.02; done
        if term_ours; then
            echo "FAIL${TERM_CASE:+ ($TERM_CASE)}: the program (pid $pid) outlived its terminal" >&2
            kill -KILL "$pid" 2>/dev/null
        fi
    fi
    if [ -n "$TERM_WORK" ]; then rm -rf "$TERM_WORK"; fi
}
trap term_cleanup EXIT
trap 'echo "FAIL${TERM_CASE:+ ($TERM_CASE)}: killed by SIGTERM" >&2; TERM_FAILED=1; exit 143' TERM
trap 'echo "FAIL${TERM_CASE:+ ($TERM_CASE)}: killed by SIGHUP" >&2; TERM_FAILED=1; exit 129' HUP
trap 'echo "FAIL${TERM_CASE:+ ($TERM_CASE)}: killed by SIGINT" >&2; TERM_FAILED=1; exit 130' INT

# Without tmux these tests cannot prove anything: that is a failure, not a skip.
command -v tmux >/dev/null 2>&1 || term_fail "tmux is not installed (scripts/test installs it)"

# Runs one named case, or every case_* function of the calling script, each
# in a fresh process.
term_main() {
    if [ $# -gt 0 ]; then
        TERM_CASE=$1
        declare -F "$1" >/dev/null || term_fail "no such case: $1"
        "$1"
        return
    fi
    local name failed=0
    for name in $(declare -F | awk '$3 ~ /^case_/ {print $3}'); do
        if bash "$0" "$name"; then echo "ok   $name"; else echo "FAIL $name"; failed=1; fi
    done
    exit $failed
}

# A fresh work folder (TERM_JOB, a copy of JOB_DIR when set) and a private
# tmux server with one pane of COLS x ROWS that runs a shell there.
term_start() {
    local cols=${1:-80} rows=${2:-25}
    TERM_WORK=$(mktemp -d "${TMPDIR:-/tmp}/kyterm.XXXXXX")
    TERM_SOCK="$TERM_WORK/tmux.sock"
    TERM_JOB="$TERM_WORK/job"
    # The programs' own temporary files (the rows of a failed save) stay in
    # the test's folder too.
    TERM_TMP="$TERM_WORK/tmp"
    mkdir -p "$TERM_JOB" "$TERM_TMP"
    if [ -n "$JOB_DIR" ]; then cp -r "$JOB_DIR"/. "$TERM_JOB/"; fi
    # Options come from a file so they hold from the first pane on.
    printf '%s\n' 'set -g escape-time 0' 'set -g status off' \
        'set -g default-terminal screen' 'set -g history-limit 0' >"$TERM_WORK/tmux.conf"
    unset TMUX
    env -i PATH="$PATH" HOME="$TERM_WORK" TMPDIR="$TERM_TMP" TERM=xterm-256color LANG=C.UTF-8 \
        LC_ALL=C.UTF-8 \
        tmux -S "$TERM_SOCK" -f "$TERM_WORK/tmux.conf" new-session -d -s t -x "$cols" -y "$rows" \
        "cd '$TERM_JOB' && PS1='shell\$ ' exec sh -i" \
        || term_fail "cannot start tmux"
    term_wait 'shell$'
    local size
    size=$(tmux -S "$TERM_SOCK" display -p -t t '#{pane_width}x#{pane_height}')
    [ "$size" = "${cols}x${rows}" ] || term_fail "pane is $size, not ${cols}x${rows}"
}

# Runs PROGRAM (a name in BIN_DIR, or a path from /) from the pane's shell through a small script that records
# the terminal settings before and after, the program's pid and its status.
# SETUP runs first in that script: "trap '' HUP" starts the program as
# nohup does (and the status is recorded even when the terminal is gone),
# "ulimit -f 8" under a file size limit.
# A build for another platform is tested as the program runner does: its
# programs carry SURVEY_PROGRAM_SUFFIX (".exe") and start through
# SURVEY_PROGRAM_EMULATOR (a launcher of Wine).
term_run() {
    local program=$1
    [[ "$program" == /* ]] || program=$BIN_DIR/$program${SURVEY_PROGRAM_SUFFIX:-}
    [ -x "$program" ] || term_fail "no program $program"
    local emulator=${SURVEY_PROGRAM_EMULATOR:-}
    cat >"$TERM_WORK/run.sh" <<EOF
${2:-}
stty -g > '$TERM_WORK/stty.before'
sh -c 'echo \$\$ > "$TERM_WORK/pid"; exec ${emulator:+"$emulator"} "\$0"' '$program'
echo "status=\$?" > '$TERM_WORK/status'
stty -g > '$TERM_WORK/stty.after'
tmux -S '$TERM_SOCK' wait-for -S done
EOF
    # The program before has ended once the run script says so, but the
    # shell may not read yet: a command typed then is echoed ahead of the
    # prompt, which then has no line of its own.
    term_poll term_last_line_is_prompt || term_fail "the shell is not at its prompt"
    term_text "sh ../run.sh"
    term_keys Enter
}

term_keys() {
    TERM_LAST_STEP="keys $*"
    tmux -S "$TERM_SOCK" send-keys -t t "$@"
}
term_text() {
    TERM_LAST_STEP="text $1"
    tmux -S "$TERM_SOCK" send-keys -t t -l -- "$1"
}
term_hex() {
    TERM_LAST_STEP="bytes $*"
    tmux -S "$TERM_SOCK" send-keys -t t -H "$@"
}
term_screen() { tmux -S "$TERM_SOCK" capture-pane -p -t t; }
# The screen but the status line (row 23), where a command leaves its summary.
term_screen_but_status() { term_screen | sed '24d'; }
term_screen_attrs() { tmux -S "$TERM_SOCK" capture-pane -p -e -t t; }
term_cursor() { tmux -S "$TERM_SOCK" display -p -t t '#{cursor_x},#{cursor_y}'; }
term_flag() { tmux -S "$TERM_SOCK" display -p -t t "#{$1}"; }
term_resize() { tmux -S "$TERM_SOCK" resize-window -t t -x "$1" -y "$2"; }
term_pid() { cat "$TERM_WORK/pid"; }

# Row N (0 = top) of the screen.
term_row() { term_screen | sed -n "$(($1 + 1))p"; }

# Polls the shell condition "$@" every 20 ms until it holds or time is up.
# The condition runs in a subshell: a check in it that fails (and exits)
# only means "not yet", never the end of the test.
term_poll() {
    local deadline=$((SECONDS + TERM_TIMEOUT))
    while [ $SECONDS -le $deadline ]; do
        ("$@") && return 0
        sleep 0.02
    done
    return 1
}

term_has() { term_screen | grep -qF -- "$1"; }
term_lacks() { ! term_has "$1"; }
term_row_has() { term_row "$1" | grep -qF -- "$2"; }

term_wait() { term_poll term_has "$1" || term_fail "timed out waiting for: $1"; }
term_wait_gone() { term_poll term_lacks "$1" || term_fail "timed out waiting for this to go: $1"; }
term_wait_row() { term_poll term_row_has "$1" "$2" || term_fail "timed out waiting for row $1 to hold: $2"; }

# The status line counts N rows: "Row R of N" on a row, "(N rows)" on the
# empty line below the last one.
term_counts_rows() { term_row 23 | grep -qE -- "(of $1|\($1 rows?\))( |\$)"; }
term_wait_rows() { term_poll term_counts_rows "$1" || term_fail "timed out waiting for a count of $1 rows"; }

# TEXT starts at column COL of row ROW (columns count characters, so frames
# of box-drawing characters count one each).
term_expect_at() {
    local row=$1 col=$2 text=$3 line
    line=$(term_row "$row")
    [ "${line:$col:${#text}}" = "$text" ] \
        || term_fail "row $row col $col: expected '$text', found '${line:$col:${#text}}'"
}

# A frame of LINES rows and WIDTH columns whose top left corner is at
# ROW, COL: corners, the top and bottom edges and both sides.
term_expect_box() {
    local lines=$1 width=$2 row=$3 col=$4 screen r line bottom=$(($3 + $1 - 1))
    local right=$(($4 + $2 - 1))
    screen=$(term_screen)
    for ((r = row; r <= bottom; r++)); do
        line=$(sed -n "$((r + 1))p" <<<"$screen")
        local left_ch=${line:$col:1} right_ch=${line:$right:1}
        if [ $r -eq $row ] || [ $r -eq $bottom ]; then
            local edge=${line:$((col + 1)):$((width - 2))}
            local want_l='└' want_r='┘'
            if [ $r -eq $row ]; then want_l='┌' want_r='┐'; fi
            [ "$left_ch$right_ch" = "$want_l$want_r" ] \
                || term_fail "box ${lines}x$width at $row,$col: row $r corners '$left_ch' '$right_ch'"
            [ -z "${edge//─/}" ] || term_fail "box ${lines}x$width at $row,$col: row $r edge '$edge'"
        else
            [ "$left_ch$right_ch" = "││" ] \
                || term_fail "box ${lines}x$width at $row,$col: row $r sides '$left_ch' '$right_ch'"
        fi
        # Nothing of the frame spills past its right edge.
        [ "${line:$((right + 1)):1}" != "─" ] || term_fail "box at $row,$col is wider than $width"
    done
}

# Waits for the program to end and reads its exit status into TERM_STATUS.
term_wait_end() {
    timeout "$TERM_TIMEOUT" tmux -S "$TERM_SOCK" wait-for done || term_fail "the program did not end"
    TERM_STATUS=$(sed -n 's/^status=//p' "$TERM_WORK/status")
}

# Copies every byte the pane's program writes to the terminal into FILE.
# tmux hands the bytes to a copier of its own (cat) through a pipe.
term_capture_start() {
    TERM_LAST_STEP="capture to $1"
    tmux -S "$TERM_SOCK" pipe-pane -t t -o "cat > '$1'; tmux -S '$TERM_SOCK' wait-for -S captured" \
        || term_fail "cannot capture the terminal's bytes"
}

# Ends the capture. Bytes tmux passed on may still sit in the pipe, not yet
# copied by a cat that a busy machine has not run again: FILE is complete
# only once cat has read the end of the pipe and ended.
term_capture_stop() {
    TERM_LAST_STEP="end the capture"
    tmux -S "$TERM_SOCK" pipe-pane -t t || term_fail "cannot end the capture"
    timeout "$TERM_TIMEOUT" tmux -S "$TERM_SOCK" wait-for captured || term_fail "the capture did not end"
}

# Closes the terminal the program runs in, as closing its window or a
# dropped link does: the tmux server ends, the pane's terminal with it.
term_close_terminal() {
    TERM_LAST_STEP="close the terminal"
    tmux -S "$TERM_SOCK" kill-server || term_fail "cannot end the tmux server"
}

# Waits for the program to end when no tmux is left to say so; with
# "status", also for the status the run script records (it outlives the
# terminal only under nohup) into TERM_STATUS.
term_wait_gone_program() {
    local pid
    pid=$(term_pid)
    term_poll eval "! kill -0 $pid 2>/dev/null" || term_fail "the program did not end"
    if [ "${1:-}" = status ]; then
        term_poll test -s "$TERM_WORK/status" || term_fail "no status was recorded"
        TERM_STATUS=$(sed -n 's/^status=//p' "$TERM_WORK/status")
    fi
}

# The job folder holds exactly the files of JOB_DIR, unchanged: no lock file
# of a table the program opened is left.
term_expect_job_unchanged() {
    diff -r "$JOB_DIR" "$TERM_JOB" >/dev/null || term_fail "the job's files changed: $(diff -rq "$JOB_DIR" "$TERM_JOB")"
}

term_expect_status() {
    [ "$TERM_STATUS" = "$1" ] || term_fail "exit status $TERM_STATUS, expected $1"
}

# The terminal after the program is as it was before it: the same settings
# (raw mode off), the main screen back with the command that started the
# program and a fresh shell prompt after it, the cursor shown.
term_check_restored() {
    cmp -s "$TERM_WORK/stty.before" "$TERM_WORK/stty.after" \
        || term_fail "terminal settings not restored: $(cat "$TERM_WORK/stty.before") vs $(cat "$TERM_WORK/stty.after")"
    [ "$(term_flag alternate_on)" = 0 ] || term_fail "still on the alternate screen"
    [ "$(term_flag cursor_flag)" = 1 ] || term_fail "the cursor is still hidden"
    term_wait 'shell$ sh ../run.sh'
    term_poll term_last_line_is_prompt || term_fail "no shell prompt after the program"
}

term_last_line_is_prompt() {
    [ "$(term_screen | sed '/^$/d' | tail -n 1)" = 'shell$' ]
}

# The pane's cursor is at COL,ROW.
term_expect_cursor() {
    local at
    at=$(term_cursor)
    [ "$at" = "$1,$2" ] || term_fail "cursor at $at, expected $1,$2"
}

# Cell ROW, COL is drawn in reverse video: the text of capture-pane -e at
# that row has CSI 7m (possibly with other attributes) right before the
# cell's text TEXT.
term_expect_reverse() {
    local row=$1 text=$2 line
    line=$(term_screen_attrs | sed -n "$((row + 1))p")
    grep -qE $'\e\\[([0-9;]*;)?7(;[0-9;]*)?m *'"$text" <<<"$line" \
        || term_fail "row $row: '$text' is not in reverse video: $(cat -v <<<"$line")"
}

# Sourced by every end-to-end scenario. Each scenario gets its own X server,
# runs the real program on it, drives it with xdotool and reads the clipboard
# with xclip. Whatever way the scenario ends, the program, the X server and the
# clipboard helpers it started are stopped and its temporary folder removed.
#
# Scenarios are called as: <scenario>.sh <program> <fixtures dir> <test data dir> <artifact dir>

set -euo pipefail

E2E_NAME=$(basename "$0" .sh)
# Every wait is bounded: a scenario must fail with a message, not hang until
# CTest kills it and leaves an X server behind.
E2E_WAIT_SECONDS=20

XVFB_PID=
APP_PID=
WATCHDOG_PID=
XCLIP_PIDS=()
MAIN_WINDOW=
CLIPBOARD_SERVER=

fail() {
    printf 'FAIL [%s]: %s\n' "$E2E_NAME" "$*" >&2
    exit 1
}

note() { printf '[%s] %s\n' "$E2E_NAME" "$*"; }

e2e_cleanup() {
    local status=$?
    set +e
    [[ -n $APP_PID ]] && kill "$APP_PID" 2>/dev/null
    local pid
    for pid in "${XCLIP_PIDS[@]}"; do
        kill "$pid" 2>/dev/null
    done
    if [[ -n $XVFB_PID ]]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    [[ -n $WATCHDOG_PID ]] && kill "$WATCHDOG_PID" 2>/dev/null
    [[ -n ${E2E_WORK-} ]] && rm -rf "$E2E_WORK"
    exit "$status"
}

e2e_init() {
    [[ $# -eq 4 ]] || fail "usage: $0 <program> <fixtures dir> <test data dir> <artifact dir>"
    PROGRAM=$1
    FIXTURES=$2
    TEST_DATA=$3
    ARTIFACTS=$4
    [[ -x $PROGRAM ]] || fail "program $PROGRAM is not an executable file"
    [[ -d $FIXTURES ]] || fail "fixtures folder $FIXTURES does not exist"
    [[ -d $TEST_DATA ]] || fail "test data folder $TEST_DATA does not exist"
    local tool
    for tool in Xvfb xdpyinfo xdotool xclip import iconv cmp; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done

    mkdir -p "$ARTIFACTS"
    # Pictures and logs of an earlier run would be mistaken for this one's.
    rm -f "$ARTIFACTS"/*.png "$ARTIFACTS"/*.log "$ARTIFACTS"/*.txt

    E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/wendrix-e2e.XXXXXX")
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM HUP
    export XDG_RUNTIME_DIR=$E2E_WORK/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# Polls `command...` until it succeeds or E2E_WAIT_SECONDS pass.
poll() {
    local deadline=$((SECONDS + E2E_WAIT_SECONDS))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# 0 when our server answers on display $1, 1 while it does not yet, 2 when it
# has ended. The lock file names the server that holds the display, so an
# answer from another server that took the number first is not taken for ours.
display_answers() {
    kill -0 "$XVFB_PID" 2>/dev/null || return 2
    local holder
    holder=$(tr -d ' \n' 2>/dev/null <"/tmp/.X${1#:}-lock") || return 1
    [[ $holder == "$XVFB_PID" ]] || return 1
    xdpyinfo -display "$1" >/dev/null 2>&1
}

display_ready_or_gone() {
    local status=0
    display_answers "$1" || status=$?
    [[ $status -ne 1 ]]
}

# The screen of the X server; a scenario may set another before starting it.
E2E_SCREEN=1280x1024x24

start_x_server() {
    local number
    for number in $(seq 90 140); do
        [[ -e /tmp/.X$number-lock || -e /tmp/.X11-unix/X$number ]] && continue
        # Without -noreset the server resets each time its last client leaves,
        # and a program connecting right then is refused ("could not connect
        # to display") now and then.
        Xvfb ":$number" -nolisten tcp -noreset -screen 0 "$E2E_SCREEN" \
            </dev/null >"$ARTIFACTS/xvfb.log" 2>&1 &
        XVFB_PID=$!
        # Another server may have taken the number since the check; ours then
        # exits and the next number is tried.
        if poll display_ready_or_gone ":$number" && display_answers ":$number"; then
            export DISPLAY=:$number
            start_watchdog
            note "X server on $DISPLAY"
            return
        fi
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    done
    fail "no X server could be started on displays :90 to :140 (see $ARTIFACTS/xvfb.log)"
}

# Stops the X server if this shell is killed without running its traps, so a
# killed scenario does not leave a server holding the display number.
start_watchdog() {
    local shell_pid=$$ server_pid=$XVFB_PID
    (
        while kill -0 "$shell_pid" 2>/dev/null; do
            sleep 1
        done
        kill "$server_pid" 2>/dev/null
    ) </dev/null >/dev/null 2>&1 &
    WATCHDOG_PID=$!
}

# Starts the program with the given arguments, the previous one having ended.
start_program() {
    QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8 \
        "$PROGRAM" "$@" </dev/null >>"$ARTIFACTS/program.log" 2>&1 &
    APP_PID=$!
    MAIN_WINDOW=
}

# A child that has ended stays a zombie until the shell collects it.
process_running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}

program_running() { process_running "$APP_PID"; }

visible_windows() { xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true; }

first_visible_window() {
    program_running || fail "the program ended before showing its window (see $ARTIFACTS/program.log)"
    MAIN_WINDOW=$(visible_windows | head -n 1)
    [[ -n $MAIN_WINDOW ]]
}

wait_main_window() {
    poll first_visible_window || fail "the program showed no window within ${E2E_WAIT_SECONDS}s"
}

# Sets QUESTION_WINDOW to a visible window of the program other than the main
# window and $DIALOG_WINDOW: a message box over a dialog.
third_visible_window() {
    QUESTION_WINDOW=$(visible_windows | grep -vx -e "$MAIN_WINDOW" -e "$DIALOG_WINDOW" | head -n 1 || true)
    [[ -n $QUESTION_WINDOW ]]
}

wait_question() {
    poll third_visible_window || fail "no $1 appeared within ${E2E_WAIT_SECONDS}s"
}

# Sets DIALOG_WINDOW to a visible window of the program other than the main one.
other_visible_window() {
    DIALOG_WINDOW=$(visible_windows | grep -vx "$MAIN_WINDOW" | head -n 1 || true)
    [[ -n $DIALOG_WINDOW ]]
}

wait_dialog() {
    poll other_visible_window || fail "no $1 appeared within ${E2E_WAIT_SECONDS}s"
}

window_hidden() { ! visible_windows | grep -qx "$1"; }

wait_window_closed() {
    poll window_hidden "$1" || fail "the $2 did not close within ${E2E_WAIT_SECONDS}s"
}

caption_is() { [[ $(xdotool getwindowname "$1" 2>/dev/null) == "$2" ]]; }

expect_caption() {
    poll caption_is "$1" "$2" ||
        fail "window caption is '$(xdotool getwindowname "$1")', expected '$2'"
}

# Without a window manager nothing gives a window the keyboard focus, not even
# back to the main window when a dialog closes; the scenarios do it themselves.
focus_window() {
    timeout "$E2E_WAIT_SECONDS" xdotool windowfocus --sync "$1" ||
        fail "window $1 did not take the keyboard focus"
}

press() { xdotool key --delay 60 "$@"; }

# Clicks at a point given relative to the window's top left corner.
click_at() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The panes' places in the window as designed: the tool bar and labels above
# them, the source pane on the left half, the result pane on the right.
click_source_pane() { click_at "$MAIN_WINDOW" 200 300; }
click_result_pane() { click_at "$MAIN_WINDOW" 590 300; }

screenshot() {
    import -window "$1" "$ARTIFACTS/$2.png" 2>>"$ARTIFACTS/import.log" ||
        fail "could not take the screenshot $2 (see $ARTIFACTS/import.log)"
}

# Writes the clipboard's text as UTF-8 into the file $1; fails if nobody owns
# the clipboard or the owner offers no text.
read_clipboard() {
    timeout 10 xclip -selection clipboard -o -t UTF8_STRING >"$1" 2>/dev/null
}

clipboard_matches() {
    read_clipboard "$E2E_WORK/clipboard.now" && cmp -s "$E2E_WORK/clipboard.now" "$1"
}

# Makes xclip own the clipboard with the bytes of the file $1 and waits until
# it serves them. xclip stays in the foreground (-quiet), so its id is known,
# and ends by itself as soon as another client takes the clipboard over.
put_clipboard_file() {
    xclip -quiet -selection clipboard -i "$1" </dev/null >/dev/null 2>&1 &
    CLIPBOARD_SERVER=$!
    XCLIP_PIDS+=("$CLIPBOARD_SERVER")
    poll clipboard_matches "$1" || fail "xclip did not take over the clipboard"
}

put_clipboard() {
    printf '%s' "$1" >"$E2E_WORK/clipboard.put"
    put_clipboard_file "$E2E_WORK/clipboard.put"
}

# Presses the keys and waits until the program has taken the clipboard from
# the xclip that served it last; the clipboard's text is then in file $1.
# Waiting for the change of owner rather than for the expected text makes a
# wrong result show as itself, even one equal to what xclip served, and keys
# pressed later cannot overtake these: the program handles them in order.
take_clipboard_with_keys() {
    local target=$1 server=$CLIPBOARD_SERVER
    shift
    press "$@"
    poll eval "! process_running $server" ||
        fail "the program did not take the clipboard after pressing $*"
    read_clipboard "$target" || fail "the clipboard holds no text after pressing $*"
}

copy_with_keys() {
    local target=$1
    shift
    put_clipboard "wendrix e2e marker"
    take_clipboard_with_keys "$target" "$@"
}

# Compares two files byte for byte; on a difference keeps both in the
# artifact folder and shows where they part.
expect_same_bytes() {
    local actual=$1 expected=$2 what=$3
    cmp -s "$actual" "$expected" && return 0
    local stem
    stem=$(printf '%s' "$what" | tr -cs 'A-Za-z0-9' '-')
    cp "$actual" "$ARTIFACTS/$stem.actual.txt"
    cp "$expected" "$ARTIFACTS/$stem.expected.txt"
    {
        printf '%s differs from what was expected: ' "$what"
        cmp "$actual" "$expected" || true
        if (($(stat -c %s "$actual") + $(stat -c %s "$expected") < 2000)); then
            echo '--- actual bytes:'
            od -An -c "$actual"
            echo '--- expected bytes:'
            od -An -c "$expected"
        else
            diff <(od -An -c -w16 "$actual") <(od -An -c -w16 "$expected") | head -n 20 || true
        fi
    } >&2
    fail "$what differs (both kept in $ARTIFACTS)"
}

# Compares the file $1 with the text $2 (UTF-8) byte for byte.
expect_text() {
    printf '%s' "$2" >"$E2E_WORK/expected.text"
    expect_same_bytes "$1" "$E2E_WORK/expected.text" "$3"
}

# Waits until the program has ended and checks its exit status.
expect_exit_status() {
    local expected=$1 status=0
    poll eval '! program_running' ||
        fail "the program was still running ${E2E_WAIT_SECONDS}s after $2"
    wait "$APP_PID" || status=$?
    APP_PID=
    [[ $status -eq $expected ]] || fail "the program ended with status $status after $2, expected $expected"
}

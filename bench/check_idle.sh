#!/usr/bin/env bash
# Checks how closely bench/large_texts.sh sees the end of a step. It converts
# the 1 MB novel (Ctrl+P), the 20 MB one-line HTML (Ctrl+H) and, unless
# --quick, the 100 MB text (Ctrl+P), each --runs times, with strace watching
# the program's main thread's poll() calls; Qt's event loop waits in poll(), so the first
# poll after the key that sleeps 20 ms or more (or is still asleep when strace
# leaves) marks the moment the program went idle. Both ends are printed with
# their difference.
#
#   bash bench/check_idle.sh [--runs N] [--quick] [program]
set -uo pipefail

# shellcheck source=bench/large_texts.sh
source "$(dirname "${BASH_SOURCE[0]}")/large_texts.sh"

# A zombie still answers kill -0, so the state is read instead.
tracer_running() {
    local line
    read -r line 2>/dev/null <"/proc/$1/stat" || return 1
    line=${line##*) }
    [[ ${line:0:1} != Z ]]
}

stop_tracer() {
    kill "$1" 2>/dev/null
    wait_for 5 eval "! tracer_running $1" || kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

# strace starts the program and stops it only at poll() (seccomp), so that the
# rest of its work runs at full speed; one trace file per thread.
check_step() {
    local text=$1 keys=$2 trace=$OUT/trace
    rm -f "$trace".*
    start_app wendrix strace -f --seccomp-bpf -ttt -T -e trace=poll,ppoll -ff -o "$trace" \
        "$PROGRAM" "$text"
    local tracer=$APP_PID child=
    # The children file has no line end, so read reports its end even when it
    # read. The child counts once it runs the program, not strace's fork.
    traced_child() {
        read -r child _ 2>/dev/null <"/proc/$tracer/task/$tracer/children"
        [[ -n $child && $(readlink "/proc/$child/exe" 2>/dev/null) == "$PROGRAM" ]]
    }
    if ! wait_for 10 traced_child; then
        say "strace did not start the program"
        stop_app
        stop_tracer "$tracer"
        return
    fi
    APP_PID=$child
    if ! wait_painted_idle "$T_START" main_window_shown; then
        say "$(basename "$text"): the start failed: $FAILURE"
        stop_app
        stop_tracer "$tracer"
        return
    fi
    focus "$MAIN_WINDOW" && settle
    press_timed "$keys"
    local found=0
    if wait_painted_idle "$T_KEY" true; then
        found=1
    else
        say "$(basename "$text") $keys: $FAILURE"
    fi
    local detected=$((T_KEY + STEP_US))
    sleep 0.3
    stop_app
    stop_tracer "$tracer"
    ((found)) || return
    local traced
    traced=$(awk -v key="$T_KEY" '
        $1 * 1e6 > key && (/<unfinished|<detached/ || ($NF ~ /^<[0-9.]+>$/ && substr($NF, 2) + 0 >= 0.02)) {
            printf "%.0f", $1 * 1e6; exit
        }' "$trace.$child")
    if [[ -z $traced ]]; then
        say "$(basename "$text") $keys: strace saw no idle wait"
    else
        printf '%s %s: detector %d ms, strace %d ms, detector - strace = %+d ms\n' \
            "$(basename "$text")" "$keys" $((STEP_US / 1000)) $(((traced - T_KEY) / 1000)) \
            $(((detected - traced) / 1000))
    fi
}

check_main() {
    parse_arguments "$@"
    command -v strace >/dev/null || die "strace is not installed"
    install_missing
    find_programs
    OUT=$(mktemp -d "${TMPDIR:-/tmp}/wendrix-check-idle.XXXXXX")
    : >"$OUT/runs.tsv"
    : >"$OUT/notes.tsv"
    QUICK_TEXTS=$QUICK
    QUICK=1
    make_texts
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/wendrix-large-texts.XXXXXX")
    mkdir -p "$WORK/home/.config" && mkdir -m 700 "$WORK/runtime"
    trap 'cleanup; rm -rf "$OUT"' EXIT
    trap 'exit 130' INT TERM HUP
    start_x_server
    local run
    for ((run = 1; run <= RUNS; run++)); do
        check_step "$TEXT_NOVEL" ctrl+p
        check_step "$TEXT_HTML" ctrl+h
        ((QUICK_TEXTS)) || check_step "$TEXT_100" ctrl+p
    done
}

check_main "$@"

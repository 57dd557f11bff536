#!/usr/bin/env bash
# How the real program copes with large texts, measured the way a person meets
# it: started under its own X server, driven with xdotool, timed from a key
# press (or the start) until the window has painted the result and gone idle.
#
#   bash bench/large_texts.sh [--runs N] [--quick] [--answers-only] [--step-limit S]
#                             [--out DIR] [--codec-bench PATH] [program]
#
# Without a program it builds and uses the Release build in build-rel/. It makes
# its texts once (deterministic, cached in $WENDRIX_BENCH_CACHE or
# ~/.cache/wendrix-large-texts), runs each measurement N times, and prints a
# table of medians beside the targets; per-run figures, screenshots and logs go
# to the output folder. --quick leaves out the 500 MB text and the line breaks;
# --answers-only runs only the answering rows (below).
#
# What is timed: the start with the 100 MB text as argument, Ctrl+P on it, and
# Ctrl+S of the result from the Enter that closes the save dialog until the
# file is there (the program writes it under another name and renames it);
# FeatherPad opening the same text in the same runs; the 20 MB one-line HTML
# and the 1 MB novel opened through Ctrl+O in a running program, converted, and
# (the HTML) Ctrl+End. Peak memory is VmHWM. The 10 MB of line breaks and the
# 500 MB text start under an address-space limit of the empty program's VmPeak
# plus four times the text; a crash, an error box or a timeout is that row's
# result, and one run without the limit then shows what the text needs.
#
# "Painted and idle": from the moment of the start or of the key, the CPU time
# of every thread of the program and of the X server is sampled every 10 ms
# (/proc/PID/task/TID/schedstat, in nanoseconds), together with the time they
# were ready to run but waited for a CPU that other work held. A sample in which
# they ran or waited to run for at least a quarter of the elapsed time is busy;
# once 200 ms pass without a busy sample, with less than a tenth of that time
# run or waited, and the window is on screen, the step ended at the end of the
# last busy sample. Painting happens inside the program and the X server, so it
# falls in that span; a screenshot taken after each step checks that the pane
# shows text. A caret blink (2-3 ms every half second) or a timer's blip, under
# three busy samples after a quiet spell, does not extend a step.
# bench/check_idle.sh compares this with the moment strace sees the program's
# event loop fall asleep.
#
# Answering: the 100 MB and the 500 MB text as argument, then Ctrl+P,
# Ctrl+Shift+P (the Aozora clean-up, where the program has it) and Ctrl+S, each
# timed as above, the start also until the window is first on screen. All the
# while bench/window_answers asks the window whether its program is there (the
# question desktops ask to tell a hung program, answered by the event loop), and
# each step reports the longest stretch without an answer: the longest time the
# window could not have repainted or served the clipboard.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly ROOT
# The shared sample texts lie beside the repository (or beside the folder of
# work trees); WENDRIX_FIXTURES names another place.
FIXTURES=${WENDRIX_FIXTURES:-}
if [[ -z $FIXTURES ]]; then
    for FIXTURES in "$ROOT/../shared/fixtures" "$ROOT/../../shared/fixtures"; do
        [[ -d $FIXTURES ]] && break
    done
fi
readonly FIXTURE=$FIXTURES/aozora-sample.txt
readonly FIXTURE_HTML=$FIXTURES/aozora-sample.html
CACHE=${WENDRIX_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/wendrix-large-texts}

RUNS=3
QUICK=0
ANSWERS_ONLY=0
STEP_LIMIT=180
OUT=
PROGRAM=
CODEC_BENCH=

readonly SAMPLE_SECONDS=0.01 SAMPLE_US=10000
readonly QUIET_US=200000
readonly BUSY_QUARTERS=1 # busy: at least 1/4 of the elapsed time on a CPU

usage() {
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    exit "${1:-0}"
}

parse_arguments() {
    while (($#)); do
        case $1 in
        --runs) RUNS=$2; shift 2 ;;
        --quick) QUICK=1; shift ;;
        --answers-only) ANSWERS_ONLY=1; shift ;;
        --step-limit) STEP_LIMIT=$2; shift 2 ;;
        --out) OUT=$2; shift 2 ;;
        --codec-bench) CODEC_BENCH=$2; shift 2 ;;
        -h | --help) usage 0 ;;
        -*) echo "unknown option $1" >&2; usage 2 ;;
        *) PROGRAM=$1; shift ;;
        esac
    done
    [[ $RUNS =~ ^[1-9][0-9]*$ ]] || { echo "--runs needs a positive number" >&2; exit 2; }
    [[ $STEP_LIMIT =~ ^[1-9][0-9]*$ ]] || { echo "--step-limit needs seconds" >&2; exit 2; }
}

say() { printf '[large_texts] %s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

# ---------------------------------------------------------------- tools

install_missing() {
    local -A package_of=([Xvfb]=xvfb [xdpyinfo]=x11-utils [xdotool]=xdotool [import]=imagemagick
        [featherpad]=featherpad [prlimit]=util-linux [awk]=mawk)
    local tool missing=()
    for tool in "${!package_of[@]}"; do
        command -v "$tool" >/dev/null || missing+=("${package_of[$tool]}")
    done
    ((${#missing[@]})) || return 0
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    say "installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" </dev/null || die "could not install ${missing[*]}"
}

# The Release build of this tree in build-rel/, configured with the window
# when it is missing or was configured without it.
build_release() {
    local build=$ROOT/build-rel
    if [[ ! -f $build/build.ninja ]] || ! grep -q '^WENDRIX_GUI:BOOL=ON' "$build/CMakeCache.txt"; then
        local launcher=()
        command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        bash "$ROOT/scripts/install-deps.sh" || die "scripts/install-deps.sh failed"
        cmake -S "$ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDRIX_GUI=ON -DWENDRIX_TESTS=OFF \
            "${launcher[@]}" >&2 || die "configuring $build failed"
    fi
    cmake --build "$build" --target "$@" -j2 >&2 || die "building $* in $build failed"
}

first_file() {
    local file
    for file; do
        [[ -x $file && -f $file ]] && { printf '%s\n' "$file"; return 0; }
    done
    return 1
}

find_programs() {
    local build=$ROOT/build-rel
    if [[ -z $PROGRAM ]]; then
        build_release wendrix cp932_bench window_answers
        PROGRAM=$(first_file "$build/bin/wendrix" "$build/shell/wendrix") ||
            die "no wendrix in $build"
    fi
    [[ -x $PROGRAM ]] || die "$PROGRAM is not an executable file"
    PROGRAM=$(realpath "$PROGRAM")
    if [[ -z $CODEC_BENCH ]]; then
        local beside
        beside=$(dirname "$PROGRAM")/..
        CODEC_BENCH=$(first_file "$beside/bench/cp932_bench" "$beside/bin/cp932_bench" \
            "$build/bench/cp932_bench" "$build/bin/cp932_bench") || {
            build_release cp932_bench
            CODEC_BENCH=$(first_file "$build/bench/cp932_bench" "$build/bin/cp932_bench") ||
                die "no cp932_bench in $build"
        }
    fi
    ANSWERS_PROGRAM=$(first_file "$(dirname "$CODEC_BENCH")/window_answers" \
        "$build/bench/window_answers" "$build/bin/window_answers") || {
        build_release window_answers
        ANSWERS_PROGRAM=$(first_file "$build/bench/window_answers" "$build/bin/window_answers") ||
            die "no window_answers in $build"
    }
}

# ---------------------------------------------------------------- texts

# Lines of the Aozora Bunko sample, picked in a fixed pseudo-random order
# (Park-Miller, exact in awk's doubles) and joined by CR LF up to `size`
# bytes. A last line with a reading gives every 《 a 》 after it, so that the
# conversion never stops at an unclosed mark.
# shellcheck disable=SC2016 # awk's own $0
readonly AOZORA_AWK='
{ sub(/\r$/, ""); pool[n++] = $0 }
END {
    state = seed; written = 0
    while (written < size) {
        state = (state * 48271) % 2147483647
        line = pool[state % n]
        printf "%s\r\n", line
        written += length(line) + 2
    }
    printf "\217\111\201\163\202\250\202\355\202\350\201\164\r\n"
}'

make_text() {
    local file=$1
    shift
    [[ -s $file ]] && return 0
    say "making $(basename "$file")"
    "$@" >"$file.part" || die "could not make $file"
    mv "$file.part" "$file"
}

aozora_text() { LC_ALL=C awk -v seed="$1" -v size="$2" "$AOZORA_AWK" "$FIXTURE"; }

# yes ends on SIGPIPE when head has enough; that is not a failure here.
line_breaks() { (set +o pipefail; yes $'\r' | head -c "$1"); }

# The sample's XHTML with its line breaks taken out, repeated up to `size`
# bytes: one line, ending in "</html>".
one_line_html() {
    local size=$1 one
    one=$(tr -d '\r\n' <"$FIXTURE_HTML")
    local count=$((size / ${#one} + 1)) i
    for ((i = 0; i < count; i++)); do printf '%s' "$one"; done
}

make_texts() {
    [[ -f $FIXTURE && -f $FIXTURE_HTML ]] || die "the Aozora samples are missing (WENDRIX_FIXTURES)"
    mkdir -p "$CACHE" || die "cannot make $CACHE"
    # The names carry the generator's version; change it when a text changes.
    TEXT_100=$CACHE/aozora-100mb.v1.txt
    TEXT_500=$CACHE/aozora-500mb.v1.txt
    TEXT_NOVEL=$CACHE/novel-1mb.v1.txt
    TEXT_BREAKS=$CACHE/line-breaks-10mb.v1.txt
    TEXT_HTML=$CACHE/one-line-20mb.v1.html
    make_text "$TEXT_100" aozora_text 932 100000000
    make_text "$TEXT_NOVEL" aozora_text 1 1000000
    make_text "$TEXT_HTML" one_line_html 20000000
    if ((!QUICK)); then
        make_text "$TEXT_BREAKS" line_breaks 10000000
        make_text "$TEXT_500" aozora_text 500 500000000
    fi
}

# ---------------------------------------------------------------- X server

XVFB_PID=
APP_PID=
PROBE_PID=
ANSWERS=
ANSWERS_PROGRAM=
MAIN_WINDOW=
DIALOG=
FAILURE=
WORK=

cleanup() {
    set +e
    stop_probe
    stop_app
    [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    [[ -n $WORK ]] && rm -rf "$WORK"
}

start_x_server() {
    local number tries
    for number in $(seq 150 199); do
        [[ -e /tmp/.X$number-lock || -e /tmp/.X11-unix/X$number ]] && continue
        Xvfb ":$number" -nolisten tcp -noreset -screen 0 1280x1024x24 \
            </dev/null >"$OUT/xvfb.log" 2>&1 &
        XVFB_PID=$!
        for ((tries = 0; tries < 100; tries++)); do
            kill -0 "$XVFB_PID" 2>/dev/null || break
            if [[ $(tr -d ' \n' 2>/dev/null <"/tmp/.X$number-lock") == "$XVFB_PID" ]] &&
                xdpyinfo -display ":$number" >/dev/null 2>&1; then
                export DISPLAY=:$number
                xdotool mousemove 2 2
                return 0
            fi
            sleep 0.1
        done
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=
    done
    die "no X server could be started on displays :150 to :199"
}

# ---------------------------------------------------------------- timing

# Sleeps without starting a process: a read that nothing ever answers.
exec {NEVER_FD}<> <(:)
nap() { read -r -t "$1" -u "$NEVER_FD" _; }

now_us() { NOW=${EPOCHREALTIME/./}; }

# CPU_NS: nanoseconds that every thread of the program and the X server spent
# on a CPU so far; DEMAND_NS adds the time they were ready to run but waited
# for a CPU, so that a machine busy with other work does not make them look
# idle.
read_cpu() {
    local run=0 waited=0 file on_cpu on_queue rest pid
    for pid in "$APP_PID" "$XVFB_PID"; do
        for file in /proc/"$pid"/task/*/schedstat; do
            read -r on_cpu on_queue rest 2>/dev/null <"$file" && ((run += on_cpu, waited += on_queue))
        done
    done
    CPU_NS=$run
    DEMAND_NS=$((run + waited))
}

# Without starting a process, so that it can be asked every few milliseconds.
app_running() {
    local line
    read -r line 2>/dev/null <"/proc/$APP_PID/stat" || return 1
    line=${line##*) }
    [[ ${line:0:1} != Z ]]
}

visible_windows() { xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null; }

# MAIN_WINDOW: the program's first window on screen.
main_window_shown() {
    MAIN_WINDOW=$(visible_windows | head -n 1)
    [[ -n $MAIN_WINDOW ]]
}

# Waits until the step that began at $1 (microseconds) has ended: the program
# painted and went idle, and `ready` (a command) holds. Sets STEP_US to the
# step's length and STEP_CPU_US to the CPU time the program and the X server
# spent in it (the part that competing work on the machine does not stretch).
# Returns 0, or 1 with FAILURE set: timeout, the program ended,
# or no activity at all after the key (unless $3 is "may-be-idle").
wait_painted_idle() {
    local began=$1 ready=${2:-true} may_be_idle=${3:-}
    local previous_cpu previous_demand previous_us last_busy=$1 busy_seen=0 quiet_demand=0 deadline
    local spent=0 spent_at_busy=0 busy_run=0
    deadline=$((began + STEP_LIMIT * 1000000))
    read_cpu
    now_us
    previous_cpu=$CPU_NS previous_demand=$DEMAND_NS previous_us=$NOW
    while :; do
        nap "$SAMPLE_SECONDS"
        read_cpu
        now_us
        local used=$((CPU_NS - previous_cpu)) wanted=$((DEMAND_NS - previous_demand))
        local elapsed=$((NOW - previous_us))
        # A thread that ended took its time along.
        ((used < 0)) && used=0
        ((wanted < 0)) && wanted=0
        ((spent += used))
        local busy=0
        ((wanted * 4 >= BUSY_QUARTERS * elapsed * 1000)) && busy=1
        # Once the step's work has shown, a blip after a quiet spell (a caret
        # blink, a timer, either stretched by waiting for a CPU) is not more of
        # the step: it counts only when three samples in a row are busy.
        ((busy)) && ((busy_run += 1)) || busy_run=0
        if ((busy && (!busy_seen || busy_run >= 3 || NOW - last_busy <= 3 * SAMPLE_US))); then
            last_busy=$NOW busy_seen=1 quiet_demand=0 spent_at_busy=$spent
        else
            ((quiet_demand += wanted))
        fi
        [[ -n ${SAMPLE_LOG-} ]] && printf '%s %s %s %s\n' $((NOW - began)) "$used" "$wanted" "$elapsed" >>"$SAMPLE_LOG"
        previous_cpu=$CPU_NS previous_demand=$DEMAND_NS previous_us=$NOW
        if ((NOW - last_busy >= QUIET_US && quiet_demand * 10 < (NOW - last_busy) * 1000)); then
            if ! app_running; then
                FAILURE="the program ended"
                STEP_US=$((last_busy - began))
                return 1
            fi
            if ((busy_seen)) || [[ $may_be_idle == may-be-idle ]] && $ready; then
                STEP_US=$((last_busy - began))
                STEP_CPU_US=$((spent_at_busy / 1000))
                return 0
            fi
            if ((!busy_seen && NOW - began >= 2000000)); then
                FAILURE="no response"
                return 1
            fi
        fi
        if ((NOW >= deadline)); then
            app_running || FAILURE="the program ended"
            app_running && FAILURE="timeout >${STEP_LIMIT} s"
            return 1
        fi
    done
}

# ---------------------------------------------------------------- the program

# Starts a command under the X server with a fresh configuration; T_START is
# the moment just before it.
start_app() {
    local name=$1
    shift
    now_us
    T_START=$NOW
    (cd "$WORK" && exec env QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8 \
        HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/runtime" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus" "$@") \
        </dev/null >>"$OUT/$name.log" 2>&1 &
    APP_PID=$!
}

stop_app() {
    [[ -n $APP_PID ]] || return 0
    kill "$APP_PID" 2>/dev/null
    local i
    for ((i = 0; i < 50; i++)); do
        app_running || break
        sleep 0.1
    done
    kill -KILL "$APP_PID" 2>/dev/null
    wait "$APP_PID" 2>/dev/null
    APP_PID=
}

# How the program ended, once it has: "aborted (SIGABRT)", "exited with 1".
end_of_app() {
    local status=0
    wait "$APP_PID" 2>/dev/null || status=$?
    APP_PID=
    if ((status > 128)); then
        printf 'aborted (SIG%s)' "$(kill -l $((status - 128)) 2>/dev/null || echo $((status - 128)))"
    else
        printf 'exited with %s' "$status"
    fi
}

proc_status_kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$APP_PID/status" 2>/dev/null; }

# Lets whatever the last action set off (a repaint on focus) die down.
settle() {
    now_us
    wait_painted_idle "$NOW" true may-be-idle
}

focus() {
    timeout 20 xdotool windowfocus --sync "$1" >/dev/null 2>&1 || return 1
    xdotool mousemove 2 2
}

# Keys as a person presses them; the step is timed from just before xdotool
# starts, so xdotool's own start (a few ms) counts against the program.
press_timed() {
    now_us
    T_KEY=$NOW
    xdotool key --delay 0 "$@"
}

extra_window() { [[ $(visible_windows | grep -cvx "$MAIN_WINDOW") -gt 0 ]]; }
no_extra_window() { ! extra_window; }

wait_for() {
    local limit=$1 i
    shift
    for ((i = 0; i < limit * 20; i++)); do
        "$@" && return 0
        nap 0.05
    done
    return 1
}

# DIALOG: a visible window of the program other than the main one.
dialog_shown() {
    DIALOG=$(visible_windows | grep -vx "$MAIN_WINDOW" | head -n 1)
    [[ -n $DIALOG ]]
}

# Opens the file dialog with the keys, types the path and presses Enter.
# T_KEY is the moment before Enter.
through_dialog() {
    local keys=$1 path=$2
    focus "$MAIN_WINDOW" || { FAILURE="window took no focus"; return 1; }
    xdotool key --delay 20 "$keys"
    wait_for 20 dialog_shown || { FAILURE="no dialog after $keys"; return 1; }
    focus "$DIALOG" || { FAILURE="dialog took no focus"; return 1; }
    xdotool key --delay 20 ctrl+a
    xdotool type --delay 5 "$path"
    press_timed Return
}

# Screenshot of one pane; 0 when it shows text (more than a few colours).
PANE_SOURCE="363x400+20+80"
PANE_RESULT="363x400+407+80"
pane_shows_text() {
    local geometry=$1 shot=$2 colours
    import -window "$MAIN_WINDOW" "$OUT/$shot.png" 2>/dev/null || return 1
    colours=$(convert "$OUT/$shot.png" -crop "$geometry" +repage -format %k info: 2>/dev/null)
    [[ ${colours:-0} -ge 8 ]]
}

# Whether two screenshots of the window differ in more than 500 pixels.
window_changed() {
    local differing
    differing=$(compare -metric AE "$1" "$2" null: 2>&1 >/dev/null)
    # A large count may come as 1.2e+06.
    [[ $differing =~ ^[0-9.e+]+$ ]] && awk -v d="$differing" 'BEGIN { exit !(d + 0 > 500) }'
}

# ---------------------------------------------------------------- results

# One line per run and figure: row, run, value (µs, kB or a failure text).
record() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$OUT/runs.tsv"; }
# A step's wall time and, beside it, its CPU time.
record_step() {
    record "$1" "$2" "$STEP_US"
    record "$1cpu" "$2" "$STEP_CPU_US"
}
note() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$OUT/notes.tsv"; say "$1 run $2: $3"; }

ms() { awk -v us="$1" 'BEGIN { printf "%.0f ms", us / 1000 }'; }

# ---------------------------------------------------------------- scenarios

# Start with the 100 MB text, Ctrl+P, peak memory, Ctrl+S.
run_large_text() {
    local run=$1 size
    size=$(stat -c %s "$TEXT_100")
    start_app wendrix "$PROGRAM" "$TEXT_100"
    if ! wait_painted_idle "$T_START" main_window_shown; then
        record start100 "$run" "$FAILURE"
        stop_app
        return
    fi
    record_step start100 "$run"
    pane_shows_text "$PANE_SOURCE" "start100-run$run" || note start100 "$run" "source pane shows no text"
    extra_window && note start100 "$run" "a message box is open"

    focus "$MAIN_WINDOW" && settle
    press_timed ctrl+p
    if ! wait_painted_idle "$T_KEY" true; then
        record convert100 "$run" "$FAILURE"
        stop_app
        return
    fi
    record_step convert100 "$run"
    pane_shows_text "$PANE_RESULT" "convert100-run$run" || note convert100 "$run" "result pane shows no text"
    extra_window && note convert100 "$run" "a message box is open"
    record memory100 "$run" "$(proc_status_kb VmHWM)"
    record size100 "$run" "$size"

    local saved=$WORK/saved-$run.txt
    rm -f "$saved"
    if through_dialog ctrl+s "$saved"; then
        local deadline=$((T_KEY + STEP_LIMIT * 1000000))
        while [[ ! -e $saved ]] && app_running; do
            now_us
            ((NOW < deadline)) || break
            nap 0.002
        done
        now_us
        if [[ -e $saved ]]; then
            record save100 "$run" "$((NOW - T_KEY))"
            note save100 "$run" "wrote $(stat -c %s "$saved") bytes"
            settle && record memorysaved100 "$run" "$(proc_status_kb VmHWM)"
        elif app_running; then
            record save100 "$run" "timeout >${STEP_LIMIT} s"
        else
            record save100 "$run" "$(end_of_app)"
        fi
    else
        record save100 "$run" "$FAILURE"
    fi
    rm -f "$saved"
    stop_app
}

run_featherpad() {
    local run=$1
    start_app featherpad featherpad --standalone "$TEXT_100"
    if wait_painted_idle "$T_START" main_window_shown; then
        record_step featherpad100 "$run"
        import -window "$MAIN_WINDOW" "$OUT/featherpad-run$run.png" 2>/dev/null
        record featherpadmemory100 "$run" "$(proc_status_kb VmHWM)"
    else
        record featherpad100 "$run" "$FAILURE"
    fi
    stop_app
}

# The program started with no text: its own start, and the address space it
# reserves before any text comes in (the base of the memory bound).
run_empty_start() {
    local run=$1
    start_app wendrix "$PROGRAM"
    if wait_painted_idle "$T_START" main_window_shown; then
        record_step startempty "$run"
        record vmpeakempty "$run" "$(proc_status_kb VmPeak)"
    else
        record startempty "$run" "$FAILURE"
    fi
    stop_app
}

# Opens a text through the Open dialog in a running program, converts it with
# the given keys and then, when asked, presses Ctrl+End in the source pane.
run_open_convert() {
    local row=$1 run=$2 text=$3 keys=$4 scroll=$5
    start_app wendrix "$PROGRAM"
    if ! wait_painted_idle "$T_START" main_window_shown; then
        record "${row}open" "$run" "$FAILURE"
        stop_app
        return
    fi
    if ! through_dialog ctrl+o "$text" || ! wait_painted_idle "$T_KEY" no_extra_window; then
        record "${row}open" "$run" "$FAILURE"
        stop_app
        return
    fi
    record_step "${row}open" "$run"
    pane_shows_text "$PANE_SOURCE" "${row}open-run$run" || note "${row}open" "$run" "source pane shows no text"

    focus "$MAIN_WINDOW" && settle
    press_timed "$keys"
    if ! wait_painted_idle "$T_KEY" no_extra_window; then
        extra_window && FAILURE="a message box is open"
        record "${row}convert" "$run" "$FAILURE"
        stop_app
        return
    fi
    record_step "${row}convert" "$run"
    pane_shows_text "$PANE_RESULT" "${row}convert-run$run" || note "${row}convert" "$run" "result pane shows no text"

    if [[ $scroll == scroll ]]; then
        # The end can come into view within one sample, so that the step shows
        # no work at all; it counts when the window then looks different from
        # after the conversion, by more pixels than a blinking caret has.
        FAILURE=
        press_timed ctrl+End
        if wait_painted_idle "$T_KEY" true may-be-idle &&
            import -window "$MAIN_WINDOW" "$OUT/${row}scroll-run$run.png" 2>/dev/null &&
            window_changed "$OUT/${row}convert-run$run.png" "$OUT/${row}scroll-run$run.png"; then
            record_step "${row}scroll" "$run"
        else
            record "${row}scroll" "$run" "${FAILURE:-the window did not change}"
        fi
    fi
    stop_app
}

# Starts with the text under an address-space limit of the empty program's
# peak plus four times the text's size; a refusal, an error box or an abort is
# a result, as is a load that needs more. `limit` overrides the bound.
run_bounded_start() {
    local row=$1 run=$2 text=$3 limit_kb=${4:-}
    local size
    size=$(stat -c %s "$text")
    [[ -n $limit_kb ]] || limit_kb=$((BASE_VMPEAK_KB + 4 * size / 1024))
    record "${row}limit" "$run" "$limit_kb"
    record "${row}size" "$run" "$size"
    start_app wendrix prlimit --as=$((limit_kb * 1024)) -- "$PROGRAM" "$text"
    if ! wait_painted_idle "$T_START" main_window_shown; then
        if [[ $FAILURE == "the program ended" ]]; then
            FAILURE="$(end_of_app) after $(ms "$STEP_US")"
        fi
        record "$row" "$run" "$FAILURE"
        stop_app
        return
    fi
    local memory
    memory=$(proc_status_kb VmHWM)
    if extra_window; then
        import -window root "$OUT/$row-run$run.png" 2>/dev/null
        record "$row" "$run" "error box after $(ms "$STEP_US")"
    else
        record_step "$row" "$run"
    fi
    record "${row}memory" "$run" "$memory"
    stop_app
}

# ---------------------------------------------------------------- answering

# Starts bench/window_answers on the main window; the moments of its answers
# go to $ANSWERS.
start_probe() {
    ANSWERS=$WORK/answers-$1
    "$ANSWERS_PROGRAM" "$MAIN_WINDOW" >"$ANSWERS" 2>>"$OUT/window_answers.log" &
    PROBE_PID=$!
}

stop_probe() {
    [[ -n $PROBE_PID ]] || return 0
    kill "$PROBE_PID" 2>/dev/null
    wait "$PROBE_PID" 2>/dev/null
    PROBE_PID=
}

# The longest stretch from $1 to $2 (µs) in which the window gave no answer.
longest_silence() {
    awk -v from="$1" -v to="$2" '
        BEGIN { last = from; worst = 0 }
        $1 < from { next }
        $1 > to { exit }
        { if ($1 - last > worst) worst = $1 - last; last = $1 }
        END { if (to - last > worst) worst = to - last; printf "%d", worst }' "$ANSWERS"
}

# A key step in the answering run: timed until painted and idle with no other
# window open, and the longest silence within it.
answering_step() {
    local row=$1 run=$2 keys=$3
    focus "$MAIN_WINDOW" && settle
    press_timed "$keys"
    if wait_painted_idle "$T_KEY" no_extra_window; then
        record_step "$row" "$run"
        record "${row}silence" "$run" "$(longest_silence "$T_KEY" $((T_KEY + STEP_US)))"
    else
        extra_window && FAILURE="a message box is open"
        record "$row" "$run" "$FAILURE"
        return 1
    fi
}

# The text as argument: until the window shows, until it has loaded the text;
# then Ctrl+P, Ctrl+Shift+P and Ctrl+S, with the window asked all the while.
run_answering() {
    local label=$1 run=$2 text=$3
    start_app wendrix "$PROGRAM" "$text"
    local deadline=$((T_START + STEP_LIMIT * 1000000))
    until main_window_shown; do
        now_us
        if ((NOW > deadline)) || ! app_running; then
            record "${label}visible" "$run" "no window"
            stop_app
            return
        fi
        nap 0.005
    done
    now_us
    local visible=$NOW
    record "${label}visible" "$run" $((visible - T_START))
    start_probe "$label-$run"
    # A program that loads before it shows its window has done all its work
    # by now: the load then ends with the window.
    if ! wait_painted_idle "$T_START" no_extra_window may-be-idle; then
        extra_window && FAILURE="a message box is open"
        record "${label}load" "$run" "$FAILURE"
        stop_probe
        stop_app
        return
    fi
    ((STEP_US >= visible - T_START)) || STEP_US=$((visible - T_START))
    record_step "${label}load" "$run"
    record "${label}loadsilence" "$run" "$(longest_silence "$visible" $((T_START + STEP_US)))"
    pane_shows_text "$PANE_SOURCE" "${label}load-run$run" || note "${label}load" "$run" "source pane shows no text"

    answering_step "${label}ruby" "$run" ctrl+p &&
        { pane_shows_text "$PANE_RESULT" "${label}ruby-run$run" ||
            note "${label}ruby" "$run" "result pane shows no text"; }
    # A program without the clean-up does nothing on these keys.
    answering_step "${label}cleanup" "$run" ctrl+shift+p ||
        [[ $FAILURE != "no response" ]] || note "${label}cleanup" "$run" "nothing happened on Ctrl+Shift+P"

    local saved=$WORK/saved-$run.txt
    rm -f "$saved"
    if through_dialog ctrl+s "$saved"; then
        deadline=$((T_KEY + STEP_LIMIT * 1000000))
        while { [[ ! -e $saved ]] || extra_window; } && app_running; do
            now_us
            ((NOW < deadline)) || break
            nap 0.005
        done
        now_us
        if [[ -e $saved ]] && ! extra_window; then
            record "${label}save" "$run" "$((NOW - T_KEY))"
            record "${label}savesilence" "$run" "$(longest_silence "$T_KEY" "$NOW")"
        elif app_running; then
            record "${label}save" "$run" "timeout >${STEP_LIMIT} s"
        else
            record "${label}save" "$run" "$(end_of_app)"
        fi
    else
        record "${label}save" "$run" "$FAILURE"
    fi
    rm -f "$saved"
    stop_probe
    stop_app
}

run_codec() {
    say "cp932_bench on the 100 MB text"
    "$CODEC_BENCH" --text="$TEXT_100" --benchmark_format=csv >"$OUT/codec.csv" 2>"$OUT/codec.log" ||
        say "cp932_bench failed (see $OUT/codec.log)"
}

# ---------------------------------------------------------------- the table

# Median of the row's numbers, or the failure text when no run gave one;
# "(k of N failed)" when some did.
median_of() {
    local row=$1
    awk -F '\t' -v row="$row" '
        $1 == row { if ($3 ~ /^[0-9]+$/) v[n++] = $3 + 0; else { failed++; why = $3 } }
        END {
            if (n == 0) { print (failed ? why : "not run"); exit }
            for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
            m = n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2
            printf "%.0f", m
            if (failed) printf " (%d of %d failed: %s)", failed, failed + n, why
        }' "$OUT/runs.tsv"
}

is_number() { [[ $1 =~ ^[0-9]+$ ]]; }

seconds() {
    local value=$1
    if is_number "${value%% *}"; then
        awk -v us="${value%% *}" 'BEGIN { printf "%.2f s", us / 1e6 }'
        [[ $value == *" "* ]] && printf ' %s' "${value#* }"
    else
        printf '%s' "$value"
    fi
}

codec_rate() {
    awk -F ',' -v name="\"$1/" 'index($1, name) == 1 { printf "%.0f", $6 / 1e6 }' "$OUT/codec.csv" 2>/dev/null
}

# "12.34 s (CPU 10.20 s)" for a timed row, or its failure.
timed() {
    local wall cpu
    wall=$(median_of "$1")
    cpu=$(median_of "$1cpu")
    seconds "$wall"
    is_number "${wall%% *}" && is_number "${cpu%% *}" &&
        awk -v us="${cpu%% *}" 'BEGIN { printf " (CPU %.2f s)", us / 1e6 }'
}

# ok when the row's median is a number of µs within the bound in seconds.
verdict_within() {
    local value
    value=$(median_of "$1")
    is_number "$value" && awk -v v="$value" -v l="$2" 'BEGIN { exit !(v <= l * 1e6) }' &&
        echo ok || echo FAIL
}

# "2361 MB = 24.8x the file" from a row of kB and a row of bytes.
memory_cell() {
    local kb bytes
    kb=$(median_of "$1")
    bytes=$(median_of "$2")
    if is_number "$kb" && is_number "$bytes"; then
        awk -v kb="$kb" -v b="$bytes" 'BEGIN { printf "%.0f MB = %.1fx the file", kb / 1024, kb * 1024 / b }'
    elif [[ $kb == "not run" ]]; then
        printf 'not measured'
    else
        printf '%s' "$kb"
    fi
}

row() { printf '| %s | %s | %s | %s |\n' "$@"; }

print_answering_table() {
    printf '\n| %s text as argument (median of %s runs) | until done | longest time without an answer |\n|---|---|---|\n' "$1" "$RUNS"
    local label=$1 step name
    for step in visible load ruby cleanup save; do
        case $step in
        visible) name="start until the window is on screen" ;;
        load) name="start until the text is loaded" ;;
        ruby) name="Ctrl+P (Aozora_ToPlainText)" ;;
        cleanup) name="Ctrl+Shift+P (Aozora clean-up)" ;;
        save) name="Ctrl+S after the dialog closes, until the file is there" ;;
        esac
        local silence=-
        [[ $step == visible ]] || silence=$(seconds "$(median_of "${label}${step}silence")")
        printf '| %s | %s | %s |\n' "$name" "$(seconds "$(median_of "${label}${step}")")" "$silence"
    done
}

print_table() {
    printf '\n| measure (median of %s runs; wall time, CPU time of program + X server) | result | target | verdict |\n' "$RUNS"
    printf '|---|---|---|---|\n'

    local start feather verdict=FAIL detail
    start=$(median_of start100)
    feather=$(median_of featherpad100)
    detail="$(timed start100); FeatherPad $(timed featherpad100)"
    if is_number "$start" && is_number "$feather"; then
        detail+=$(awk -v a="$start" -v b="$feather" 'BEGIN { printf ": %.1fx as fast", b / a }')
        [[ $(verdict_within start100 1.5) == ok ]] &&
            awk -v a="$start" -v b="$feather" 'BEGIN { exit !(b >= 4 * a) }' && verdict=ok
    fi
    row "100 MB start until painted and idle" "$detail" "<=1.5 s and >=4x faster than FeatherPad" "$verdict"
    row "Ctrl+P on it until painted" "$(timed convert100)" "<=1.5 s" "$(verdict_within convert100 1.5)"
    row "Ctrl+S of the result after the dialog closes" "$(seconds "$(median_of save100)")" "<=0.5 s" \
        "$(verdict_within save100 0.5)"

    local memory size
    memory=$(median_of memory100)
    size=$(median_of size100)
    verdict=FAIL
    is_number "$memory" && is_number "$size" &&
        awk -v kb="$memory" -v b="$size" 'BEGIN { exit !(kb * 1024 <= 4 * b) }' && verdict=ok
    row "peak memory (VmHWM), both panes full" "$(memory_cell memory100 size100)" "<=4x file size" "$verdict"

    if ((!QUICK)); then
        local name label limit
        for name in breaks big; do
            [[ $name == breaks ]] && label="10 MB of line breaks" || label="500 MB text"
            limit=$(median_of "${name}limit")
            detail="$(timed "$name"), peak $(memory_cell "${name}memory" "${name}size")"
            detail+=$(awk -v kb="$limit" 'BEGIN { printf "; address space limited to %.0f MB", kb / 1024 }')
            verdict=FAIL
            is_number "$(median_of "$name")" && verdict=ok
            row "$label as argument, within the bound" "$detail" \
                "loads in seconds within the memory bound, never aborts" "$verdict"
            if grep -q "^${name}free	" "$OUT/runs.tsv"; then
                limit=$(median_of "${name}freelimit")
                detail="$(timed "${name}free"), peak $(memory_cell "${name}freememory" "${name}freesize")"
                detail+=$(awk -v kb="$limit" 'BEGIN { printf "; one run, limit %.0f MB", kb / 1024 }')
                row "$label, once without the bound" "$detail" "(what it needs)" "-"
            fi
        done
    fi

    row "20 MB single-line HTML: open (Ctrl+O)" "$(timed htmlopen)" "<=2 s" "$(verdict_within htmlopen 2)"
    row "20 MB single-line HTML: convert (Ctrl+H)" "$(timed htmlconvert)" "<=2 s" \
        "$(verdict_within htmlconvert 2)"
    row "20 MB single-line HTML: scroll to end (Ctrl+End)" "$(timed htmlscroll)" "<=2 s" \
        "$(verdict_within htmlscroll 2)"
    row "1 MB novel: open (Ctrl+O)" "$(timed novelopen)" "<=0.1 s" "$(verdict_within novelopen 0.1)"
    row "1 MB novel: convert (Ctrl+P)" "$(timed novelconvert)" "<=0.1 s" "$(verdict_within novelconvert 0.1)"

    local codec rate
    for codec in Decode Encode DecodeForDisplay EncodeFromDisplay; do
        rate=$(codec_rate "${codec}Bench")
        verdict=FAIL
        [[ -n $rate ]] && ((rate >= 1000)) && verdict=ok
        row "cp932 $codec (cp932_bench, MB per CPU second)" "${rate:-not run} MB/s" ">=1,000 MB/s" "$verdict"
    done
    row "(reference) start without a text" "$(timed startempty)" "-" "-"
    row "(reference) FeatherPad's peak memory on the 100 MB text" \
        "$(memory_cell featherpadmemory100 size100)" "-" "-"

    printf '\nProgram: %s\nTexts: %s\nPer-run figures, notes, screenshots and logs: %s\n' \
        "$PROGRAM" "$CACHE" "$OUT"
    printf 'Load average (1 min) at the runs: %s\n' \
        "$(awk -F '\t' '$1 == "load" { printf "%s ", $3 }' "$OUT/runs.tsv")"
    if [[ -s $OUT/notes.tsv ]]; then
        printf 'Notes:\n'
        sed 's/\t/ run /; s/\t/: /; s/^/  /' "$OUT/notes.tsv"
    fi
}

# ---------------------------------------------------------------- main

main() {
    parse_arguments "$@"
    install_missing
    find_programs
    [[ -n $OUT ]] || OUT=$CACHE/results/$(date +%Y%m%d-%H%M%S)
    mkdir -p "$OUT" || die "cannot make $OUT"
    : >"$OUT/runs.tsv"
    : >"$OUT/notes.tsv"
    make_texts

    WORK=$(mktemp -d "${TMPDIR:-/tmp}/wendrix-large-texts.XXXXXX")
    mkdir -p "$WORK/home/.config" && mkdir -m 700 "$WORK/runtime"
    trap cleanup EXIT
    trap 'exit 130' INT TERM HUP
    start_x_server
    say "X server on $DISPLAY; program $PROGRAM; $RUNS runs; results in $OUT"

    # The texts come from the page cache in every run, the first included.
    cat "$TEXT_100" "$TEXT_NOVEL" "$TEXT_HTML" >/dev/null

    local run
    if ((ANSWERS_ONLY)); then
        [[ -f $TEXT_500 ]] || make_text "$TEXT_500" aozora_text 500 500000000
        for ((run = 1; run <= RUNS; run++)); do
            say "answering, run $run of $RUNS"
            run_answering 100 "$run" "$TEXT_100"
            run_answering 500 "$run" "$TEXT_500"
        done
        { print_answering_table 100; print_answering_table 500; } | tee "$OUT/table.md"
        return
    fi
    for ((run = 1; run <= RUNS; run++)); do
        say "run $run of $RUNS"
        record load "$run" "$(cut -d ' ' -f 1 /proc/loadavg)"
        run_empty_start "$run"
        run_large_text "$run"
        run_featherpad "$run"
        run_open_convert html "$run" "$TEXT_HTML" ctrl+h scroll
        run_open_convert novel "$run" "$TEXT_NOVEL" ctrl+p no-scroll
        run_answering 100 "$run" "$TEXT_100"
        ((QUICK)) || run_answering 500 "$run" "$TEXT_500"
    done

    if ((!QUICK)); then
        BASE_VMPEAK_KB=$(median_of vmpeakempty)
        is_number "$BASE_VMPEAK_KB" || die "the program did not start without a text"
        local row text
        for row in breaks big; do
            [[ $row == breaks ]] && text=$TEXT_BREAKS || text=$TEXT_500
            cat "$text" >/dev/null
            for ((run = 1; run <= RUNS; run++)); do
                say "$(basename "$text") within the bound, run $run of $RUNS"
                run_bounded_start "$row" "$run" "$text"
            done
            # When the bound is not met, one run without it shows what the
            # load takes today; still capped at half the free memory, so that
            # it cannot push the machine's other work out.
            if ! is_number "$(median_of "$row")"; then
                local available
                available=$(awk '$1 == "MemAvailable:" { print $2 }' /proc/meminfo)
                say "$(basename "$text") once more without the bound"
                run_bounded_start "${row}free" 1 "$text" $((available / 2))
            fi
        done
    fi

    run_codec
    {
        print_table
        print_answering_table 100
        ((QUICK)) || print_answering_table 500
    } | tee "$OUT/table.md"
}

# Sourced, it only defines its parts (bench/check_idle.sh uses them).
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    main "$@"
fi

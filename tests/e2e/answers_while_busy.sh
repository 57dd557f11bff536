#!/usr/bin/env bash
# The window goes on answering while it loads and converts a large text: the
# progress window opens, and all the while the program serves the clipboard
# it owns, each request answered within a few seconds, however long the work.
# The text is the Aozora sample with bytes that decode to nothing strewn
# through it: every one of them is a character the pane must mark, so laying
# it into a pane lasts well over a second without a text of hundreds of MB.
# How long "well over a second" takes depends on the machine: a text that
# loads and converts before the progress window is due shows nothing of
# what is tested, so the text is made four times larger and opened again
# until both steps last long enough (a fault found on the way fails at once).
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

sample=$(realpath -e "$FIXTURES/aozora-sample.txt") || fail "no sample text in $FIXTURES"
# Each line gains "a", 0x80 four times over: 0x80 after an ASCII letter is a
# byte that decodes to nothing in code page 932.
LC_ALL=C awk '{ sub(/\r$/, ""); printf "%s", $0; for (i = 0; i < 4; i++) printf "a\200"; printf "\r\n" }' \
    "$sample" >"$E2E_WORK/strewn.txt"
copies=${WENDRIX_BUSY_COPIES:-480}
attempts=4

start_x_server
start_program
wait_main_window
focus_window "$MAIN_WINDOW"
# The program owns the clipboard from now on, with the empty result pane's
# line break.
copy_with_keys "$E2E_WORK/owned.txt" ctrl+r
expect_text "$E2E_WORK/owned.txt" $'\n' "clipboard after ctrl+r"

PROGRESS_SEEN=0
ANSWERS=0
# One round while the work goes on: the clipboard is asked for, and must come
# from the program; whether the progress window is up is noted.
answer_round() {
    timeout 5 xclip -selection clipboard -o -t UTF8_STRING >"$E2E_WORK/answer.txt" 2>/dev/null ||
        fail "the program did not serve the clipboard within 5 s while it worked"
    cmp -s "$E2E_WORK/answer.txt" "$E2E_WORK/owned.txt" ||
        fail "the clipboard changed while the program worked"
    if other_visible_window; then
        PROGRESS_SEEN=1
        ((ANSWERS += 1))
    fi
}

# Asks and asks until `done` (a command) holds and no other window is up;
# with `long`, fails (status 1) unless the progress window was up for at
# least two answers by then.
answer_until() {
    local what=$1 long=$2
    shift 2
    PROGRESS_SEEN=0 ANSWERS=0
    local deadline=$((SECONDS + 120))
    until "$@" && ! other_visible_window; do
        ((SECONDS < deadline)) || fail "$what did not end within 120 s"
        program_running || fail "the program ended during $what"
        answer_round
    done
    note "$what: $ANSWERS answers with the progress window up"
    [[ $long != long ]] || ((PROGRESS_SEEN && ANSWERS >= 2))
}

# The result pane fills at the end; until then the window shows no change of
# its own but the progress window, so the work is over once that has been up
# and is gone. Work that lasts past its first second shows it, so a
# conversion that has not shown it in 15 s was over before it was due.
conversion_over() {
    ((PROGRESS_SEEN)) || ((SECONDS - CONVERSION_START > 15))
}

for ((attempt = 1; ; attempt++)); do
    large=$E2E_WORK/large-$attempt.txt
    for ((i = 0; i < copies; i++)); do cat "$E2E_WORK/strewn.txt"; done >"$large"
    note "attempt $attempt: large text of $(stat -c %s "$large") bytes"
    focus_window "$MAIN_WINDOW"
    press ctrl+o
    wait_dialog "open dialog"
    focus_window "$DIALOG_WINDOW"
    press ctrl+a
    xdotool type --delay 5 "$large"
    press Return
    if answer_until "loading" long caption_is "$MAIN_WINDOW" "$large"; then
        screenshot "$MAIN_WINDOW" loaded
        focus_window "$MAIN_WINDOW"
        press ctrl+p
        CONVERSION_START=$SECONDS
        if answer_until "Aozora_ToPlainText" long conversion_over; then
            screenshot "$MAIN_WINDOW" converted
            break
        fi
    fi
    ((attempt < attempts)) || fail "no progress window for $copies copies of the text: too quick to show what is tested"
    rm -f "$large"
    ((copies *= 4))
done

# The conversion went through: saved, the result is the sample's own result
# with the same bytes strewn through it, as many times over.
expected=$TEST_DATA/aozora-sample.ruby-stripped.txt
LC_ALL=C awk '{ sub(/\r$/, ""); printf "%s", $0; for (i = 0; i < 4; i++) printf "a\200"; printf "\r\n" }' \
    "$expected" >"$E2E_WORK/strewn-result.txt"
for ((i = 0; i < copies; i++)); do cat "$E2E_WORK/strewn-result.txt"; done >"$E2E_WORK/expected.txt"
saved=$E2E_WORK/saved.txt
focus_window "$MAIN_WINDOW"
press ctrl+s
wait_dialog "save dialog"
focus_window "$DIALOG_WINDOW"
press ctrl+a
xdotool type --delay 5 "$saved"
press Return
answer_until "saving" short caption_is "$MAIN_WINDOW" "$saved"
expect_same_bytes "$saved" "$E2E_WORK/expected.txt" "saved result"
note "passed"

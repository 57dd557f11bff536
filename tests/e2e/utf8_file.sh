#!/usr/bin/env bash
# A UTF-8 Aozora text with a byte order mark, named on the command line, and a
# UTF-8 HTML page chosen in the open dialog: each is converted, copied and
# saved, and the saved files are the expected UTF-8 bytes. The caption says
# UTF-8; the byte order mark comes back in the saved file but is never shown;
# what is pasted into the UTF-8 result stays as it was.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

for name in aozora-sample.utf8.txt aozora-sample.utf8.ruby-stripped.txt \
    aozora-sample.utf8.html aozora-sample.utf8.tags-stripped.txt; do
    [[ -f $TEST_DATA/$name ]] || fail "$TEST_DATA/$name does not exist"
done
bom=$'\xEF\xBB\xBF'
text=$E2E_WORK/utf8-sample.txt
page=$E2E_WORK/utf8-sample.html
{ printf '%s' "$bom"; cat "$TEST_DATA/aozora-sample.utf8.txt"; } >"$text"
cp "$TEST_DATA/aozora-sample.utf8.html" "$page"

# The clipboard carries the text without the byte order mark and with LF line
# breaks.
sed 's/\r$//' "$TEST_DATA/aozora-sample.utf8.ruby-stripped.txt" >"$E2E_WORK/text-clipboard.txt"
sed 's/\r$//' "$TEST_DATA/aozora-sample.utf8.tags-stripped.txt" >"$E2E_WORK/page-clipboard.txt"
pasted='€😀'
{
    printf '%s' "$bom"
    cat "$TEST_DATA/aozora-sample.utf8.ruby-stripped.txt"
    printf '%s' "$pasted"
} >"$E2E_WORK/text-saved.txt"

# Saves the result pane through the save dialog under the name $1.
save_as() {
    focus_window "$MAIN_WINDOW"
    press ctrl+s
    wait_dialog "save dialog"
    focus_window "$DIALOG_WINDOW"
    press ctrl+a
    xdotool type --delay 20 "$1"
    press Return
    wait_window_closed "$DIALOG_WINDOW" "save dialog"
    poll test -f "$1" || fail "the save dialog wrote no file $1"
}

start_x_server
start_program "$text"
wait_main_window
expect_caption "$MAIN_WINDOW" "$text [UTF-8]"
focus_window "$MAIN_WINDOW"
copy_with_keys "$E2E_WORK/result.txt" ctrl+p ctrl+r
screenshot "$MAIN_WINDOW" after-aozora-conversion
expect_same_bytes "$E2E_WORK/result.txt" "$E2E_WORK/text-clipboard.txt" \
    "clipboard after ctrl+p then ctrl+r"

# Characters that code page 932 does not have, pasted at the end of the result.
put_clipboard "$pasted"
focus_window "$MAIN_WINDOW"
click_result_pane
press ctrl+End ctrl+v
mkdir "$E2E_WORK/saved"
save_as "$E2E_WORK/saved/text.txt"
expect_caption "$MAIN_WINDOW" "$E2E_WORK/saved/text.txt [UTF-8]"
expect_same_bytes "$E2E_WORK/saved/text.txt" "$E2E_WORK/text-saved.txt" "saved Aozora result"

focus_window "$MAIN_WINDOW"
press ctrl+o
wait_dialog "open dialog"
focus_window "$DIALOG_WINDOW"
press ctrl+a
xdotool type --delay 20 "$page"
press Return
wait_window_closed "$DIALOG_WINDOW" "open dialog"
expect_caption "$MAIN_WINDOW" "$page [UTF-8]"
focus_window "$MAIN_WINDOW"
copy_with_keys "$E2E_WORK/result.txt" ctrl+h ctrl+r
screenshot "$MAIN_WINDOW" after-html-conversion
expect_same_bytes "$E2E_WORK/result.txt" "$E2E_WORK/page-clipboard.txt" \
    "clipboard after ctrl+h then ctrl+r"
save_as "$E2E_WORK/saved/page.txt"
expect_same_bytes "$E2E_WORK/saved/page.txt" "$TEST_DATA/aozora-sample.utf8.tags-stripped.txt" \
    "saved HTML result"
note "passed"

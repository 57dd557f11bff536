#!/usr/bin/env bash
# Aozora_CleanUp (Ctrl+Shift+P) gives what `wendrix-strip --aozora --body`
# gives for the source pane: the body alone, without readings, notes and
# markers, gaiji and accents resolved. Its result is UTF-8, on the clipboard
# and in the saved file, from a code page 932 source; the caption says so.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

sample=$(realpath -e "$FIXTURES/aozora-sample.txt") || fail "no sample text in $FIXTURES"
expected=$TEST_DATA/aozora-sample.aozora-body.txt
[[ -f $expected ]] || fail "expected result $expected does not exist"
sed 's/\r$//' "$expected" >"$E2E_WORK/expected-clipboard.txt"

# A gaiji that code page 932 has no code for (挘, JIS X 0213 1-84-77).
gaiji_source=$E2E_WORK/gaiji.txt
printf '頗《すこぶ》る※［＃「てへん＋劣」、第3水準1-84-77］しい［＃「しい」に傍点］。\r\n' |
    iconv -f UTF-8 -t CP932 >"$gaiji_source"

start_x_server
start_program "$sample"
wait_main_window
expect_caption "$MAIN_WINDOW" "$sample"
focus_window "$MAIN_WINDOW"
copy_with_keys "$E2E_WORK/result.txt" ctrl+shift+p ctrl+r
screenshot "$MAIN_WINDOW" after-cleanup
expect_same_bytes "$E2E_WORK/result.txt" "$E2E_WORK/expected-clipboard.txt" \
    "clipboard after ctrl+shift+p then ctrl+r"

focus_window "$MAIN_WINDOW"
press ctrl+s
wait_dialog "save dialog"
focus_window "$DIALOG_WINDOW"
press ctrl+a
xdotool type --delay 20 "$E2E_WORK/body.txt"
press Return
wait_window_closed "$DIALOG_WINDOW" "save dialog"
expect_caption "$MAIN_WINDOW" "$E2E_WORK/body.txt [UTF-8]"
expect_same_bytes "$E2E_WORK/body.txt" "$expected" "file saved after the clean-up"
kill "$APP_PID"
wait "$APP_PID" || true

start_program "$gaiji_source"
wait_main_window
focus_window "$MAIN_WINDOW"
copy_with_keys "$E2E_WORK/gaiji-result.txt" ctrl+shift+p ctrl+r
expect_text "$E2E_WORK/gaiji-result.txt" $'頗る挘しい。\n' "clipboard after cleaning a gaiji note"
note "passed"

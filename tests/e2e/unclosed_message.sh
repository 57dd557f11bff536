#!/usr/bin/env bash
# An opening mark with no closing mark after it: the conversion tells the user
# in an information box, and the result keeps everything from that mark on.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

# Name | source text (UTF-8, saved as code page 932) | key | result on the clipboard.
cases=(
    "aozora|a《b|ctrl+p|a《b"
    "html|x<b>y<z|ctrl+h|xy<z"
)

start_x_server
for case in "${cases[@]}"; do
    IFS='|' read -r name text key result <<<"$case"
    source_file=$E2E_WORK/$name.txt
    printf '%s' "$text" | iconv -f UTF-8 -t CP932 >"$source_file"
    start_program "$source_file"
    wait_main_window
    expect_caption "$MAIN_WINDOW" "$source_file"
    focus_window "$MAIN_WINDOW"
    press "$key"
    wait_dialog "information box after $key"
    expect_caption "$DIALOG_WINDOW" "情報"
    screenshot root "message-$name"
    focus_window "$DIALOG_WINDOW"
    press Return
    wait_window_closed "$DIALOG_WINDOW" "information box"
    focus_window "$MAIN_WINDOW"
    copy_with_keys "$E2E_WORK/result.txt" ctrl+r
    expect_text "$E2E_WORK/result.txt" "$result"$'\n' "clipboard after $key on '$text'"
    kill "$APP_PID"
    wait "$APP_PID" || true
    APP_PID=
done
note "passed"

#!/usr/bin/env bash
# A text pasted into the source pane goes through each conversion and its
# result comes back on the clipboard; the source pane keeps what was pasted.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

start_x_server
start_program
wait_main_window
expect_caption "$MAIN_WINDOW" "Wendrix"
screenshot "$MAIN_WINDOW" start

# A reading and a tag, so that each conversion has something to remove and
# something it must leave alone.
source_text=$'漢字《かんじ》です<b>太字</b>\n'
put_clipboard "$source_text"
focus_window "$MAIN_WINDOW"
click_source_pane
take_clipboard_with_keys "$E2E_WORK/pasted.txt" ctrl+v ctrl+a ctrl+c
expect_text "$E2E_WORK/pasted.txt" "$source_text" "source pane after pasting"

conversions=(
    "ctrl+p|aozora|漢字です<b>太字</b>"
    "ctrl+h|html|漢字《かんじ》です太字"
)
for conversion in "${conversions[@]}"; do
    IFS='|' read -r key name expected <<<"$conversion"
    copy_with_keys "$E2E_WORK/result.txt" "$key" ctrl+r
    # The result keeps the source's line break, which the program hands to
    # the X clipboard as LF.
    expect_text "$E2E_WORK/result.txt" "$expected"$'\n' "clipboard after $key then ctrl+r"
    screenshot "$MAIN_WINDOW" "after-$name"
done

click_source_pane
copy_with_keys "$E2E_WORK/source.txt" ctrl+a ctrl+c
expect_text "$E2E_WORK/source.txt" "$source_text" "source pane after both conversions"
note "passed"

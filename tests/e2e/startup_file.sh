#!/usr/bin/env bash
# A file named on the command line opens at start; its Aozora conversion comes
# back on the clipboard and is saved through the save dialog, byte for byte
# the expected code page 932 text.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

sample=$(realpath -e "$FIXTURES/aozora-sample.txt") || fail "no sample text in $FIXTURES"
expected=$TEST_DATA/aozora-sample.ruby-stripped.txt
[[ -f $expected ]] || fail "expected result $expected does not exist"

# The clipboard carries UTF-8 with LF line breaks, the expected file code page
# 932 with CR LF; the two compare once every CR LF is made an LF. A CR or LF
# on its own in the file would make that mapping lose the difference.
line_feeds=$(tr -cd '\n' <"$expected" | wc -c)
carriage_returns=$(tr -cd '\r' <"$expected" | wc -c)
pairs=$(LC_ALL=C grep -c $'\r$' "$expected" || true)
[[ $line_feeds -eq $carriage_returns && $pairs -eq $line_feeds ]] ||
    fail "$expected has line breaks other than CR LF"
iconv -f CP932 -t UTF-8 "$expected" | sed 's/\r$//' >"$E2E_WORK/expected-clipboard.txt" ||
    fail "$expected is not code page 932 text"

start_x_server
start_program "$sample"
wait_main_window
expect_caption "$MAIN_WINDOW" "$sample"
focus_window "$MAIN_WINDOW"
copy_with_keys "$E2E_WORK/result.txt" ctrl+p ctrl+r
screenshot "$MAIN_WINDOW" after-conversion
expect_same_bytes "$E2E_WORK/result.txt" "$E2E_WORK/expected-clipboard.txt" \
    "clipboard after ctrl+p then ctrl+r"

# What is typed into the dialog's name field, and the file that must appear:
# a name without an extension gets the default one.
mkdir "$E2E_WORK/saved"
saves=(
    "$E2E_WORK/saved/out.txt|$E2E_WORK/saved/out.txt"
    "$E2E_WORK/saved/plain|$E2E_WORK/saved/plain.txt"
)
for save in "${saves[@]}"; do
    IFS='|' read -r typed file <<<"$save"
    focus_window "$MAIN_WINDOW"
    press ctrl+s
    wait_dialog "save dialog"
    focus_window "$DIALOG_WINDOW"
    # The name field has the focus and shows the pattern when the dialog opens.
    copy_with_keys "$E2E_WORK/name-field.txt" ctrl+a ctrl+c
    expect_text "$E2E_WORK/name-field.txt" "*.txt" "save dialog's file name field at opening"
    screenshot root "save-dialog-$(basename "$file" .txt)"
    press ctrl+a
    xdotool type --delay 20 "$typed"
    press Return
    wait_window_closed "$DIALOG_WINDOW" "save dialog"
    poll test -f "$file" || fail "typing $typed in the save dialog wrote no file $file"
    expect_caption "$MAIN_WINDOW" "$file"
    expect_same_bytes "$file" "$expected" "file saved as $typed"
done
saved_files=$(find "$E2E_WORK/saved" -mindepth 1)
[[ $(wc -l <<<"$saved_files") -eq ${#saves[@]} ]] ||
    fail "the save folder holds other files than the saved ones: $saved_files"
note "passed"

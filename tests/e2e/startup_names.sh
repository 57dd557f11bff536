#!/usr/bin/env bash
# What the program may be started with besides a plain path: a percent-encoded
# file URI (as a desktop passes one), a file name that is not UTF-8 (as one
# unpacked from a Windows archive), and a web address, which is refused
# without touching the network. The task bar names the program throughout,
# and a save past the user's file-size limit is reported, not fatal.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

# The bytes of $1 as a URI path: letters, digits and "/" as they are, every
# other byte as %XX.
percent_encode() {
    local byte value encoded=
    for byte in $(printf '%s' "$1" | od -An -v -tx1); do
        value=$((16#$byte))
        if ((value == 0x2F || (value >= 0x30 && value <= 0x39) ||
            (value >= 0x41 && value <= 0x5A) || (value >= 0x61 && value <= 0x7A))); then
            encoded+=$(printf "\\x$byte")
        else
            encoded+="%${byte^^}"
        fi
    done
    printf '%s' "$encoded"
}

# The name that task bars and icons show for the main window (Qt sets the
# EWMH property only).
expect_icon_name() {
    local value
    value=$(xprop -id "$MAIN_WINDOW" _NET_WM_ICON_NAME 2>/dev/null) ||
        fail "could not read the icon name of the main window"
    [[ $value == *'= "Wendrix"' ]] || fail "the icon name is '$value', expected \"Wendrix\" ($1)"
}

# Converts with Ctrl+P, copies the result and compares it with $1.
expect_converted() {
    focus_window "$MAIN_WINDOW"
    copy_with_keys "$E2E_WORK/result.txt" ctrl+p ctrl+r
    expect_text "$E2E_WORK/result.txt" "$1" "clipboard after ctrl+p ctrl+r ($2)"
}

end_program() {
    kill "$APP_PID"
    wait "$APP_PID" || true
    APP_PID=
}

# Checks that the window $DIALOG_WINDOW is the error box, keeps a picture of
# it named $1 (its text is checked by the widget tests) and closes it.
close_error_box() {
    expect_caption "$DIALOG_WINDOW" "Wendrix"
    screenshot root "$1"
    focus_window "$DIALOG_WINDOW"
    press Return
    wait_window_closed "$DIALOG_WINDOW" "error box"
}

expect_tools() {
    local tool
    for tool in xprop od; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
}
expect_tools

mkdir "$E2E_WORK/my texts"
source_file="$E2E_WORK/my texts/青空 文庫.txt"
printf '青空《あおぞら》文庫\r\n' | iconv -f UTF-8 -t CP932 >"$source_file"
expected=$'青空文庫\n'

start_x_server

uris=(
    "file://$(percent_encode "$source_file")"
    "file://localhost$(percent_encode "$source_file")"
)
for uri in "${uris[@]}"; do
    start_program "$uri"
    wait_main_window
    expect_caption "$MAIN_WINDOW" "$source_file"
    expect_icon_name "started with $uri"
    expect_converted "$expected" "$uri"
    screenshot "$MAIN_WINDOW" "file-uri-${#uri}"
    end_program
    note "opened $uri"
done

# 表 is 0x95 0x5C in code page 932.
cp932_name=$E2E_WORK/$'\x95\x5c.txt'
cp "$source_file" "$cp932_name"
start_program "$cp932_name"
wait_main_window
expect_caption "$MAIN_WINDOW" "$E2E_WORK/表.txt"
expect_converted "$expected" "code page 932 file name"
end_program
note "opened a code page 932 file name"

web_address="http://127.0.0.1:9/a.txt"
start_program "$web_address"
# The window is shown first and the argument handled after, so the error box
# comes over the window, which is first in the stacking order.
wait_main_window
wait_dialog "error box for $web_address"
close_error_box web-address-refused
wait_main_window
expect_caption "$MAIN_WINDOW" "Wendrix"
program_running || fail "the program ended after refusing $web_address"
end_program
note "refused $web_address"

# A file-size limit of 4 KiB: the sample's result does not fit.
sample=$(realpath -e "$FIXTURES/aozora-sample.txt") || fail "no sample text in $FIXTURES"
mkdir "$E2E_WORK/limited"
ulimit -S -f 4
start_program "$sample"
ulimit -S -f unlimited
wait_main_window
expect_icon_name "a file opened"
focus_window "$MAIN_WINDOW"
press ctrl+p ctrl+s
wait_dialog "save dialog"
focus_window "$DIALOG_WINDOW"
press ctrl+a
xdotool type --delay 20 "$E2E_WORK/limited/out.txt"
press Return
wait_window_closed "$DIALOG_WINDOW" "save dialog"
wait_dialog "error box after a save past the file-size limit"
close_error_box save-past-file-size-limit
program_running || fail "the program ended on a save past the file-size limit"
expect_caption "$MAIN_WINDOW" "$sample"
left=$(find "$E2E_WORK/limited" -mindepth 1)
[[ -z $left ]] || fail "the failed save left files behind: $left"
end_program
note "passed"

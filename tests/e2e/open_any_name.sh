#!/usr/bin/env bash
# A file manager starts the program with any text it holds: the start-up
# argument opens a file whatever its name, and a file that cannot be read is
# still reported.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

end_program() {
    kill "$APP_PID"
    wait "$APP_PID" || true
    APP_PID=
}

mkdir "$E2E_WORK/texts"
for name in README LICENSE notes.md data.csv page.HTM; do
    path=$E2E_WORK/texts/$name
    printf '%s《よみ》\r\n' "$name" | iconv -f UTF-8 -t CP932 >"$path"
done

start_x_server
for name in README LICENSE notes.md data.csv page.HTM; do
    path=$E2E_WORK/texts/$name
    start_program "$path"
    wait_main_window
    expect_caption "$MAIN_WINDOW" "$path"
    focus_window "$MAIN_WINDOW"
    copy_with_keys "$E2E_WORK/result.txt" ctrl+p ctrl+r
    expect_text "$E2E_WORK/result.txt" "$name"$'\n' "clipboard after opening $name and ctrl+p ctrl+r"
    end_program
    note "opened $name"
done

missing=$E2E_WORK/texts/gone.md
start_program "$missing"
# The window is shown first and the argument handled after, so the error box
# comes over the window.
wait_main_window
wait_dialog "error box for $missing"
expect_caption "$DIALOG_WINDOW" "Wendrix"
screenshot root open-error
focus_window "$DIALOG_WINDOW"
press Return
wait_window_closed "$DIALOG_WINDOW" "error box"
wait_main_window
expect_caption "$MAIN_WINDOW" "Wendrix"
program_running || fail "the program ended after the open error"
end_program
note "passed"

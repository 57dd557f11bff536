#!/usr/bin/env bash
# Saving onto a file that is there asks first. Esc and No (the default, so
# Enter too) leave the file as it was and the save dialog open; Yes replaces
# it. The source text itself is the file saved onto, as one Ctrl+S and Enter
# too many would make it.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

expected=$TEST_DATA/aozora-sample.ruby-stripped.txt
[[ -f $expected ]] || fail "expected result $expected does not exist"
source_file=$E2E_WORK/sakuhin.txt
cp "$FIXTURES/aozora-sample.txt" "$source_file" || fail "no sample text in $FIXTURES"
cp "$source_file" "$E2E_WORK/original.txt"

# Types the source file's path into the open save dialog and confirms it; the
# question must come up over the dialog.
confirm_source_name() {
    focus_window "$DIALOG_WINDOW"
    press ctrl+a
    xdotool type --delay 20 "$source_file"
    press Return
    wait_question "question before replacing $source_file"
    expect_caption "$QUESTION_WINDOW" "Wendrix"
}

# Answers the question with the keys $1.. and checks that the file is as it
# was and the dialog still open.
answer_and_keep() {
    focus_window "$QUESTION_WINDOW"
    press "$@"
    wait_window_closed "$QUESTION_WINDOW" "question"
    QUESTION_WINDOW=
    visible_windows | grep -qx "$DIALOG_WINDOW" || fail "the save dialog closed after answering with $*"
    expect_same_bytes "$source_file" "$E2E_WORK/original.txt" "the source file after answering with $*"
}

start_x_server
start_program "$source_file"
wait_main_window
expect_caption "$MAIN_WINDOW" "$source_file"
focus_window "$MAIN_WINDOW"
press ctrl+p ctrl+s
wait_dialog "save dialog"

confirm_source_name
screenshot root question
answer_and_keep Escape
confirm_source_name
answer_and_keep Return
note "Esc and No kept the file"

# Esc in the dialog then goes back to the window, with nothing saved.
focus_window "$DIALOG_WINDOW"
press Escape
wait_window_closed "$DIALOG_WINDOW" "save dialog"
expect_caption "$MAIN_WINDOW" "$source_file"
expect_same_bytes "$source_file" "$E2E_WORK/original.txt" "the source file after cancelling"

focus_window "$MAIN_WINDOW"
press ctrl+s
wait_dialog "save dialog"
confirm_source_name
focus_window "$QUESTION_WINDOW"
press alt+y
wait_window_closed "$QUESTION_WINDOW" "question"
wait_window_closed "$DIALOG_WINDOW" "save dialog"
poll eval "cmp -s '$source_file' '$expected'" || true
expect_same_bytes "$source_file" "$expected" "the file replaced after Yes"
expect_caption "$MAIN_WINDOW" "$source_file"

# A new name is saved without a question.
focus_window "$MAIN_WINDOW"
press ctrl+s
wait_dialog "save dialog"
focus_window "$DIALOG_WINDOW"
press ctrl+a
xdotool type --delay 20 "$E2E_WORK/new.txt"
press Return
wait_window_closed "$DIALOG_WINDOW" "save dialog"
expect_caption "$MAIN_WINDOW" "$E2E_WORK/new.txt"
expect_same_bytes "$E2E_WORK/new.txt" "$expected" "the file saved under a new name"
note "passed"

#!/usr/bin/env bash
# Ctrl+X ends the program with status 0, also while a pane holds a selection
# that the pane's own Ctrl+X (cut) would take.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

sample=$(realpath -e "$FIXTURES/aozora-sample.txt") || fail "no sample text in $FIXTURES"

# Name | file opened at start | keys pressed before Ctrl+X | pane clicked first.
cases=(
    "fresh start|||"
    "source pane all selected|$sample|ctrl+a|source"
    "result pane all selected|$sample|ctrl+p ctrl+a|result"
)

start_x_server
for case in "${cases[@]}"; do
    IFS='|' read -r name file keys pane <<<"$case"
    if [[ -n $file ]]; then
        start_program "$file"
    else
        start_program
    fi
    wait_main_window
    focus_window "$MAIN_WINDOW"
    case $pane in
    source) click_source_pane ;;
    result) click_result_pane ;;
    esac
    read -ra key_list <<<"$keys"
    ((${#key_list[@]} == 0)) || press "${key_list[@]}"
    # A cut would take the clipboard from xclip before the program ends.
    put_clipboard "wendrix e2e exit marker"
    screenshot "$MAIN_WINDOW" "before-exit-${name// /-}"
    focus_window "$MAIN_WINDOW"
    press ctrl+x
    expect_exit_status 0 "ctrl+x ($name)"
    process_running "$CLIPBOARD_SERVER" ||
        fail "ctrl+x ($name) took the clipboard: the pane cut its selection"
    note "$name: ended with status 0"
done
note "passed"

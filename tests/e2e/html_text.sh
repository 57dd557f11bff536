#!/usr/bin/env bash
# HTML_ToText (Ctrl+Shift+H): a page pasted into the source pane comes back
# on the clipboard as its reader's text, with a character that code page 932
# lacks kept; the source pane keeps the page.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

start_x_server
start_program
wait_main_window
expect_caption "$MAIN_WINDOW" "Wendrix"

page=$'<p>吾輩は<ruby>猫<rt>ねこ</rt></ruby>で\nある。&amp;</p><script>x</script><p>caf&eacute;</p>\n'
put_clipboard "$page"
focus_window "$MAIN_WINDOW"
click_source_pane
take_clipboard_with_keys "$E2E_WORK/pasted.txt" ctrl+v ctrl+a ctrl+c
expect_text "$E2E_WORK/pasted.txt" "$page" "source pane after pasting"

copy_with_keys "$E2E_WORK/result.txt" ctrl+shift+h ctrl+r
expect_text "$E2E_WORK/result.txt" $'吾輩は猫である。&\n\ncafé\n' "clipboard after ctrl+shift+h then ctrl+r"
screenshot "$MAIN_WINDOW" after-html-text

click_source_pane
copy_with_keys "$E2E_WORK/source.txt" ctrl+a ctrl+c
expect_text "$E2E_WORK/source.txt" "$page" "source pane after the conversion"
note "passed"

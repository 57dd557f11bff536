#!/usr/bin/env bash
# The window stays on the screen at any scale: on a 1280 x 900 screen it keeps
# its designed place and size at a scale of 1, and at a scale of 2, where the
# design would reach far past the screen's edges, it is moved and shrunk onto
# the screen, where it still works.
source "$(dirname "$0")/e2e_lib.sh"
e2e_init "$@"

E2E_SCREEN=1280x900x24

# Sets X, Y, WIDTH and HEIGHT to the main window's place and size in pixels.
read_geometry() {
    local line
    X= Y= WIDTH= HEIGHT=
    while IFS='=' read -r key value; do
        case $key in
        X | Y | WIDTH | HEIGHT) printf -v "$key" '%s' "$value" ;;
        esac
    done < <(xdotool getwindowgeometry --shell "$MAIN_WINDOW" 2>/dev/null)
    [[ -n $X && -n $Y && -n $WIDTH && -n $HEIGHT ]]
}

geometry_is() {
    read_geometry && [[ "$X $Y $WIDTH $HEIGHT" == "$1" ]]
}

expect_geometry() {
    poll geometry_is "$1" ||
        fail "the window is at $X,$Y sized ${WIDTH}x$HEIGHT, expected (x y width height) $1 ($2)"
}

end_program() {
    kill "$APP_PID"
    wait "$APP_PID" || true
    APP_PID=
}

source_text=$'漢字《かんじ》\n'
start_x_server

start_program
wait_main_window
read_geometry || fail "could not read the window's geometry"
# The client area is 792 x 540 under the menu bar.
((HEIGHT > 540 && HEIGHT < 600)) || fail "the window is $HEIGHT high at a scale of 1"
expect_geometry "243 157 792 $HEIGHT" "scale 1"
screenshot root scale-1
end_program
note "scale 1 keeps the design"

export QT_SCALE_FACTOR=2
start_program
wait_main_window
expect_geometry "0 0 1280 900" "scale 2"
screenshot root scale-2
# Still the working window: a text pasted into the source pane converts.
put_clipboard "$source_text"
focus_window "$MAIN_WINDOW"
click_at "$MAIN_WINDOW" 300 400
take_clipboard_with_keys "$E2E_WORK/result.txt" ctrl+v ctrl+p ctrl+r
expect_text "$E2E_WORK/result.txt" $'漢字\n' "clipboard after pasting, ctrl+p and ctrl+r at a scale of 2"
end_program
note "passed"

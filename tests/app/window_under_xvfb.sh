#!/usr/bin/env bash
# Starts the program on a private X display and checks its main window as a person would see it:
# titled "Rizi Divirur" and at least 900 by 640.
set -euo pipefail
program="$1"
workdir=$(mktemp -d)
cleanup() {
    # Waited for before the folder goes: a program still exiting writes into its home there.
    for pid in ${app_pid:-} ${xvfb_pid:-}; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT

source "$(dirname "$0")/xvfb.sh"
start_xvfb 1280x1024x24 || { cat "$workdir/xvfb.log"; echo "the X server did not start"; exit 1; }

start_program() {
    DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$workdir" HOME="$workdir" "$program" >"$workdir/app.log" 2>&1 &
    app_pid=$!
}
start_program

info=""
new_display=0
deadline=$((SECONDS + 60))  # generous: the machine may be busy with other tests
while ((SECONDS < deadline)); do
    if info=$(xwininfo -display "$display" -name "Rizi Divirur" 2>/dev/null); then break; fi
    if ! kill -0 "$app_pid" 2>/dev/null; then
        # Without its display the program cannot start. A display that has itself gone (its
        # server ended, or the number was taken from under it) is the machine's doing: it is
        # reported, and one new display is tried.
        if ((new_display == 0)) && ! xwininfo -display "$display" -root >/dev/null 2>&1; then
            echo "the X server at $display went away:"
            cat "$workdir/xvfb.log"
            new_display=1
            kill "$xvfb_pid" 2>/dev/null || true
            wait "$xvfb_pid" 2>/dev/null || true
            start_xvfb 1280x1024x24 || { cat "$workdir/xvfb.log"; echo "the X server did not start"; exit 1; }
            start_program
            continue
        fi
        cat "$workdir/app.log"
        echo "program exited early"
        exit 1
    fi
    sleep 0.1
done
[[ -n "$info" ]] || { cat "$workdir/app.log"; echo "no window titled Rizi Divirur"; exit 1; }

width=$(awk '/^  Width:/ {print $2}' <<<"$info")
height=$(awk '/^  Height:/ {print $2}' <<<"$info")
echo "window ${width}x${height}"
(( width >= 900 && height >= 640 )) || { echo "window smaller than 900x640"; exit 1; }

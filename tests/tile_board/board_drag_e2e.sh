#!/usr/bin/env bash
# A session's tile board alone in a real window on a private X display (rizi-tile-board-window):
# xdotool drags the clinical note by its body one row down, then resizes the summary by its
# bottom-right corner handle one row taller, deletes a card by its menu, moves another and undoes
# and redoes the deletion with the keys; the layout the board stored after each gesture
# is read back from the tool's state file.
set -euo pipefail
tool="$1"
workdir=$(mktemp -d)
cleanup() {
    for pid in ${app_pid:-} ${xvfb_pid:-}; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT

source "$(dirname "$0")/../app/xvfb.sh"
start_xvfb 1280x1024x24 || { cat "$workdir/xvfb.log"; echo "the X server did not start"; exit 1; }
export DISPLAY="$display"
state="$workdir/state.json"
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$workdir" HOME="$workdir" "$tool" --state "$state" >"$workdir/app.log" 2>&1 &
app_pid=$!

fail() {
    echo "$*"
    echo "--- state"; cat "$state" 2>/dev/null || true; echo
    echo "--- tool"; cat "$workdir/app.log"
    exit 1
}
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        kill -0 "$app_pid" 2>/dev/null || fail "the tool exited early"
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}
window=""
window_shown() {
    window=$(xdotool search --onlyvisible --name '^Tile board$' 2>/dev/null | head -n1 || true)
    [[ -n "$window" ]]
}
wait_for 60 window_shown || fail "no window titled Tile board"
has_state() { [[ -s "$state" ]]; }
wait_for 10 has_state || fail "the tool wrote no state"

# A point of a tile in window coordinates: from its left (or, negative, its right) and its top
# (or, negative, its bottom).
point() {
    /usr/bin/python3 - "$state" "$@" <<'PY'
import json, sys
x, y, w, h = json.load(open(sys.argv[1]))["tiles"][sys.argv[2]]
dx, dy = float(sys.argv[3]), float(sys.argv[4])
print(int(x + (dx if dx >= 0 else w + dx)), int(y + (dy if dy >= 0 else h + dy)))
PY
}
# The stored tiles, one "id column row columns rows" per line, in layout order.
stored() {
    /usr/bin/python3 -c 'import json,sys; [print(*t) for t in json.load(open(sys.argv[1]))["stored"]]' "$state" \
        2>/dev/null || true
}
stored_is() { [[ "$(stored)" == "$1" ]]; }
# Presses at a point, moves there in ten steps and lets go, as a hand would.
drag() {
    local x0=$1 y0=$2 x1=$3 y1=$4
    xdotool mousemove --window "$window" "$x0" "$y0"
    xdotool mousedown 1
    for step in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove --window "$window" $((x0 + (x1 - x0) * step / 10)) $((y0 + (y1 - y0) * step / 10))
    done
    xdotool mouseup 1
}

initial=$'clinicalNote 0 0 1 1\nsummary 1 0 1 1\nactionItems 2 0 1 1'
wait_for 10 stored_is "$initial" || fail "unexpected initial layout: $(stored)"
row=$(/usr/bin/python3 -c 'import json,sys; t=json.load(open(sys.argv[1]))["tiles"]["clinicalNote"]; print(int(t[3]) + 12)' "$state")

# By the body (its header), one row down into the free cell.
read -r x y < <(point clinicalNote 60 20)
drag "$x" "$y" "$x" $((y + row))
moved=$'clinicalNote 0 1 1 1\nsummary 1 0 1 1\nactionItems 2 0 1 1'
wait_for 10 stored_is "$moved" || fail "the drag by the body stored: $(stored)"

# By the bottom-right corner handle, one row taller.
read -r x y < <(point summary -5 -5)
drag "$x" "$y" "$x" $((y + row))
resized=$'clinicalNote 0 1 1 1\nsummary 1 0 1 2\nactionItems 2 0 1 1'
wait_for 10 stored_is "$resized" || fail "the corner resize stored: $(stored)"
echo "dragged and resized: $(stored | tr '\n' ';')"

# The action items card goes by its options menu ("Delete" is its last item)...
menu_at() {
    /usr/bin/python3 -c 'import json,sys; print(*json.load(open(sys.argv[1]))["menus"][sys.argv[2]])' "$state" "$1"
}
read -r x y < <(menu_at actionItems)
xdotool mousemove --window "$window" "$x" "$y" click 1
sleep 0.5
xdotool key Up Return
deleted=$'clinicalNote 0 1 1 1\nsummary 1 0 1 2'
wait_for 10 stored_is "$deleted" || fail "the deletion stored: $(stored)"

# ...the clinical note then moves up a row, and Ctrl+Z brings the card back to its old place
# while the later move stays.
sleep 0.6  # the poof ends
read -r x y < <(point clinicalNote 60 20)
drag "$x" "$y" "$x" $((y - row))
later=$'clinicalNote 0 0 1 1\nsummary 1 0 1 2'
wait_for 10 stored_is "$later" || fail "the move after the deletion stored: $(stored)"
xdotool key ctrl+z
restored=$'clinicalNote 0 0 1 1\nsummary 1 0 1 2\nactionItems 2 0 1 1'
wait_for 10 stored_is "$restored" || fail "Ctrl+Z after the later move stored: $(stored)"
xdotool key ctrl+shift+z
wait_for 10 stored_is "$later" || fail "Ctrl+Shift+Z stored: $(stored)"
echo "deleted, moved, undone and redone: $(stored | tr '\n' ';')"

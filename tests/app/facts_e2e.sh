#!/usr/bin/env bash
# A client's facts through the window on a private X display: "Add Fact" on a new client's
# record opens the editor with the keyboard in its text; Return saves, the fake service chooses
# the emoji, and the fact shows as a chip; the chip opens again from the keyboard and an edit is
# saved. Then the chips are carried with the mouse: one dropped at another place changes the order,
# one dropped on the trash below the card is deleted, and Escape during a carry puts the order
# back; the same move and deletion follow from the keyboard alone (Alt with an arrow, the chip's
# menu). After the program ends and the notebook is unlocked again the edited fact, the order and
# the deletions are still there.
#   facts_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER PAM_MATRIX
#                SCREENSHOT [PICTURES_DIR]
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6 pam_wrapper=$7 pam_matrix=$8 screenshot=$9
shots=${10:-}
source "$(dirname "$0")/e2e_common.sh"
source "$(dirname "$0")/e2e_window.sh"

# The texts of the shown chips among the given texts, in reading order (rows top to bottom, each
# left to right), on one line separated by "|".
chip_order() {
    /usr/bin/python3 -c 'import json,sys
wanted = set(sys.argv[2:])
chips = []
for name, (x, y) in json.load(open(sys.argv[1]))["controls"].items():
    head, _, text = name.partition(" ")
    if text in wanted and head and not head.isascii():
        chips.append((y, x, text))
# Chips of one row share their middle within a few points.
chips.sort(key=lambda chip: (round(chip[0] / 8), chip[1]))
print("|".join(text for _, _, text in chips))' "$RIZI_DEV_STATE_FILE" "$@" 2>/dev/null
}
facts=("Walks two dogs" "Plays chess" "Likes green tea" "Has a sister")
order_is() { [[ "$(chip_order "${facts[@]}")" == "$1" ]]; }
expect_order() {
    wait_for 10 order_is "$1" || fail "expected the chips $1, saw $(chip_order "${facts[@]}") in $(cat "$RIZI_DEV_STATE_FILE")"
}
# Moves the pointer to "X Y" of the window's content, in small steps from where it is, so the
# program sees a carry rather than a jump.
glide_to() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    eval "$(xdotool getmouselocation --shell | sed -n 's/^\([XY]\)=/from\1=/p')"
    local x=$((X + ${1% *})) y=$((Y + ${1#* })) step
    for step in $(seq 1 12); do
        xdotool mousemove $((fromX + (x - fromX) * step / 12)) $((fromY + (y - fromY) * step / 12))
        sleep 0.04
    done
    sleep 0.3
}
trash_at() {
    /usr/bin/python3 -c 'import json,sys
place = json.load(open(sys.argv[1])).get("factTrash")
if not place: sys.exit(1)
print(place[0], place[1])' "$RIZI_DEV_STATE_FILE" 2>/dev/null
}
# Presses the mouse on the chip showing TEXT and carries it a little way, so it is picked up.
pick_up() {
    local chip place
    chip=$(chip_for "$1") || fail "no chip for $1: $(cat "$RIZI_DEV_STATE_FILE")"
    place=$(control_at "$chip")
    glide_to "$place"
    xdotool mousedown 1
    glide_to "$((${place% *} + 12)) $((${place#* } + 10))"
}
add_fact() {
    click_settled "Add Fact"
    wait_for 10 shows "Quick fact" || fail "no fact editor: $(cat "$RIZI_DEV_STATE_FILE")"
    click_settled "Quick fact"
    xdotool type --delay 20 "$1"
    xdotool key --clearmodifiers Return
    wait_for 15 chip_for "$1" >/dev/null || fail "the fact $1 did not show: $(cat "$RIZI_DEV_STATE_FILE")"
    wait_for 10 absent "Quick fact" || fail "the editor stayed open"
}
# Tabs the keyboard onto the chip showing TEXT.
focus_chip() {
    local chip
    chip=$(chip_for "$1") || fail "no chip for $1"
    focused_on() { [[ "$(state focus)" == "$chip" ]]; }
    for _ in $(seq 12); do
        focused_on && return 0
        xdotool key --clearmodifiers Tab
        wait_for 1 focused_on && return 0
    done
    fail "the keyboard never reached the chip $chip (it is on $(state focus))"
}

# The chip whose accessible name is an emoji, a space and TEXT: prints its name.
chip_for() {
    /usr/bin/python3 -c 'import json,sys
for name in json.load(open(sys.argv[1]))["controls"]:
    head, _, text = name.partition(" ")
    if text == sys.argv[2] and head and not head.isascii():
        print(name); sys.exit(0)
sys.exit(1)' "$RIZI_DEV_STATE_FILE" "$1" 2>/dev/null
}

open_new_notebook
walk_setup
make_client "Robin Hood" "Robin Hood"
wait_for 10 shows "Add Fact" || fail "no facts board on the record: $(cat "$RIZI_DEV_STATE_FILE")"
shot facts-empty

click_settled "Add Fact"
wait_for 10 shows "Quick fact" || fail "no fact editor: $(cat "$RIZI_DEV_STATE_FILE")"
shot facts-editor
# The sheet may still be coming in under a loaded machine: the field takes the keyboard once
# clicked where it has come to rest, so no letter goes elsewhere.
click_settled "Quick fact"
xdotool type --delay 20 "Walks the dog every morning"
xdotool key --clearmodifiers Return
wait_for 15 chip_for "Walks the dog every morning" >/dev/null ||
    fail "the fact did not show with an emoji: $(cat "$RIZI_DEV_STATE_FILE")"
wait_for 10 absent "Quick fact" || fail "the editor stayed open"
control log | grep -q manual_fact_emoji || fail "the service was not asked for the emoji"
shot facts-added
echo "a fact added with Return got its emoji from the service"

chip=$(chip_for "Walks the dog every morning")
click_settled "$chip"
wait_for 10 shows "Quick fact" || fail "the chip did not open the editor"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "Walks two dogs"
xdotool key --clearmodifiers Return
wait_for 10 chip_for "Walks two dogs" >/dev/null || fail "the edit did not show: $(cat "$RIZI_DEV_STATE_FILE")"
echo "the chip opened the editor and the edit was saved"

for text in "Plays chess" "Likes green tea" "Has a sister"; do add_fact "$text"; done
expect_order "Walks two dogs|Plays chess|Likes green tea|Has a sister"
shot facts-four

# Carried onto the first chip's place, the last fact becomes the first.
first=$(control_at "$(chip_for "Walks two dogs")")
pick_up "Has a sister"
glide_to "$first"
shot facts-carrying
xdotool mouseup 1
expect_order "Has a sister|Walks two dogs|Plays chess|Likes green tea"
echo "a chip carried to another place changed the order"

# Escape during a carry puts the saved order back, and the release changes nothing.
first=$(control_at "$(chip_for "Has a sister")")
pick_up "Likes green tea"
glide_to "$first"
# The carried chip is drawn under the pointer; the first one made room for it.
moved_aside() { [[ "$(control_at "$(chip_for "Has a sister")")" != "$first" ]]; }
wait_for 10 moved_aside || fail "the chips did not make room for the carried one: $(cat "$RIZI_DEV_STATE_FILE")"
xdotool key Escape
expect_order "Has a sister|Walks two dogs|Plays chess|Likes green tea"
xdotool mouseup 1
sleep 0.5
expect_order "Has a sister|Walks two dogs|Plays chess|Likes green tea"
echo "Escape during a carry put the order back"

# Carried onto the trash below the card, a fact is deleted.
pick_up "Likes green tea"
wait_for 10 trash_at >/dev/null || fail "no trash while a fact is carried: $(cat "$RIZI_DEV_STATE_FILE")"
glide_to "$(trash_at)"
shot facts-over-trash
xdotool mouseup 1
expect_order "Has a sister|Walks two dogs|Plays chess"
echo "a chip carried to the trash was deleted"

# From the keyboard alone: Alt with an arrow moves a fact; the chip's menu deletes one.
focus_chip "Plays chess"
xdotool key --clearmodifiers alt+Left
expect_order "Has a sister|Plays chess|Walks two dogs"
focus_chip "Walks two dogs"
xdotool key --clearmodifiers Menu
sleep 0.5
xdotool key --clearmodifiers Up
xdotool key --clearmodifiers Return
expect_order "Has a sister|Plays chess"
echo "the keyboard moved one fact and deleted another"

kill -TERM "$app_pid"
wait_for 30 ended || fail "the program did not end after SIGTERM"
wait "$app_pid" || true
app_pid=""

restart_and_unlock
click_settled "Robin Hood"
wait_for 10 chip_for "Has a sister" >/dev/null || fail "the facts did not persist: $(cat "$RIZI_DEV_STATE_FILE")"
expect_order "Has a sister|Plays chess"
shot facts-after-restart
echo "the order and the deletions are there after a restart"

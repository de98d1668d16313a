#!/usr/bin/env bash
# A client's facts through the window on a private X display: "Add Fact" on a new client's
# record opens the editor with the keyboard in its text; Return saves, the fake service chooses
# the emoji, and the fact shows as a chip; the chip opens again from the keyboard and an edit is
# saved; after the program ends and the notebook is unlocked again the edited fact is still there.
#   facts_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER PAM_MATRIX
#                SCREENSHOT [PICTURES_DIR]
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6 pam_wrapper=$7 pam_matrix=$8 screenshot=$9
shots=${10:-}
source "$(dirname "$0")/e2e_common.sh"
source "$(dirname "$0")/e2e_window.sh"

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

kill -TERM "$app_pid"
wait_for 30 ended || fail "the program did not end after SIGTERM"
wait "$app_pid" || true
app_pid=""

restart_and_unlock
click_settled "Robin Hood"
wait_for 10 chip_for "Walks two dogs" >/dev/null || fail "the fact did not persist: $(cat "$RIZI_DEV_STATE_FILE")"
shot facts-after-restart
echo "the fact is there after a restart"

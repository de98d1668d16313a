#!/usr/bin/env bash
# The clients screen through the window on a private X display: a new notebook lists no clients;
# two clients are made with "New Client" (each record opens at once); the search finds one by
# parts of two words; hiding names shows initials in the rows and the record's title; a record
# opens from its row, is renamed (the sheet holds the full name) and the way back leads to the
# list again.
#   clients_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER PAM_MATRIX
#                  SCREENSHOT [PICTURES_DIR]
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6 pam_wrapper=$7 pam_matrix=$8 screenshot=$9
shots=${10:-}
source "$(dirname "$0")/e2e_common.sh"
source "$(dirname "$0")/e2e_window.sh"

open_new_notebook
walk_setup
expect_state section clients
wait_for 10 control_at "No clients yet" >/dev/null || fail "a new notebook does not say it has no clients: $(cat "$RIZI_DEV_STATE_FILE")"
shot clients-empty
echo "a new notebook has no clients yet"

# Makes a client (its record opens at once) and goes back to the list.
new_client() {
    make_client "$1" "$2"
    click_settled Back
    wait_for 10 shows "New Client" || fail "Back did not lead to the list: $(cat "$RIZI_DEV_STATE_FILE")"
}
new_client "  Mary Ann Smith  " "Mary Ann Smith"
new_client "Tom Jones" "Tom Jones"
wait_for 10 shows "Mary Ann Smith" || fail "Mary Ann Smith is not listed"
wait_for 10 shows "Tom Jones" || fail "Tom Jones is not listed"
echo "two clients made; each record opened at once and Back led to the list"

click_settled "Search clients"  # the list may still be sliding back in
xdotool type --delay 30 "ann smi"
wait_for 10 absent "Tom Jones" || fail "the search still lists Tom Jones"
shows "Mary Ann Smith" || fail "the search lost Mary Ann Smith"
shot clients-search
echo "\"ann smi\" finds Mary Ann Smith alone"

click_control "Hide names"
wait_for 10 shows "M A S" || fail "the row does not show initials: $(cat "$RIZI_DEV_STATE_FILE")"
absent "Mary Ann Smith" || fail "the full name is still on screen"
shot clients-initials
click_settled "M A S"
wait_for 10 shows Back || fail "the record did not open from its row"
wait_for 10 shows "Rename Client" || fail "no rename button on the record"
absent "Mary Ann Smith" || fail "the record shows the full name while names are hidden"
shows "M A S" || fail "the record's title does not show the initials"
shot clients-record
echo "names hidden: the row and the record's title show initials"

click_settled "Rename Client"
wait_for 10 shows "Client name" || fail "no Rename Client sheet"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "Mary Smith"
xdotool key --clearmodifiers Return
wait_for 10 shows "M S" || fail "the renamed title does not show the new initials: $(cat "$RIZI_DEV_STATE_FILE")"
click_control "Show names"
wait_for 10 shows "Mary Smith" || fail "the new name does not show: $(cat "$RIZI_DEV_STATE_FILE")"
echo "renamed; the title follows"

click_settled Back
wait_for 10 shows "New Client" || fail "Back did not lead to the list"
wait_for 10 absent Back || fail "the record is still shown"
click_settled "Clear search"
wait_for 10 shows "Tom Jones" || fail "clearing the search did not list every client"
shows "Mary Smith" || fail "the renamed client is not listed"
shot clients-list
echo "back on the list with the renamed client"

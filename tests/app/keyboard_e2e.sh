#!/usr/bin/env bash
# A newcomer on a 1280 by 800 laptop screen who uses the keyboard alone: Tab to "Continue with
# Google", the terms accepted in their sheet, the notebook made (a wrong password first, which
# the password sheet refuses and keeps open, then the right one), its recovery words set up, the
# notebook locked and unlocked; then, over the sessions the notebook is seeded with, the clients screen (a client opened
# from the list and left again by its back button) and a session's page, every Tab stop of which
# has a name. No pointer is moved; each step goes by the control that has the keyboard.
#   keyboard_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER PAM_MATRIX
#                   SCREENSHOT [PICTURES_DIR]
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6 pam_wrapper=$7 pam_matrix=$8 screenshot=$9
shots=${10:-}
e2e_screen=1280x800x24
export RIZI_DEV_SEED_SESSIONS="$(dirname "$0")/fixtures/sessions_seed.json"
source "$(dirname "$0")/e2e_common.sh"
source "$(dirname "$0")/e2e_window.sh"
control state --json '{"terms_of_use_required":true,"privacy_policy_required":true}' >/dev/null

focused_on() { [[ "$(state focus)" == "$1" ]]; }
# Presses Tab until NAME has the keyboard (the state file follows the focus).
tab_to() {
    local name=$1
    for _ in $(seq 1 40); do
        focused_on "$name" && return 0
        xdotool key --clearmodifiers Tab
        wait_for 1 focused_on "$name" && return 0
    done
    fail "Tab never reached $name; the keyboard is on '$(state focus)' in $(cat "$RIZI_DEV_STATE_FILE")"
}
press_return() { xdotool key --clearmodifiers Return; }

start_program
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true  # may never report focus
expect_state content signIn
eval "$(xdotool getwindowgeometry --shell "$window")"
((X >= 0 && Y >= 0 && X + WIDTH <= 1280 && Y + HEIGHT <= 800)) ||
    fail "the window ($WIDTH x $HEIGHT at $X,$Y) does not fit the 1280 by 800 screen"
tab_to "Continue with Google"
shot keyboard-01-sign-in
press_return
wait_for 15 control_at "Agree and Continue" >/dev/null || fail "no agreement sheet"
tab_to "Agree and Continue"
press_return
signed_in() { [[ -n "$(session)" ]]; }
wait_for 15 signed_in || fail "no session after accepting the terms"
expect_state content vault
expect_state phase setup
tab_to Continue
press_return
echo "signed in and accepted the terms from the keyboard"

# A wrong password: the sheet stays, says why, and takes the next try.
wait_for_password_prompt
wait_for 10 focused_on Password || fail "the password sheet did not take the keyboard"
xdotool type --delay 20 "not the password"
press_return
refused() { [[ -n "$(state focusDescription)" ]] && focused_on Password; }
wait_for 15 refused || fail "a wrong password was not refused in the sheet: $(cat "$RIZI_DEV_STATE_FILE")"
expect_state phase setup
is_state error "" || fail "a refused try showed an error on the screen: $(state error)"
shot keyboard-02-refused screen
type_password
expect_state content library
# The recovery words setup a new notebook asks for, walked from the keyboard: the practice's
# name, the agreement accepted in its reader, the PDF saved, the asked word typed where the
# keyboard already is, the box ticked with Space and the setup finished.
wait_for 15 shows Name || fail "no recovery words setup: $(cat "$RIZI_DEV_STATE_FILE")"
tab_to Name
xdotool type --delay 20 "Dana Whitfield"
tab_to Continue
press_return
wait_for 10 shows "Open Business Associate Agreement" || fail "no agreement step: $(cat "$RIZI_DEV_STATE_FILE")"
tab_to "Open Business Associate Agreement"
press_return
wait_for 10 shows Accept || fail "no agreement to accept: $(cat "$RIZI_DEV_STATE_FILE")"
tab_to Accept
press_return
accepted() { absent Accept && shows Continue; }
wait_for 15 accepted || fail "the agreement was not accepted: $(cat "$RIZI_DEV_STATE_FILE")"
# A desktop gives the keyboard back to the window when a window of its own closes; no window
# manager runs here, so the run does it (after the reader, after the file dialog).
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true
tab_to Continue
press_return
wait_for 10 shows "Save recovery PDF" || fail "no recovery words step: $(cat "$RIZI_DEV_STATE_FILE")"
shot keyboard-02b-recovery-words
tab_to "Save recovery PDF"
press_return
answer_file_dialog "Save recovery PDF" "$workdir/recovery.pdf"
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true
wait_for 10 shows "Finish setup" || fail "the recovery PDF was not saved: $(cat "$RIZI_DEV_STATE_FILE")"
word=$(asked_word "$workdir/recovery.pdf") || fail "no asked word found in the recovery PDF"
asked=$(state focus)
[[ "$asked" =~ ^Word\ [0-9]+$ ]] || fail "the word to type back does not have the keyboard: '$asked'"
xdotool type --delay 20 "$word"
tab_to "I can access this PDF if I lose this computer."
xdotool key --clearmodifiers space
tab_to "Finish setup"
press_return
wait_for 20 absent "Finish setup" || fail "the setup did not finish: $(cat "$RIZI_DEV_STATE_FILE")"
echo "made the notebook after one refused password"

tab_to "Lock Notebook"
press_return
expect_state closing False
expect_state content vault
expect_state phase native
tab_to "Unlock with Login Password"
press_return
wait_for_password_prompt
wait_for 10 focused_on Password || fail "the password sheet did not take the keyboard"
type_password
expect_state completingUnlock False
expect_state content library
shot keyboard-03-library
echo "locked and unlocked from the keyboard"

# The clients screen: the list under a name of its own, the client the keyboard is on opened with
# Return, and back from the record by the back button.
tab_to "Client list"
press_return
wait_for 10 shows Back || fail "Return on the client list opened no record: $(cat "$RIZI_DEV_STATE_FILE")"
tab_to Back
press_return
wait_for 10 absent Back || fail "Return on Back did not go back from the client's record"
echo "opened a client and went back to the list from the keyboard"

# A session's page: the sessions section, a session chosen with the arrow keys, then a round of
# Tab through the page that meets no stop without a name.
tab_to Sessions
press_return
expect_state section sessions
tab_to "Session list"
xdotool key --clearmodifiers Down
chosen() { [[ -n "$(state selectedTitle)" ]]; }
wait_for 10 chosen || fail "the arrow keys chose no session"
shot keyboard-04-session
stops=0
moved_from() { [[ "$(state focus)" != "$1" ]]; }
while ((stops < 60)); do
    before=$(state focus)
    xdotool key --clearmodifiers Tab
    stops=$((stops + 1))
    wait_for 2 moved_from "$before" || true # two stops in a row may share a name
    name=$(state focus)
    [[ -n "$name" ]] || fail "Tab stop $stops of the session page has no name: $(cat "$RIZI_DEV_STATE_FILE")"
    [[ "$name" == "Session list" ]] && break
done
[[ "$(state focus)" == "Session list" ]] || fail "Tab never came round to the session list"
echo "walked the session page's $stops Tab stops, each with a name"

#!/usr/bin/env bash
# The sessions page through the window on a private X display, over a notebook seeded with two
# clients' finished sessions: a click opens a session, the arrow keys move the selection, the
# transcript pill expands and its find bar steps through "Résumé", "RESUME" and "resume", four
# notches of the wheel over the session page step to the next older session, and a rename
# survives the program's restart.
#   sessions_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER PAM_MATRIX
#                   SCREENSHOT [PICTURES_DIR]
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6 pam_wrapper=$7 pam_matrix=$8 screenshot=$9
shots=${10:-}
source "$(dirname "$0")/e2e_common.sh"
source "$(dirname "$0")/e2e_window.sh"
export RIZI_DEV_SEED_SESSIONS="$(dirname "$0")/fixtures/sessions_seed.json"

open_new_notebook
walk_setup
click_control_until Sessions section sessions
wait_for 10 control_at "Work worries" >/dev/null || fail "the seeded sessions are not listed: $(cat "$RIZI_DEV_STATE_FILE")"
shot sessions-list
echo "the sessions page lists the seeded sessions by day"

click_control "Work worries"
expect_state selectedTitle "Work worries"
xdotool key --clearmodifiers Down
expect_state selectedTitle "Sleep and routines"
xdotool key --clearmodifiers Down
expect_state selectedTitle "Intake"
xdotool key --clearmodifiers Up
xdotool key --clearmodifiers Up
expect_state selectedTitle "Work worries"
echo "the arrow keys move the selection across days"

# The finished session's transcript is the pill under its board: a click expands it for reading,
# and the find bar comes out with it.
click_control "Transcript"
click_control "Search the transcript"
xdotool type --delay 30 "resume"
wait_for 10 control_at "Matching passage 1 of 3" >/dev/null || fail "no three hits for resume: $(cat "$RIZI_DEV_STATE_FILE")"
shot sessions-search
xdotool key --clearmodifiers Return
wait_for 10 control_at "Matching passage 2 of 3" >/dev/null || fail "Return did not step to the second hit"
xdotool key --clearmodifiers Return
wait_for 10 control_at "Matching passage 3 of 3" >/dev/null || fail "Return did not step to the third hit"
xdotool key --clearmodifiers Return
wait_for 10 control_at "Matching passage 1 of 3" >/dev/null || fail "the steps did not wrap to the first hit"
echo "the find bar steps through Résumé, RESUME and resume"

# Four notches of a plain wheel over the session's header take one step to the older session
# (once the find field has let the keyboard go: a wheel over a page being typed in only scrolls).
click_control "Work worries"
eval "$(xdotool getwindowgeometry --shell "$window")"
header=$(control_at "Rename") || fail "no rename button on the session's page"
xdotool mousemove $((X + ${header% *})) $((Y + ${header#* }))
sleep 0.3
# Three notches are not a step, and a pause starts the count again.
xdotool click --repeat 3 --delay 40 5
sleep 0.6
expect_state selectedTitle "Work worries"
xdotool click --repeat 4 --delay 40 5
expect_state selectedTitle "Sleep and routines"
echo "four notches of the wheel select the next older session"

click_settled "Rename"
wait_for 10 control_at "Rename Session" >/dev/null || fail "no rename sheet"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "  Evening routines  "
xdotool key --clearmodifiers Return
expect_state selectedTitle "Evening routines"
echo "renamed; the name is trimmed"

# The desktop session ends: the program saves and ends by itself.
kill -TERM "$app_pid"
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 30 ended || fail "the program did not end after SIGTERM"
wait "$app_pid" || true
app_pid=""

restart_and_unlock
click_control_until Sessions section sessions
wait_for 10 control_at "Evening routines" >/dev/null || fail "the new name did not survive the restart: $(cat "$RIZI_DEV_STATE_FILE")"
shot sessions-after-restart
echo "the rename survives the restart"

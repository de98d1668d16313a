#!/usr/bin/env bash
# A session's steps after its recording (speakers, title, fact pass, cards) are never lost to what ends the
# recording early, through the window on a private X display against the fake services and the
# sound test bed. Three recordings, each of one client, each hearing a two-voice flite dialogue:
#   1. "Lock Notebook" mid-recording, then unlock: the session gets its title and cards.
#   2. closing the window during a recording asks first; "Finish and Quit" ends the program at
#      once, and after a restart the session gets its title and cards, its speakers kept.
#   3. SIGKILL mid-recording, then a restart: the lines saved so far get a title and cards.
# After each, a clean quit and rizi-notebook read the stored title, lines and the fact suggestions
# the final fact pass left for the client.
#   unfinished_sessions_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION
#                              PAM_WRAPPER PAM_MATRIX SCREENSHOT NOTEBOOK_TOOL [PICTURES_DIR]
# Runs inside tests/support/with_pulseaudio.sh and tests/support/with_keyring.sh. Exits 77
# (skipped) without flite or paplay.
set -euo pipefail
here=$(dirname "$0")
source "$here/e2e_sound_bed.sh"
source "$here/e2e_common.sh"
source "$here/e2e_window.sh"

dialogue="$workdir/dialogue"
python3 "$here/../transcription/make_dialogue.py" "$dialogue" --dialogue 0 --tracks
# What the fake language model answers; the name comes through the card service as a text card.
# Each part's session gets a title of its own, so the sessions page tells them apart.
answer_with_title() {
    title=$1
    control state --json '{"completion": {"outputs": {
        "custom_insight_card": "{\"text\":\"'"$title"'\"}",
        "custom_insight_card.checklist": "{\"items\":[{\"title\":\"Keep a worry list by the bed\"}]}",
        "custom_insight_card.dated_checklist": "{\"items\":[{\"title\":\"Try the worry list for a week\"}]}"}},
        "insight_jobs": {"running_polls": 0}}' >/dev/null
}

recording_runs() { is_state recording True && shows "Stop recording"; }
# Makes the client, starts its session and plays the dialogue into it: the therapist in the room,
# the client on the computer's output.
record_dialogue() {
    make_client "$1" "$1"
    click_settled "New Session"
    wait_for 30 recording_runs || fail "no recording after New Session: $(cat "$RIZI_DEV_STATE_FILE")"
    paplay --device="$RIZI_TEST_ROOM_SINK" "$dialogue.speaker0.wav" &
    local therapist=$!
    paplay --device="$RIZI_TEST_SOUND_SINK" "$dialogue.speaker1.wav" &
    local client_voice=$!
    wait "$therapist" || fail "the therapist's voice did not play"
    wait "$client_voice" || fail "the client's voice did not play"
}
# On the sessions page the session shows under the title the language model gave it, and its
# board shows the generated cards.
expect_finished() {
    click_control_until Sessions section sessions
    wait_for 60 shows "$title" || fail "$1: no session titled \"$title\": $(cat "$RIZI_DEV_STATE_FILE")"
    click_settled "$title"
    expect_state selectedTitle "$title"
    wait_for 60 board_cards >/dev/null || fail "$1: the board shows no generated cards: $(cat "$RIZI_DEV_STATE_FILE")"
    echo "$1: the session got its title and cards ($(board_cards))"
}
quit_cleanly() {
    timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+q
    expect_exit 60 "after Ctrl+Q"
}
# The stored session titled TITLE has its lines and fact suggestions for its client; with
# SPEAKERS, that many separated speakers.
expect_stored() {
    local speakers=${1:-} listed id
    listed=$(notebook list) || fail "rizi-notebook cannot read the notebook"
    id=$(awk -v title="$title" '{ id = $1; $1 = ""; if (substr($0, 2) == title) print id }' <<<"$listed")
    [[ -n "$id" ]] || fail "no session titled \"$title\": $listed"
    notebook show "$id" >"$workdir/shown.json" || fail "rizi-notebook cannot show $id"
    python3 - "$workdir/shown.json" "$speakers" <<'PY' || fail "the stored session: $(cat "$workdir/shown.json")"
import json, sys
shown = json.load(open(sys.argv[1]))
assert shown["lines"], "no transcript lines"
assert shown["factSuggestions"], "no fact suggestions for the session's client"
if sys.argv[2]:
    speakers = {line["speaker"] for line in shown["lines"] if line["speaker"].startswith("Speaker ")}
    assert len(speakers) >= int(sys.argv[2]), f"speakers {sorted({line['speaker'] for line in shown['lines']})}"
PY
    echo "the notebook holds \"$title\" with its lines and fact suggestions"
}

# 1. The lock ends the recording; the unlock finishes the session.
answer_with_title "Sleep and morning worries"
open_new_notebook
walk_setup
expect_state section clients
record_dialogue "Dana Reyes"
click_control "Lock Notebook"
expect_state content vault
expect_state phase native
expect_state closing False
echo "locked during a recording"
# The board shown at the lock reads its cards' prompts as the notebook closes: no alert comes of it.
[[ -z "$(state error)" ]] || fail "the lock left the alert \"$(state error)\""
# The lock screen comes in as the doors end: its button is pressed once it answers.
for _ in 1 2 3; do
    click_control "Unlock with Login Password"
    wait_for 5 password_prompt && break
done
password_prompt || fail "no password prompt after the lock: $(cat "$RIZI_DEV_STATE_FILE")"
click_control Password
type_password
expect_state content library
expect_finished "after the lock"
shot after-lock
quit_cleanly
expect_stored

# 2. "Finish and Quit" saves the recording and quits at once; the next start finishes it.
restart_and_unlock
record_dialogue "Sam Ortiz"
"$here/../support/close_window.py" "$window"
expect_state quitAlert True
answer_quit_alert Return  # "Finish and Quit"
expect_exit 60 "after Finish and Quit"
echo "Finish and Quit saved the recording and ended the program"
answer_with_title "Work stress"
restart_and_unlock
expect_finished "after Finish and Quit and a restart"
quit_cleanly
expect_stored 2

# 3. Killed while recording; the next start finishes what was saved.
restart_and_unlock
record_dialogue "Ada Brooks"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
echo "killed during a recording"
answer_with_title "Weekend plans"
restart_and_unlock
expect_finished "after SIGKILL and a restart"
quit_cleanly
expect_stored

#!/usr/bin/env bash
# A session recorded through the window, on a private X display against the fake services and the
# sound test bed: sign in, make the notebook, make a client on the clients screen, open it and
# start a session with its "New Session" button. A two-voice dialogue spoken by flite plays while
# it records, the therapist's voice into the room (heard by the microphone) and the client's voice
# into the computer's output (recorded from its monitor). Stop; the session's board shows its
# transcript and its cards, then the title the fake language model gives. After a clean quit the
# notebook, read by rizi-notebook, holds the transcript with two speakers and the title; the word
# error rate, the diarization error rate and the time from Stop to the title are printed (reported,
# not judged, beyond sanity). The therapist's name is saved in the settings' profile first, and
# the fake language model's speaker decision names the first speaker the therapist and the second
# the client: the stored lines carry those names instead of "Speaker N". Locked after the stop, the
# copies of the session's text in the program's core dump are counted (gcore; reported); started
# again and unlocked, a second client is made for what follows.
# Then the quit during a recording: closing the window asks first, "Keep Recording" keeps the
# program running, "Finish and Quit" saves the session and exits 0; and on a second start the
# desktop session ending (SIGTERM) during a recording saves it and ends the program.
#   record_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER PAM_MATRIX
#                 SCREENSHOT NOTEBOOK_TOOL [PICTURES_DIR]
# Runs inside tests/support/with_pulseaudio.sh (the sound bed; PULSE_SERVER reaches the program)
# and tests/support/with_keyring.sh. Exits 77 (skipped) without flite or paplay.
set -euo pipefail
here=$(dirname "$0")
source "$here/e2e_sound_bed.sh"
source "$here/e2e_common.sh"
source "$here/e2e_window.sh"
source "$here/core_counts.sh"

# The dialogue, one track per voice, both as long as the whole.
dialogue="$workdir/dialogue"
# RECORD_DIALOGUE_SECONDS repeats its lines until it lasts that long (a bench's longer run).
dialogue_length=()
[[ -n "${RECORD_DIALOGUE_SECONDS:-}" ]] && dialogue_length=(--seconds "$RECORD_DIALOGUE_SECONDS")
python3 "$here/../transcription/make_dialogue.py" "$dialogue" --dialogue 0 --tracks "${dialogue_length[@]}"
# What the fake language model answers: the session's name comes through the card service as a
# text card, so text cards say the title too; checklists list one item. Jobs answer at their first
# poll, so the time to the title is the program's own. The speaker decision names the first
# speaker the therapist and the second the client; it answers whatever predicates the program
# asks, so a separation that finds a third voice is not failed for a reply that leaves it out.
# One setting: each replaces the outputs before.
title="Sleep and morning worries"
therapist_name="Dr. Ana Ruiz"
control state --json '{"completion": {"outputs": {
    "custom_insight_card": "{\"text\":\"'"$title"'\"}",
    "custom_insight_card.checklist": "{\"items\":[{\"title\":\"Keep a worry list by the bed\"}]}",
    "custom_insight_card.dated_checklist": "{\"items\":[{\"title\":\"Try the worry list for a week\"}]}"},
    "speaker_probabilities": {"speaker_0_therapist": 0.97, "speaker_0_client": 0.03,
                              "speaker_1_therapist": 0.03, "speaker_1_client": 0.97}},
    "insight_jobs": {"running_polls": 0}}' >/dev/null

client="Dana Reyes"
recording_runs() { is_state recording True && shows "Stop recording"; }
start_session() {
    click_settled "New Session"
    wait_for 30 recording_runs || fail "no recording after New Session: $(cat "$RIZI_DEV_STATE_FILE")"
}
play_room_noise
open_new_notebook
walk_setup "$therapist_name"
expect_state section clients
# The profile's name, saved again on the settings page.
click_control_until Settings section settings
click_settled Name
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$therapist_name"
click_control Save
click_control_until Clients section clients
make_client "$client" "$client"
start_session
shot recording
echo "New Session on the client's record started a recording"

# With RECORD_CPU_REPORT set, the program's processor time by thread while it records 10 s of
# silence and then the dialogue goes to that file (scripts/bench).
cpu_snapshot() { python3 "$here/thread_cpu.py" snapshot "$app_pid" "$workdir/cpu.$1.json"; }
cpu_report() {  # FROM TO SECONDS LABEL
    python3 "$here/thread_cpu.py" report "$workdir/cpu.$1.json" "$workdir/cpu.$2.json" "$3" "$4" |
        tee -a "$RECORD_CPU_REPORT"
}
if [[ -n "${RECORD_CPU_REPORT:-}" ]]; then
    cpu_snapshot silence
    sleep 10
    cpu_snapshot dialogue
    cpu_report silence dialogue 10 "recording silence"
    dialogue_started=$EPOCHREALTIME
fi
paplay --device="$RIZI_TEST_ROOM_SINK" "$dialogue.speaker0.wav" &
therapist=$!
paplay --device="$RIZI_TEST_SOUND_SINK" "$dialogue.speaker1.wav" &
client_voice=$!
wait "$therapist" || fail "the therapist's voice did not play"
wait "$client_voice" || fail "the client's voice did not play"
echo "the dialogue played: the therapist in the room, the client on the computer"
if [[ -n "${RECORD_CPU_REPORT:-}" ]]; then
    cpu_snapshot played
    cpu_report dialogue played "$(python3 -c 'import sys; print(float(sys.argv[2]) - float(sys.argv[1]))' \
        "$dialogue_started" "$EPOCHREALTIME")" "recording a two-voice dialogue"
fi

click_control "Stop recording"
stopped_at=$EPOCHREALTIME
wait_for 60 is_state selectedTitle "$title" || fail "the session was not named: $(state selectedTitle)"
named_at=$EPOCHREALTIME
echo "stopped; the session is named \"$title\""
wait_for 60 shows Transcript || fail "the session's board shows no transcript tile: $(cat "$RIZI_DEV_STATE_FILE")"
wait_for 60 board_cards >/dev/null || fail "the board shows no generated cards: $(cat "$RIZI_DEV_STATE_FILE")"
echo "the board shows the transcript tile and the generated cards: $(board_cards)"
shot session-board
wait_for 10 is_state recording False || fail "the recording did not end"
stop_to_title=$(python3 -c 'import sys; print(f"{float(sys.argv[2]) - float(sys.argv[1]):.1f}")' "$stopped_at" "$named_at")

# A locked notebook keeps none of the recorded session's text in the program's memory: the
# client's name, the title and the session's three longest lines, in a core dump after the lock.
click_control "Lock Notebook"
expect_state content vault
expect_state closing False
session_titled() {
    awk -v title="$1" '{ id = $1; $1 = ""; if (substr($0, 2) == title) print id }' <<<"$(notebook list)"
}
notebook show "$(session_titled "$title")" >"$workdir/locked.json" || fail "rizi-notebook cannot show the session"
mapfile -t longest < <(python3 -c 'import json, sys
lines = sorted((line["text"] for line in json.load(open(sys.argv[1]))["lines"]), key=len, reverse=True)
print("\n".join(lines[:3]))' "$workdir/locked.json")
sleep 5  # what the lock let go goes in the turns after it
# Reported, not judged: one run in a few still finds one copy of the title here, not yet placed
# (app_lock_memory_end_to_end is the judged count, over a seeded notebook).
count_in_core "after the lock" "$client" "$title" "${longest[@]}"
kill -TERM "$app_pid"
expect_exit 10 "after SIGTERM while locked"
restart_and_unlock
expect_state section clients
make_client "Lee Park" "Lee Park"

# The quit during a recording: asked first; kept; then finished and saved. The window is looked up
# again before each close: showing or hiding it may give it a new X window.
visible_window() { window=$(xdotool search --onlyvisible --name '^Rizi Divirur$' 2>/dev/null | head -1) && [[ -n "$window" ]]; }
start_session
wait_for 10 visible_window || fail "no window to close during the recording"
"$here/../support/close_window.py" "$window"
expect_state quitAlert True
shot quit-alert screen
answer_quit_alert Escape  # "Keep Recording"
expect_state quitAlert False
kill -0 "$app_pid" 2>/dev/null || fail "the program ended although the recording was kept"
expect_state recording True
# Closing hid the window; it is shown again with the question, in a new X window.
wait_for 10 visible_window || fail "the window did not come back after Keep Recording"
echo "closing during a recording asks first; Keep Recording keeps the program running"
"$here/../support/close_window.py" "$window"
expect_state quitAlert True
answer_quit_alert Return  # "Finish and Quit", the alert's default
expect_exit 60 "after Finish and Quit"
echo "Finish and Quit finished the recording and exited 0"

listed=$(notebook list) || fail "rizi-notebook cannot read the notebook"
[[ $(wc -l <<<"$listed") -eq 2 ]] || fail "the notebook does not hold both sessions: $listed"
recorded=$(session_titled "$title")
[[ -n "$recorded" ]] || fail "no session titled \"$title\": $listed"
notebook show "$recorded" >"$workdir/shown.json" || fail "rizi-notebook cannot show the session"
# A loop of runs keeps what each one scored and the program's log, to look into a run that
# scored badly.
if [[ -n "${RIZI_E2E_KEEP:-}" ]]; then
    mkdir -p "$RIZI_E2E_KEEP" && cp "$workdir/shown.json" "$workdir/app.log" "$dialogue".* "$RIZI_E2E_KEEP/"
fi
scores=$(python3 "$here/record_scores.py" "$workdir/shown.json" "$dialogue") || fail "the transcript could not be scored"
echo "$scores"
[[ -z "${RECORD_CPU_REPORT:-}" ]] || echo "$scores" >>"$RECORD_CPU_REPORT"
awk '/^word error rate/ { exit !($4 < 1.0) }' <<<"$scores" || fail "the transcript has almost nothing of the dialogue"
echo "Stop→title $stop_to_title s"
python3 - "$workdir/shown.json" "$title" "$therapist_name" <<'PY' || fail "the stored session: $(cat "$workdir/shown.json")"
import json, sys
shown = json.load(open(sys.argv[1]))
assert shown["title"] == sys.argv[2], f"title {shown['title']!r}"
assert shown["lines"], "no transcript lines"
# The two voices as two separated speakers, the therapist's lines under the saved profile's name;
# a stray word the separation could not place may stay "Unknown speaker".
speakers = {line["speaker"] for line in shown["lines"] if line["speaker"] != "Unknown speaker"}
assert len(speakers) == 2 and sys.argv[3] in speakers, \
    f"speakers {sorted(speakers)}, speaker separation {shown['speakerState']}: {shown['speakerError']}"
print(f"the notebook holds the title, {len(shown['lines'])} lines and two speakers ({', '.join(sorted(speakers))})")
# The final fact pass after Stop: the fake language model proposes the first words of the first
# line as a fact, which waits for the clinician's review.
assert shown["factSuggestions"], "no fact suggestions for the session's client"
print(f"the client holds {len(shown['factSuggestions'])} fact suggestion(s) from the session")
PY

# The desktop session ending during a recording (SIGTERM at logout or shutdown): nobody answers a
# question, so the recording is finished and saved, then the program ends by itself.
restart_and_unlock
expect_state section clients
# A client of its own: the first client's page now opens on its latest session, and only a
# client's preparation page offers "New Session".
make_client "Sam Ortiz" "Sam Ortiz"
start_session
kill -TERM "$app_pid"
expect_exit 60 "after SIGTERM"
grep -q 'Ending for the system' "$workdir/app.log" || fail "the program did not save before ending"
[[ $(notebook list | wc -l) -eq 3 ]] || fail "the recording ended by SIGTERM was not saved: $(notebook list)"
echo "a session ending with SIGTERM saves the recording first and ends the program"

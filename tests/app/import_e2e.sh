#!/usr/bin/env bash
# A shared session imported through the window on a private X display: Ctrl+O, the session bundle
# picked in the file chooser, "Import" on the confirmation sheet; the new session is selected on
# the sessions page with its transcript and cards, and the notebook holds it with its lines after
# the program ends. Nothing of it waits in the staging folder afterwards. The same file opened with
# the program comes to the sheet as well, and Escape cancels it.
#   import_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER PAM_MATRIX
#                 SCREENSHOT NOTEBOOK_TOOL [PICTURES_DIR]
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6 pam_wrapper=$7 pam_matrix=$8 screenshot=$9
notebook_tool=${10}
shots=${11:-}
source "$(dirname "$0")/e2e_common.sh"
source "$(dirname "$0")/e2e_window.sh"

# A session bundle as another account shares it: one line of two words with a highlight, its
# analysis, its two cards (which stand in for the built-in ones) and a short recording.
bundle="$workdir/Shared session.dedo"
python3 - "$bundle" <<'PY'
import hashlib, json, struct, sys
line, first, second = "9A1C3E5F-1111-4222-8333-444455556666", "4D6F8A0C-1111-4222-8333-444455556666", "5E7A9B1D-1111-4222-8333-444455556666"
def word(i, text, start, end):
    return {"id": i, "text": text, "startSeconds": start, "endSeconds": end,
            "startTimecode": "2025-03-04T15:00:0%dZ" % start, "endTimecode": "2025-03-04T15:00:0%dZ" % end}
def anchor(i, index, token):
    return {"segmentID": line, "wordID": i, "wordIndex": index, "normalizedToken": token, "timeAtCreation": float(index)}
document = {
    "version": 1, "exportID": "7C0F5A2E-1111-4222-8333-444455556666", "exportedAt": "2025-03-04T16:00:00Z",
    "sourceAppVersion": "1.0", "sourceSessionID": "2B8E4D10-1111-4222-8333-444455556666",
    "session": {"title": "Shared check-in", "recordedAt": "2025-03-04T15:00:00Z", "durationSeconds": 2.0},
    "transcript": [{"id": line, "ordinal": 0, "startSeconds": 0.0, "endSeconds": 2.0, "speaker": "Speaker 1",
                    "text": "okay thanks", "words": [word(first, "okay", 0, 1), word(second, "thanks", 1, 2)]}],
    "markers": [{"id": "6F8B0C2E-1111-4222-8333-444455556666", "startAnchor": anchor(first, 0, "okay"),
                 "endAnchor": anchor(second, 1, "thanks"), "startSeconds": 0.0, "endSeconds": 2.0,
                 "startTimecode": "2025-03-04T15:00:00Z", "endTimecode": "2025-03-04T15:00:02Z", "note": "",
                 "color": "2D00D0", "createdAt": "2025-03-04T15:10:00Z", "updatedAt": "2025-03-04T15:10:00Z"}],
    "timeRanges": [],
    "analysis": {"schemaVersion": 1, "generatedAt": "2025-03-04T15:05:00Z", "model": "any", "transcriptHash": "any",
                 "state": "ready", "overview": "Brief greeting.", "keyPoints": ["Greeting"], "dueDates": [],
                 "actionItems": [{"id": "3C5E7A9B-1111-4222-8333-444455556666", "title": "Send the worksheet",
                                  "sourceSegmentID": line, "isCompleted": False}]},
    "insightCards": [
        {"id": "8A2C4E6F-1111-4222-8333-444455556666", "builtin": "summary", "title": "Their summary",
         "color": "green", "format": "text", "content": {"text": "A short, warm greeting."},
         "generatedAt": "2025-03-04T15:05:00Z", "model": "any", "isStale": False},
        {"id": "1B3D5F7A-1111-4222-8333-444455556666", "title": "Themes", "color": "coral", "format": "text",
         "content": {"text": "Gratitude comes up early."}, "isStale": False}],
}
doc = json.dumps(document).encode()
audio = bytes((i * 7 + 3) % 256 for i in range(3000))
manifest = json.dumps({"version": 2, "documentLength": len(doc), "documentSHA256": hashlib.sha256(doc).hexdigest(),
                       "audio": {"length": len(audio), "sha256": hashlib.sha256(audio).hexdigest(),
                                 "mediaType": "audio/mp4", "fileExtension": "m4a", "durationSeconds": 2.0}}).encode()
open(sys.argv[1], "wb").write(b"TAVIBND2" + struct.pack(">I", len(manifest)) + manifest + doc + audio)
PY

open_new_notebook
walk_setup
xdotool key --clearmodifiers ctrl+o
chooser=""
chooser_shown() { chooser=$(xdotool search --name '^Import Dedo Session$' 2>/dev/null | head -1) && [[ -n "$chooser" ]]; }
wait_for 10 chooser_shown || fail "Ctrl+O opened no file chooser"
timeout 10 xdotool windowfocus --sync "$chooser" 2>/dev/null || true
xdotool type --delay 20 "$bundle"
xdotool key --clearmodifiers Return
# The confirmation sheet gives the keyboard to its "Import" button.
wait_for 15 is_state focus Import || fail "no confirmation sheet: $(cat "$RIZI_DEV_STATE_FILE"); $(tail -5 "$workdir/app.log")"
shot import-sheet screen
echo "the picked bundle waits on the confirmation sheet"
staged=$(find "$XDG_DATA_HOME" "$HOME" -path '*/PendingDedoImports/*' -type f 2>/dev/null | wc -l)
[[ $staged -eq 2 ]] || fail "expected the staged bundle and its recording, found $staged files"

xdotool key --clearmodifiers Return
expect_state section sessions
expect_state selectedTitle "Shared check-in"
wait_for 10 shows "Transcript" || fail "the imported session shows no transcript: $(cat "$RIZI_DEV_STATE_FILE")"
# The board shows the shared cards as they came, in place of the account's built-in cards, and
# nothing is generated for it.
cards=""
cards_shown() { cards=$(board_cards) && [[ "$cards" == "Their summary, Themes" ]]; }
wait_for 15 cards_shown || fail "the imported session's cards are not on its board ($cards): $(cat "$RIZI_DEV_STATE_FILE")"
shot imported-session
echo "the imported session is selected on the sessions page with its transcript and cards ($cards)"
staged=$(find "$XDG_DATA_HOME" "$HOME" -path '*/PendingDedoImports/*' -type f 2>/dev/null | wc -l)
[[ $staged -eq 0 ]] || fail "$staged staged files were left after the import"

# The same file opened with the program (as the file manager does): the running program takes
# it over the single-instance socket; Escape on the sheet cancels and nothing more is kept.
env "${program_env[@]}" "$program" "$bundle" >>"$workdir/second.log" 2>&1 || fail "the second start failed: $(cat "$workdir/second.log")"
wait_for 15 is_state focus Import || fail "the opened file brought no confirmation sheet: $(cat "$RIZI_DEV_STATE_FILE")"
xdotool key --clearmodifiers Escape
not_on_sheet() { ! is_state focus Import; }
wait_for 10 not_on_sheet || fail "Escape did not close the sheet"
staged_gone() { [[ $(find "$XDG_DATA_HOME" "$HOME" -path '*/PendingDedoImports/*' -type f 2>/dev/null | wc -l) -eq 0 ]]; }
wait_for 10 staged_gone || fail "the cancelled import left its staged files"
echo "a file opened with the program comes to the sheet too, and Escape cancels it"

kill -TERM "$app_pid"
expect_exit 60 "after SIGTERM"
listed=$(notebook list)
[[ $(wc -l <<<"$listed") -eq 1 && "$listed" == *" Shared check-in" ]] || fail "the notebook does not list the import: $listed"
shown=$(notebook show "${listed%% *}")
[[ "$shown" == *'"text":"okay thanks"'* ]] || fail "the imported transcript is not in the notebook: $shown"
echo "the notebook holds the imported session with its transcript"

#!/usr/bin/env bash
# A recorded session from end to end, through the transcription service: a flite dialogue fed as a
# recording's chunk stream comes back as throttled revisions of the live transcript, the service's
# status and, once finished, lines labelled "Speaker 1" and "Speaker 2" that follow the dialogue's
# true turns; stopping while the speakers are told apart leaves "Speaker identification was
# interrupted.". rizi-transcribe on the same audio prints volatile and final results and the merged
# lines, each under an identifier of its own.
#   session_simulation_e2e.sh RIZI_SESSION_SIMULATION MODELDIR RIZI_TRANSCRIBE
# Exits 77 (skipped) without flite.
set -euo pipefail
tool=$1
models=$2
transcribe=$3
source "$(dirname "$0")/dialogue_bed.sh"

for dialogue in 0 2; do
    name="$work/dialogue$dialogue"
    python3 "$here/make_dialogue.py" "$name" --dialogue "$dialogue"
    "$tool" "$name.wav" --models "$models" >"$name.out" || fail "dialogue $dialogue: the simulation failed"
    grep -q '^revision from=0 ' "$name.out" || fail "dialogue $dialogue: no revision of the live transcript"
    grep -q '^status ready$' "$name.out" || fail "dialogue $dialogue: the status never read ready"
    grep -q '^speakers completed$' "$name.out" || fail "dialogue $dialogue: the speakers were not identified"
    # Each finished line's speaker against the true turn at its start: one label per voice.
    python3 "$here/score_session_lines.py" "$name.out" "$name.turns.json" --least 0.8 ||
        fail "dialogue $dialogue: the speakers do not follow the dialogue"
done

"$transcribe" "$work/dialogue0.wav" >"$work/transcribe.out" || fail "rizi-transcribe failed"
grep -q '^volatile ' "$work/transcribe.out" || fail "rizi-transcribe printed no volatile result"
grep -q '^final .* | ' "$work/transcribe.out" || fail "rizi-transcribe printed no final result with words"
lines=$(grep -c '^line ' "$work/transcribe.out" || true)
((lines >= 8)) || fail "rizi-transcribe merged the dialogue into $lines lines"
[[ $(awk '/^line / {print $2}' "$work/transcribe.out" | sort -u | wc -l) == "$lines" ]] ||
    fail "two merged lines share an identifier"

"$tool" "$work/dialogue0.wav" --models "$models" --speed 20 --stop-during-speakers >"$work/stopped.out" ||
    fail "the stopped simulation failed"
grep -q '^speakers failed Speaker identification was interrupted\.$' "$work/stopped.out" ||
    fail "a stop during the speaker pass did not say it was interrupted"
grep -q '^Speaker [0-9]' "$work/stopped.out" && fail "an interrupted pass still labelled speakers"
echo "ok"

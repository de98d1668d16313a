#!/usr/bin/env bash
# rizi-diarize from end to end: two-voice dialogues spoken by flite (each of the three, and one
# repeated to three minutes) are separated into speakers with a diarization error rate of at most
# 5 % at a 0.25 s collar; a missing model folder and one with a malformed thresholds file fail
# with a message and a non-zero status.
#   diarization_e2e.sh RIZI_DIARIZE MODELDIR
# Exits 77 (skipped) without flite.
set -euo pipefail
tool=$1
models=$2
source "$(dirname "$0")/dialogue_bed.sh"

separate() {  # NAME, then make_dialogue.py's options
    local name=$1
    shift
    python3 "$here/make_dialogue.py" "$work/$name" "$@"
    "$tool" "$models" "$work/$name.wav" >"$work/$name.hyp.json" || fail "$name: rizi-diarize failed"
    local score
    score=$(python3 "$here/score_diarization.py" "$work/$name.turns.json" "$work/$name.hyp.json" --collar 0.25)
    echo "$name: $score"
    awk -v score="$score" 'BEGIN { split(score, parts, "[= ]"); exit !(parts[2] <= 5) }' ||
        fail "$name: the error rate is above 5 %"
}

separate dialogue0 --dialogue 0
separate dialogue1 --dialogue 1
separate dialogue2 --dialogue 2
separate dialogue1-180s --dialogue 1 --seconds 180

broken() {  # WHAT MODELDIR
    if "$tool" "$2" "$work/dialogue0.wav" >"$work/out" 2>"$work/err"; then
        fail "$1: rizi-diarize succeeded"
    fi
    [[ -s "$work/err" && ! -s "$work/out" ]] || fail "$1: no message, or turns printed anyway"
    echo "ok: $1: $(cat "$work/err")"
}
broken "a missing model folder" "$work/no-such-folder"
mkdir "$work/bad-json"
echo '{"format": 1, "activity": ' >"$work/bad-json/tessaphon.json"
broken "a malformed thresholds file" "$work/bad-json"
mkdir "$work/empty"
broken "a model folder without thresholds" "$work/empty"

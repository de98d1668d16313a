#!/usr/bin/env bash
# rizi-diarize from end to end: flite dialogues and ten-minute therapy sessions with known turns
# are separated into speakers and scored (score_diarization.py: diarization error rate at a 0.25 s
# collar, the number of speakers found, the short replies that carry their true speaker); a model
# folder that cannot be used fails with a sentence that names the file and what is wrong in it.
#   diarization_e2e.sh RIZI_DIARIZE MODELDIR
# Exits 77 (skipped) without flite.
set -euo pipefail
tool=$1
models=$2
source "$(dirname "$0")/dialogue_bed.sh"
mkdir "$work/voices"

separate() {  # NAME LIMIT, then make_dialogue.py's options
    local name=$1 limit=$2
    shift 2
    python3 "$here/make_dialogue.py" "$work/$name" --cache "$work/voices" "$@"
    "$tool" "$models" "$work/$name.wav" >"$work/$name.hyp.json" || fail "$name: rizi-diarize failed"
    local replies=()
    [[ -f "$work/$name.replies.json" ]] && replies=(--replies "$work/$name.replies.json")
    python3 "$here/score_diarization.py" "$work/$name.turns.json" "$work/$name.hyp.json" --collar 0.25 \
        --limit "$limit" "${replies[@]}" | sed "s/^/$name: /" || fail "$name: the speakers were not separated"
}

# The three dialogues, each about half a minute.
separate dialogue0 1 --dialogue 0
separate dialogue1 1 --dialogue 1
separate dialogue2 1 --dialogue 2
# The first dialogue as a recording's speaker pass gets it, after a lead of the computer's silence
# and lifted chunk by chunk: the leads move the chunks' edges, and at some of them the first split
# once took the two voices for one (at 14800, even after each pairing of Ward's last three
# clusters was tried). Scored against the true turns moved by the lead.
for lead in 397 8734 9325 9925 14800; do
    python3 "$here/lifted_dialogue.py" "$work/dialogue0.wav" "$work/lifted.wav" "$lead"
    "$tool" "$models" "$work/lifted.wav" >"$work/lifted.hyp.json" || fail "lifted, lead $lead: rizi-diarize failed"
    python3 -c 'import json, sys
lead = int(sys.argv[2]) / 16000
json.dump([dict(t, start=t["start"] + lead, end=t["end"] + lead) for t in json.load(open(sys.argv[1]))],
          open(sys.argv[3], "w"))' "$work/dialogue0.turns.json" "$lead" "$work/lifted.turns.json"
    python3 "$here/score_diarization.py" "$work/lifted.turns.json" "$work/lifted.hyp.json" --collar 0.25 --limit 5 |
        sed "s/^/lifted, lead $lead: /" || fail "lifted, lead $lead: the speakers were not separated"
done
# Ten minutes of a session, with short replies between the lines: two clearly different voices;
# two similar male voices, no pause where the speaker changes and steady noise 20 dB below the
# speech; one voice alone; three voices.
separate session-clean 5 --session --seconds 600 --voices rms,slt --replies 0.3 --seed 10
separate session-similar 10 --session --seconds 600 --voices rms,awb --replies 0.3 --no-pause --snr 20 --seed 10
separate session-one 5 --session --seconds 600 --voices rms --seed 10
separate session-three 5 --session --seconds 600 --voices rms,slt,awb --replies 0.3 --seed 10

broken() {  # WHAT MODELDIR WORDS...: fails with one line that holds every one of WORDS
    local what=$1 folder=$2
    shift 2
    if timeout 20 "$tool" "$folder" "$work/dialogue0.wav" >"$work/out" 2>"$work/err"; then
        fail "$what: rizi-diarize succeeded"
    fi
    [[ -s "$work/err" && ! -s "$work/out" ]] || fail "$what: no message, or turns printed anyway"
    for word in "$@"; do
        grep -qF -- "$word" "$work/err" || fail "$what: the message does not say \"$word\": $(cat "$work/err")"
    done
    echo "ok: $what: $(cat "$work/err")"
}
broken "a missing model folder" "$work/no-such-folder" "$work/no-such-folder"
mkdir "$work/bad-json"
echo '{"format": 2, "activity": ' >"$work/bad-json/tessaphon.json"
broken "a malformed thresholds file" "$work/bad-json" "$work/bad-json/tessaphon.json" "not valid JSON"
mkdir "$work/empty"
broken "a model folder without thresholds" "$work/empty" "$work/empty/tessaphon.json" "cannot be opened"
mkdir "$work/out-of-range"
python3 - "$models/tessaphon.json" "$work/out-of-range/tessaphon.json" <<'PY'
import json, sys
document = json.load(open(sys.argv[1]))
document["grouping"]["splitDivergence"] = 500
json.dump(document, open(sys.argv[2], "w"))
PY
broken "a threshold out of range" "$work/out-of-range" "tessaphon.json" "grouping.splitDivergence" "500"
mkdir "$work/fifo"
mkfifo "$work/fifo/tessaphon.json"
broken "a FIFO in the thresholds file's place" "$work/fifo" "tessaphon.json" "not a regular file"

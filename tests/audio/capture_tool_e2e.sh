#!/usr/bin/env bash
# rizi-capture from end to end on the private sound server (run it under
# tests/support/with_pulseaudio.sh): the inputs it lists, and a recording of a voice in the room
# (through the bed's microphone) followed by a voice the computer plays (its default sink), each
# recognised in the WAV file it writes. The recogniser first hears flite's own files, so that a
# sentence it cannot make out is told apart from a capture fault.
#   capture_tool_e2e.sh RIZI_CAPTURE
# Exits 77 (skipped) without flite, the recogniser or paplay.
set -euo pipefail
tool=$1
for command in flite pocketsphinx_continuous paplay pactl od; do
    if ! command -v "$command" >/dev/null; then
        echo "$command is missing: skipped (scripts/install-deps brings it)" >&2
        exit 77
    fi
done

work=$(mktemp -d)
recorder=""
cleanup() {
    if [[ -n "$recorder" ]]; then kill "$recorder" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

heard() {
    pocketsphinx_continuous -infile "$1" -logfn /dev/null 2>/dev/null | tr '\n' ' '
}

expect_heard() {  # FILE PHRASE WHAT
    local text
    text=$(heard "$1")
    [[ "$text" == *"$2"* ]] || fail "$3: the recogniser heard \"$text\", not \"$2\""
    echo "ok: $3: \"$text\""
}

# Sentence A is spoken in the room, B by the computer; both voices are 16 kHz ones the recogniser
# knows (flite's default 8 kHz voice it does not).
sentence_a="we will meet again next week"
phrase_a="meet again next week"
sentence_b="i would like a cup of coffee"
phrase_b="cup of coffee"
flite -voice kal16 -t "$sentence_a" -o "$work/a.wav"
flite -voice slt -t "$sentence_b" -o "$work/b.wav"
expect_heard "$work/a.wav" "$phrase_a" "control: flite's sentence A"
expect_heard "$work/b.wav" "$phrase_b" "control: flite's sentence B"

# The inputs: the bed's microphone, and no monitor of an output.
inputs=$("$tool" --list-inputs) || fail "--list-inputs failed"
grep -q "^$RIZI_TEST_MICROPHONE	" <<<"$inputs" || fail "--list-inputs does not show $RIZI_TEST_MICROPHONE: $inputs"
if grep -q '\.monitor' <<<"$inputs"; then fail "--list-inputs shows a monitor: $inputs"; fi
echo "ok: --list-inputs"

"$tool" --seconds 15 --out "$work/mix.wav" 2>"$work/capture.log" &
recorder=$!
# Recording has begun once both record streams exist (the bed's remapped microphone has one of
# its own, which is not the program's).
for _ in $(seq 400); do
    streams=$(pactl list source-outputs | grep -c 'application.name = "Rizi Divirur"' || true)
    ((streams >= 2)) && break
    kill -0 "$recorder" 2>/dev/null || break
    sleep 0.05
done
((streams >= 2)) || { cat "$work/capture.log" >&2; fail "the capture's two record streams never appeared"; }

PULSE_SINK=$RIZI_TEST_ROOM_SINK paplay "$work/a.wav"
paplay "$work/b.wav"
status=0
wait "$recorder" || status=$?
recorder=""
((status == 0)) || { cat "$work/capture.log" >&2; fail "rizi-capture ended with status $status"; }

# 16 kHz, one channel, 16 bits.
read -r channels < <(od -An -tu2 -j22 -N2 "$work/mix.wav")
read -r rate < <(od -An -tu4 -j24 -N4 "$work/mix.wav")
read -r bits < <(od -An -tu2 -j34 -N2 "$work/mix.wav")
[[ "$channels/$rate/$bits" == "1/16000/16" ]] || fail "the file is $channels channels at $rate Hz, $bits bits"
echo "ok: 16 kHz mono 16-bit"

expect_heard "$work/mix.wav" "$phrase_a" "the room's sentence in the recording"
expect_heard "$work/mix.wav" "$phrase_b" "the computer's sentence in the recording"

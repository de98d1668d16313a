# Shared by the end-to-end runs that play speech into a recording. Sourced first, it reads their
# arguments (PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER PAM_MATRIX
# SCREENSHOT NOTEBOOK_TOOL [PICTURES_DIR]); a run without flite or paplay is skipped (77), and one
# outside the sound test bed is refused.
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6 pam_wrapper=$7 pam_matrix=$8 screenshot=$9
notebook_tool=${10}
shots=${11:-}
for tool in flite paplay; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: skipped (scripts/install-deps brings it)"; exit 77; }
done
[[ -n "${PULSE_SERVER:-}" && -n "${RIZI_TEST_ROOM_SINK:-}" ]] ||
    { echo "needs the sound test bed (tests/support/with_pulseaudio.sh)"; exit 1; }

# A room is never digitally silent: its steady noise (-60 dBFS, as loud as the noise the dialogue's
# tracks carry) goes into the microphone from before the recording until the run ends, so the
# recording starts in a room and not at the first word played into an idle, suspended sink.
play_room_noise() {
    python3 -c '
import random, struct, sys
random.seed(7)
block = struct.pack("<160000h", *(int(random.gauss(0, 33)) for _ in range(160000)))
try:
    while True:
        sys.stdout.buffer.write(block)
except BrokenPipeError:
    pass' | pacat --device="$RIZI_TEST_ROOM_SINK" --raw --format=s16le --rate=16000 --channels=1 &
    room_noise_pid=$!
}

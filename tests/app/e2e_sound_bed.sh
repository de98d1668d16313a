# Shared by the end-to-end runs that play speech into a recording. Sourced first: a run without
# flite or paplay is skipped (77), and one outside the sound test bed is refused.
for tool in flite paplay; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: skipped (scripts/install-deps brings it)"; exit 77; }
done
[[ -n "${PULSE_SERVER:-}" && -n "${RIZI_TEST_ROOM_SINK:-}" ]] ||
    { echo "needs the sound test bed (tests/support/with_pulseaudio.sh)"; exit 1; }

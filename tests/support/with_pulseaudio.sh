#!/usr/bin/env bash
# Runs a command against a private PulseAudio daemon, so sound tests play and record without
# reaching the user's sound server. The bed:
#   RIZI_TEST_SOUND_SINK   "rizi_test", a null sink at 48000 Hz stereo, the default sink: the
#                          computer's output (interface sounds play there, capture records its monitor)
#   RIZI_TEST_ROOM_SINK    "rizi_test_room", a null sink at 44100 Hz mono: the room, where tests
#                          play what the microphone should hear
#   RIZI_TEST_MICROPHONE   "rizi_test_microphone", the default source: the room sink's monitor
#                          remapped into a source of its own (not a monitor)
#   RIZI_TEST_SOUND_SERVER_PID  the daemon, for tests that stop and continue it
# The command sees the server in PULSE_SERVER. Exits 77 (skipped) when PulseAudio is not installed.
set -euo pipefail
if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
    echo "pulseaudio or pactl is missing: skipped (scripts/install-deps brings them)" >&2
    exit 77
fi

home=$(mktemp -d)
daemon=""
cleanup() {
    if [[ -n "$daemon" ]]; then
        kill "$daemon" 2>/dev/null || true
        wait "$daemon" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
export HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config"
export PULSE_SERVER="unix:$home/native" RIZI_TEST_SOUND_SINK=rizi_test RIZI_TEST_ROOM_SINK=rizi_test_room \
    RIZI_TEST_MICROPHONE=rizi_test_microphone
unset DISPLAY

# Without rewinds: a null sink renders far ahead, and when a stream ends it would take back what it
# had rendered, monitor included, so a recording would miss short sounds. Nothing suspends idle
# devices: no module here does that.
cat >"$home/bed.pa" <<EOF
load-module module-null-sink sink_name=$RIZI_TEST_SOUND_SINK rate=48000 channels=2 norewinds=1
load-module module-null-sink sink_name=$RIZI_TEST_ROOM_SINK rate=44100 channels=1 norewinds=1
load-module module-remap-source source_name=$RIZI_TEST_MICROPHONE master=$RIZI_TEST_ROOM_SINK.monitor
load-module module-native-protocol-unix auth-anonymous=1 socket=$home/native
set-default-sink $RIZI_TEST_SOUND_SINK
set-default-source $RIZI_TEST_MICROPHONE
EOF
# Off the session bus: two beds (tests run side by side) would fight over the server's bus name.
env -u DBUS_SESSION_BUS_ADDRESS pulseaudio -n -F "$home/bed.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
    >"$home/daemon.log" 2>&1 &
daemon=$!
export RIZI_TEST_SOUND_SERVER_PID=$daemon

# Wait for the daemon to answer (at most about 10 s).
for _ in $(seq 200); do
    if pactl info >/dev/null 2>&1; then break; fi
    if ! kill -0 "$daemon" 2>/dev/null; then break; fi
    sleep 0.05
done
if ! pactl info >/dev/null 2>&1; then
    echo "the private sound server did not start:" >&2
    cat "$home/daemon.log" >&2
    exit 1
fi

status=0
"$@" || status=$?
exit "$status"

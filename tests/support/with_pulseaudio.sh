#!/usr/bin/env bash
# Runs a command against a private PulseAudio daemon with one null sink, so sound tests can play
# into it and record its monitor without reaching the user's sound server. The command sees the
# server in PULSE_SERVER and the sink's name in RIZI_TEST_SOUND_SINK. Exits 77 (skipped) when
# PulseAudio is not installed.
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
export PULSE_SERVER="unix:$home/native" RIZI_TEST_SOUND_SINK=rizi_test
unset DISPLAY

# Without rewinds: a null sink renders far ahead, and when a stream ends it would take back what it
# had rendered, monitor included, so a recording would miss short sounds.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
    --load="module-null-sink sink_name=$RIZI_TEST_SOUND_SINK norewinds=1" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$home/native" \
    >"$home/daemon.log" 2>&1 &
daemon=$!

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

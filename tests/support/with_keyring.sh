#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring of its own, so
# the keychain tests use a real Secret Service without touching the user's keyring.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config"
exec dbus-run-session -- bash -c '
    printf "%s" "rizi-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"
' with-keyring "$@"

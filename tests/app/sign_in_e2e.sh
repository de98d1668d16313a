#!/usr/bin/env bash
# Signs in end to end on a private X display against the fake services: the program opens the
# sign-in page in the (fake) browser, which hands the redirect to xdg-open; the desktop entry
# starts a second program that passes it to the first over the single-instance socket. The
# session must land in the keyring, and a relaunch must restore it with exactly one refresh.
#   sign_in_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6
[[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || { echo "needs a session bus with a keyring (scripts/test)"; exit 1; }

workdir=$(mktemp -d)
display=":$(( 500 + RANDOM % 400 ))"
cleanup() {
    for pid in ${app_pid:-} ${fake_pid:-} ${xvfb_pid:-}; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    secret-tool clear service com.varnel.zudovadudod.auth.cognito account varnel.auth.session 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- program"; cat "$workdir/app.log" 2>/dev/null || true; exit 1; }

export HOME="$workdir/home" XDG_RUNTIME_DIR="$workdir/run" XDG_DATA_HOME="$workdir/data" XDG_CONFIG_HOME="$workdir/config"
mkdir -p "$HOME" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID

"$make_ca" "$workdir/ca" "$region"
"$fake" --cert "$workdir/ca/server.pem" --key "$workdir/ca/server.key" --issuer "$issuer" >"$workdir/fake.out" 2>&1 &
fake_pid=$!
for _ in $(seq 1 100); do grep -q '^listening' "$workdir/fake.out" 2>/dev/null && break; sleep 0.05; done
port=$(awk '/^listening/ {print $2}' "$workdir/fake.out")
[[ -n "$port" ]] || fail "the fake services did not start"
export RIZI_DEV_TRUSTED_CA="$workdir/ca/ca.pem" RIZI_DEV_SERVICES_PORT="$port" RIZI_DEV_BROWSER="$browser"
control() {
    curl --silent --show-error --fail --cacert "$RIZI_DEV_TRUSTED_CA" --connect-to "::127.0.0.1:$port" \
        "https://services.rizi.test/__fake/$1" "${@:2}"
}
control state --json '{"terms_of_use_required":false,"privacy_policy_required":false}' >/dev/null

# The desktop entry that receives the redirect, as the installed program's entry does.
sed "s|^Exec=.*|Exec=$program %u|" "$(dirname "$0")/../../resources/desktop/rizi-divirur.desktop" \
    >"$XDG_DATA_HOME/applications/rizi-divirur.desktop"
xdg-mime default rizi-divirur.desktop x-scheme-handler/com.varnel.zudovadudod

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY="$display" QT_QPA_PLATFORM=xcb

start_program() {
    "$program" >>"$workdir/app.log" 2>&1 &
    app_pid=$!
    window=""
    for _ in $(seq 1 150); do
        window=$(xdotool search --name '^Rizi Divirur$' 2>/dev/null | head -1) && [[ -n "$window" ]] && break
        kill -0 "$app_pid" 2>/dev/null || fail "the program exited early"
        sleep 0.1
    done
    [[ -n "$window" ]] || fail "no window"
}
session() { secret-tool lookup service com.varnel.zudovadudod.auth.cognito account varnel.auth.session 2>/dev/null || true; }
refreshes() { control log | python3 -c 'import json,sys; print(sum("grant_type=refresh_token" in e["body"] for e in json.load(sys.stdin)))'; }

start_program
sleep 1  # let the window take focus
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers space
for _ in $(seq 1 100); do [[ -n "$(session)" ]] && break; sleep 0.1; done
stored=$(session)
[[ -n "$stored" ]] || fail "no session in the keyring after the sign-in"
python3 -c 'import json,sys; s=json.loads(sys.argv[1]); assert s["access_token"] and s["issuer"]==sys.argv[2], s' \
    "$stored" "$issuer" || fail "the stored session is not the provider's"
echo "signed in; the keyring holds the session"

kill "$app_pid"; wait "$app_pid" 2>/dev/null || true
control reset --data "{}" >/dev/null
start_program
for _ in $(seq 1 100); do [[ "$(refreshes)" -ge 1 ]] && break; sleep 0.1; done
sleep 1  # a second refresh would show up by now
count=$(refreshes)
[[ "$count" == 1 ]] || fail "expected one refresh after the relaunch, saw $count"
echo "relaunched; the session was restored with one refresh"

#!/usr/bin/env bash
# Signs in end to end on a private X display against the fake services: the program opens the
# sign-in page in the (fake) browser, which hands the redirect to xdg-open; the desktop entry
# starts a second program that passes it to the first over the single-instance socket. The
# session must land in the keyring, and a relaunch must restore it with exactly one refresh.
#   sign_in_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6
source "$(dirname "$0")/e2e_common.sh"
refreshes() { control log | /usr/bin/python3 -c 'import json,sys; print(sum("grant_type=refresh_token" in e["body"] for e in json.load(sys.stdin)))'; }

start_program
sleep 1  # let the window take focus
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true  # may never report focus
xdotool key --clearmodifiers space
has_session() { [[ -n "$(session)" ]]; }
wait_for 10 has_session || true
stored=$(session)
[[ -n "$stored" ]] || fail "no session in the keyring after the sign-in"
/usr/bin/python3 -c 'import json,sys; s=json.loads(sys.argv[1]); assert s["access_token"] and s["issuer"]==sys.argv[2], s' \
    "$stored" "$issuer" || fail "the stored session is not the provider's"
echo "signed in; the keyring holds the session"

kill "$app_pid"; wait "$app_pid" 2>/dev/null || true
control reset --data "{}" >/dev/null
start_program
refreshed() { [[ "$(refreshes)" -ge 1 ]]; }
wait_for 10 refreshed || true
sleep 1  # a second refresh would show up by now
count=$(refreshes)
[[ "$count" == 1 ]] || fail "expected one refresh after the relaunch, saw $count"
echo "relaunched; the session was restored with one refresh"

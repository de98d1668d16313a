#!/usr/bin/env bash
# A share link through the window on a private X display. Opened while signed out (a second start
# hands it to the running program), the link waits in the keyring; after the sign-in and the new
# notebook it resolves with the fake backend, its version-2 blob is downloaded and decrypted, and
# the confirmation sheet's "Import" adds the session; the keyring item is gone then. A link opened
# while the notebook is locked waits too, and once unlocked its share answers "expired" (410): the
# failure is shown and the item is cleared. The notebook holds the one imported session afterwards.
#   share_link_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER PAM_MATRIX
#                     SCREENSHOT NOTEBOOK_TOOL SHARE_HOST SHARE_WRITER [PICTURES_DIR]
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6 pam_wrapper=$7 pam_matrix=$8 screenshot=$9
notebook_tool=${10} share_host=${11} share_writer=${12}
shots=${13:-}
source "$(dirname "$0")/e2e_common.sh"
source "$(dirname "$0")/e2e_window.sh"

pending_link() { secret-tool lookup service com.varnel.zudovadudod.pending-share account current 2>/dev/null || true; }
no_pending_link() { [[ -z "$(pending_link)" ]]; }
pending_is() { [[ "$(pending_link)" == "$1" ]]; }

# A share registered with the fake: a shared document encrypted as version 2 by the independent
# writer, answered with STATUS by the resolve function; prints its link as the program writes it.
make_share() {
    local title=$1 status=$2 id key blob
    id=$(python3 -c 'import uuid; print(uuid.uuid4())')
    key=$(python3 -c 'import os; print(os.urandom(32).hex())')
    blob="$workdir/$id.blob"
    python3 - "$workdir/$id.plain" "$title" <<'PY'
import json, sys
line, word = "9A1C3E5F-1111-4222-8333-444455556666", "4D6F8A0C-1111-4222-8333-444455556666"
document = {
    "version": 1, "exportID": "7C0F5A2E-1111-4222-8333-444455556666", "exportedAt": "2025-03-04T16:00:00Z",
    "sourceAppVersion": "1.0", "sourceSessionID": "2B8E4D10-1111-4222-8333-444455556666",
    "session": {"title": sys.argv[2], "recordedAt": "2025-03-04T15:00:00Z", "durationSeconds": 1.0},
    "transcript": [{"id": line, "ordinal": 0, "startSeconds": 0.0, "endSeconds": 1.0, "speaker": "Speaker 1",
                    "text": "hello there", "words": []}],
    "markers": [], "timeRanges": [],
}
open(sys.argv[1], "w").write(json.dumps(document))
PY
    python3 "$share_writer" --id "$id" --key-hex "$key" --version 2 --in "$workdir/$id.plain" --out "$blob"
    control share --json "{\"share_id\":\"$id\",\"blob_file\":\"$blob\",\"encryption_version\":2,\"status\":$status}" >/dev/null
    python3 -c 'import base64, sys
print("https://%s/s/%s#v=2&k=%s" % (sys.argv[1], sys.argv[2], base64.urlsafe_b64encode(bytes.fromhex(sys.argv[3])).decode().rstrip("=")))' \
        "$share_host" "$id" "$key"
}
# A second start of the program with the link, as a browser or the desktop hands it on.
open_link() {
    env "${program_env[@]}" "$program" "$1" >>"$workdir/second.log" 2>&1 || fail "the second start failed: $(cat "$workdir/second.log")"
}
resolves() { control log | python3 -c 'import json, sys; print(sum(e["path"] == "/functions/v1/dedo-share-resolve" for e in json.load(sys.stdin)))'; }

shared=$(make_share "Shared by link" 200)
expired=$(make_share "Expired share" 410)

# Signed out: the link is kept in the keyring, and nothing is asked of the backend yet.
start_program
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true  # may never report focus
expect_state content signIn
open_link "$shared"
wait_for 10 pending_is "$shared" || fail "the link opened while signed out is not in the keyring: '$(pending_link)'"
[[ "$(resolves)" == 0 ]] || fail "the link was resolved before the sign-in"
echo "the link opened while signed out waits in the keyring"

# Sign in and make the notebook: its opening resolves the waiting link up to the sheet.
xdotool key --clearmodifiers space
signed_in() { [[ -n "$(session)" ]]; }
wait_for 10 signed_in || fail "no session after the sign-in"
expect_state phase setup
[[ "$(resolves)" == 0 ]] || fail "the link was resolved before the notebook was open"
click_control Continue
wait_for_password_prompt
type_password
expect_state content library
wait_for 20 is_state focus Import || fail "the waiting link brought no confirmation sheet: $(cat "$RIZI_DEV_STATE_FILE")"
shot share-sheet screen
[[ "$(pending_link)" == "$shared" ]] || fail "the link left the keyring before the import was confirmed"
xdotool key --clearmodifiers Return
expect_state section sessions
expect_state selectedTitle "Shared by link"
wait_for 10 no_pending_link || fail "the keyring still holds the imported link"
staged_gone() { [[ $(find "$XDG_DATA_HOME" "$HOME" -path '*/PendingDedoImports/*' -type f 2>/dev/null | wc -l) -eq 0 ]]; }
wait_for 10 staged_gone || fail "the import left staged files"
echo "after the sign-in and the new notebook the link was imported, and the keyring item is gone"

# The new notebook's recovery words setup waited behind the import; it is walked before the lock.
walk_setup

# Locked: a link waits again, and the unlock resolves it; its share has expired, which is said
# and forgets the link.
click_control "Lock Notebook"
expect_state content vault
expect_state phase native
open_link "$expired"
wait_for 10 pending_is "$expired" || fail "the link opened while locked is not in the keyring: '$(pending_link)'"
before=$(resolves)
# The window is raised for the link just handed on; a click while that settles can be lost, so
# the click is repeated until the prompt shows.
for _ in 1 2 3; do
    click_control "Unlock with Login Password"
    wait_for 3 password_prompt && break
done
wait_for_password_prompt
type_password
expect_state content library
alert=""
alert_shown() { alert=$(xdotool search --onlyvisible --name '^Unable to Import$' 2>/dev/null | head -1) && [[ -n "$alert" ]]; }
wait_for 20 alert_shown || fail "the expired link showed no failure: $(cat "$RIZI_DEV_STATE_FILE")"
shot share-expired screen
[[ "$(resolves)" -gt "$before" ]] || fail "the unlock did not resolve the waiting link"
wait_for 10 no_pending_link || fail "the keyring still holds the expired link"
echo "a link opened while locked was resolved after the unlock; expired, it left the keyring"

kill -TERM "$app_pid"
expect_exit 60 "after SIGTERM"
listed=$(notebook list)
[[ $(wc -l <<<"$listed") -eq 1 && "$listed" == *" Shared by link" ]] || fail "the notebook does not hold the one import: $listed"
echo "the notebook holds the session the link shared"

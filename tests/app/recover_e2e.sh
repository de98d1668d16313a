#!/usr/bin/env bash
# A notebook recovered on another computer through the window, on a private X display against the
# fake services. First computer: a new notebook over seeded sessions, its recovery words setup
# walked through (the PDF saved, the asked word typed back from it), and the first backup pass
# committed to the fake backup service. Another computer (a profile of its own: home, data and
# runtime folders, and a keyring session of its own): sign-in, "Recover Notebook" on the lock
# screen, the words read from that PDF in the recover sheet, the recovery; the notebook opens with
# the sessions of the first computer, and unlocks with the password after a restart.
#   recover_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER PAM_MATRIX
#                  SCREENSHOT NOTEBOOK_TOOL [PICTURES_DIR]
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6 pam_wrapper=$7 pam_matrix=$8 screenshot=$9
notebook_tool=${10}
shots=${11:-}
source "$(dirname "$0")/e2e_common.sh"
source "$(dirname "$0")/e2e_window.sh"
pdf="$workdir/Rizi Divirur - Recovery Words.pdf"

# ---- The first computer
export RIZI_DEV_SEED_SESSIONS="$(dirname "$0")/fixtures/sessions_seed.json"
open_new_notebook
shot 01-setup
walk_setup "" "$pdf"
pdfinfo "$pdf" | grep -q '^Pages: *1$' || fail "the recovery PDF is not one page"
echo "the recovery words setup was walked through; the PDF is saved owner-only"

# The first pass after the setup commits the notebook (the fake keeps it beside its certificate).
committed() {
    /usr/bin/python3 -c 'import json, sys
notebooks = json.load(open(sys.argv[1]))
sys.exit(0 if any(entry["record"].get("current") for entry in notebooks.values()) else 1)' \
        "$workdir/ca/backup/notebooks.json" 2>/dev/null
}
wait_for 60 committed || fail "no backup was committed: $(ls -R "$workdir/ca/backup" 2>&1)"
click_control_until Sessions section sessions
wait_for 10 shows "Work worries" || fail "the seeded sessions are not listed: $(cat "$RIZI_DEV_STATE_FILE")"
echo "the notebook with its sessions is backed up"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
unset RIZI_DEV_SEED_SESSIONS

# ---- Another computer: its own folders and its own keyring session on a bus of its own.
outer_bus=$DBUS_SESSION_BUS_ADDRESS
export HOME="$workdir/elsewhere/home" XDG_RUNTIME_DIR="$workdir/elsewhere/run"
export XDG_DATA_HOME="$workdir/elsewhere/data" XDG_CONFIG_HOME="$workdir/elsewhere/config"
mkdir -p "$HOME" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
bus_info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
bus_pid=$(sed -n 2p <<<"$bus_info")
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_info")
trap 'kill "$bus_pid" 2>/dev/null || true; export DBUS_SESSION_BUS_ADDRESS=$outer_bus; cleanup' EXIT
printf '%s' "rizi-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
[[ -z "$(session)" ]] || fail "the other computer's keyring is not empty"
sed "s|^Exec=.*|Exec=$program %u|" "$(dirname "$0")/../../resources/desktop/rizi-divirur.desktop" \
    >"$XDG_DATA_HOME/applications/rizi-divirur.desktop"
xdg-mime default rizi-divirur.desktop x-scheme-handler/com.varnel.zudovadudod

start_program
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true
expect_state content signIn
xdotool key --clearmodifiers space
signed_in() { [[ -n "$(session)" ]]; }
wait_for 10 signed_in || fail "no session after the sign-in"
expect_state phase setup
wait_for 15 shows "Recover Notebook" || fail "the lock screen does not offer recovery: $(cat "$RIZI_DEV_STATE_FILE")"
click_control "Recover Notebook"
wait_for 10 shows "Open recovery PDF" || fail "no recover sheet: $(cat "$RIZI_DEV_STATE_FILE")"
shot 02-recover-sheet screen
click_control "Open recovery PDF"
answer_file_dialog "Open recovery PDF" "$pdf"
wait_for 10 shows "24 recovery words ready" || fail "the words were not read from the PDF: $(cat "$RIZI_DEV_STATE_FILE")"
shot 03-words-ready screen
click_control "Recover Notebook"
wait_for 60 is_state content library || fail "the recovered notebook did not open: $(cat "$RIZI_DEV_STATE_FILE")"
click_control_until Sessions section sessions
wait_for 10 shows "Work worries" || fail "the recovered notebook lacks its sessions: $(cat "$RIZI_DEV_STATE_FILE")"
shows "Sleep and routines" || fail "the recovered notebook lacks a session: $(cat "$RIZI_DEV_STATE_FILE")"
shot 04-recovered
echo "recovered from the PDF on another computer; the sessions are there"

kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
restart_and_unlock
click_control_until Sessions section sessions
wait_for 10 shows "Work worries" || fail "the sessions are gone after the restart: $(cat "$RIZI_DEV_STATE_FILE")"
echo "the recovered notebook unlocks with the password after a restart"

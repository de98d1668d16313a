#!/usr/bin/env bash
# The window as a clinician uses it, on a private X display against the fake services: sign in,
# make the notebook (the password checked by PAM, wrapped), click the library's sidebar and open
# the settings with Ctrl+comma. (The quit during a recording is checked by record_e2e.sh, which
# records for real.)
#   library_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER PAM_MATRIX
#                  SCREENSHOT [PICTURES_DIR]
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6 pam_wrapper=$7 pam_matrix=$8 screenshot=$9
shots=${10:-}
source "$(dirname "$0")/e2e_common.sh"
source "$(dirname "$0")/e2e_window.sh"

start_program
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true  # may never report focus
expect_state content signIn
# Measuring, the sign-in screen first: its emblem moves all the time it shows.
[[ -z "${IDLE_SECONDS:-}" ]] || measure_idle "sign-in screen (moving emblem)"
xdotool key --clearmodifiers space
signed_in() { [[ -n "$(session)" ]]; }
wait_for 10 signed_in || fail "no session after the sign-in"
expect_state content vault
expect_state phase setup
shot notebook-setup
click_control Continue
wait_for_password_prompt
type_password
expect_state content library
walk_setup
expect_state section clients
echo "signed in and made the notebook; the library shows"
shot library-clients

# With IDLE_SECONDS set (scripts/bench does), the program's processor time while the library
# shows and nothing moves, as a share of one core.
if [[ -n "${IDLE_SECONDS:-}" ]]; then
    measure_idle "idle library"
    exit 0
fi

click_control_until Sessions section sessions
shot library-sessions
click_control_until Clients section clients
echo "the sidebar switches sections"

xdotool key --clearmodifiers ctrl+comma
expect_state section settings
echo "Ctrl+comma opens the settings"

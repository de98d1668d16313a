#!/usr/bin/env bash
# A newcomer's first minutes, through the window on a private X display against the fake
# services: "Continue with Google", the terms accepted in the agreement sheet, the notebook made
# (the password checked by PAM, wrapped), the library; the lock with its closing doors (clicks
# during them do nothing); the unlock with the password and its reveal.
#   notebook_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER PAM_MATRIX
#                   SCREENSHOT [PICTURES_DIR]
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6 pam_wrapper=$7 pam_matrix=$8 screenshot=$9
shots=${10:-}
source "$(dirname "$0")/e2e_common.sh"
source "$(dirname "$0")/e2e_window.sh"
# A newcomer: the current terms are not accepted yet.
control state --json '{"terms_of_use_required":true,"privacy_policy_required":true}' >/dev/null

start_program
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true  # may never report focus
expect_state content signIn
sleep 1
shot 01-sign-in
click_control "Continue with Google"
wait_for 15 control_at "Agree and Continue" >/dev/null || fail "no agreement sheet"
sleep 0.5
shot 02-terms
click_control "Agree and Continue"
signed_in() { [[ -n "$(session)" ]]; }
wait_for 15 signed_in || fail "no session after accepting the terms"
expect_state content vault
expect_state phase setup
wait_for 10 control_at Continue >/dev/null || fail "no Continue on the notebook screen"
shot 03-notebook-setup
click_control Continue
wait_for_password_prompt
shot 04-password screen
type_password
expect_state content library
shot 05-recovery-setup
walk_setup
sleep 1
shot 05-library
echo "signed in, accepted the terms, made the notebook; the library shows"

sessions_row=$(control_at Sessions) || fail "no Sessions row"
click_control "Lock Notebook"
expect_state closing True
# A click on the Sessions row beneath the doors does nothing.
click_window_at "$sessions_row"
shot 06-closing-doors
expect_state section clients
expect_state phase native
expect_state closing False
expect_state content vault
sleep 0.5
shot 07-locked
echo "locked behind the doors; a click during them did nothing"

click_control "Unlock with Login Password"
wait_for_password_prompt
type_password
expect_state completingUnlock True
sleep 0.3
shot 08-reveal
expect_state completingUnlock False
expect_state content library
shot 09-library-again
echo "unlocked with the password; the reveal opened onto the library"

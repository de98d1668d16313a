#!/usr/bin/env bash
# Quitting from the locked notebook and from the password sheet, through the window on a private
# X display against the fake services: after "Lock Notebook", SIGTERM, Ctrl+Q and closing the
# window each end the program with status 0; so does SIGTERM while the unlock's password sheet
# is open at the start. Each waits for the end as long as a prompt quit may take.
#   quit_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER PAM_MATRIX
#               SCREENSHOT [PICTURES_DIR]
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6 pam_wrapper=$7 pam_matrix=$8 screenshot=$9
shots=${10:-}
here=$(dirname "$0")
source "$here/e2e_common.sh"
source "$here/e2e_window.sh"

lock() {
    click_control "Lock Notebook"
    expect_state content vault
    expect_state closing False
}

open_new_notebook
walk_setup
lock
kill -TERM "$app_pid"
expect_exit 5 "after a lock and SIGTERM"
echo "locked, then SIGTERM: the program ended"

restart_and_unlock
lock
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+q
expect_exit 5 "after a lock and Ctrl+Q"
echo "locked, then Ctrl+Q: the program ended"

restart_and_unlock
lock
"$here/../support/close_window.py" "$window"
expect_exit 5 "after a lock and closing the window"
echo "locked, then the window closed: the program ended"

start_program
expect_state content vault
click_control "Unlock with Login Password"
wait_for_password_prompt
kill -TERM "$app_pid"
expect_exit 5 "after SIGTERM during the password sheet"
echo "SIGTERM while the password sheet was open: the program ended"

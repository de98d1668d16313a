#!/usr/bin/env bash
# A locked notebook leaves no clinical text in the program's memory: over a notebook seeded with
# a client, a session title and transcript phrases, the session's page and its transcript are
# shown, a core dump of the running program (gcore) is searched for them while unlocked (the
# counts are printed), the notebook is locked, and a second core dump must hold none of them.
# The core dumps are removed with the run.
#   lock_memory_e2e.sh PROGRAM FAKE_SERVICES MAKE_TEST_CA FAKE_BROWSER ISSUER REGION PAM_WRAPPER
#                      PAM_MATRIX SCREENSHOT [PICTURES_DIR]
set -euo pipefail
program=$1 fake=$2 make_ca=$3 browser=$4 issuer=$5 region=$6 pam_wrapper=$7 pam_matrix=$8 screenshot=$9
shots=${10:-}
here=$(dirname "$0")
source "$here/e2e_common.sh"
source "$here/e2e_window.sh"
source "$here/core_counts.sh"
export RIZI_DEV_SEED_SESSIONS="$here/fixtures/lock_memory_seed.json"
client="Odalys Pemberton-Quaye"
title="Marigold harbour evenings"
phrases=("$client" "$title" "violet umbrella stayed by the lighthouse" "grandmother's copper kettle whistled"
    "argued about the orchard fence")

open_new_notebook
walk_setup
click_control_until Sessions section sessions
wait_for 10 control_at "$title" >/dev/null || fail "the seeded session is not listed: $(cat "$RIZI_DEV_STATE_FILE")"
click_control "$title"
expect_state selectedTitle "$title"
click_control "Transcript"
sleep 1
shot unlocked
count_in_core "while unlocked" "${phrases[@]}"
[[ "$core_left" != skipped ]] || exit 77

click_control "Lock Notebook"
expect_state content vault
expect_state closing False
sleep 5  # what the lock let go (the library's widgets, work on the pool) goes in the turns after it
count_in_core "after the lock" "${phrases[@]}"
[[ "$core_left" -eq 0 ]] || fail "the locked program still holds $core_left copies of the notebook's text"
echo "the locked program holds none of the notebook's text"

kill -TERM "$app_pid"
wait_for 5 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "the program did not end after SIGTERM"
app_pid=""

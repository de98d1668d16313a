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
command -v gcore >/dev/null || { echo "gcore is missing: skipped (scripts/install-deps brings gdb)"; exit 77; }
here=$(dirname "$0")
source "$here/e2e_common.sh"
source "$here/e2e_window.sh"
export RIZI_DEV_SEED_SESSIONS="$here/fixtures/lock_memory_seed.json"
client="Odalys Pemberton-Quaye"
title="Marigold harbour evenings"
phrases=("$client" "$title" "violet umbrella stayed by the lighthouse" "grandmother's copper kettle whistled"
    "argued about the orchard fence")

# Counts the phrases in a core dump of the program as it is now, printed under HEADING.
counts_in_core() {
    local core="$workdir/core"
    if ! gcore -o "$core" "$app_pid" >"$workdir/gcore.log" 2>&1; then
        if grep -q "Operation not permitted" "$workdir/gcore.log"; then
            echo "this machine lets no process read another's memory (ptrace): skipped"
            exit 77
        fi
        fail "gcore failed: $(cat "$workdir/gcore.log")"
    fi
    echo "== $1"
    "$here/count_in_core.py" "$core.$app_pid" "${phrases[@]}" | tee "$workdir/counts"
    rm -f "$core.$app_pid"
}

open_new_notebook
click_control_until Sessions section sessions
wait_for 10 control_at "$title" >/dev/null || fail "the seeded session is not listed: $(cat "$RIZI_DEV_STATE_FILE")"
click_control "$title"
expect_state selectedTitle "$title"
click_control "Transcript"
sleep 1
shot unlocked
counts_in_core "while unlocked"

click_control "Lock Notebook"
expect_state content vault
expect_state closing False
sleep 5  # what the lock let go (the library's widgets, work on the pool) goes in the turns after it
counts_in_core "after the lock"
left=$(awk '/in all$/ {print $1}' "$workdir/counts")
[[ "$left" -eq 0 ]] || fail "the locked program still holds $left copies of the notebook's text"
echo "the locked program holds none of the notebook's text"

kill -TERM "$app_pid"
wait_for 5 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "the program did not end after SIGTERM"
app_pid=""

#!/usr/bin/env bash
# Runs the developer scenario of a day at the practice and checks the trace the workspace printed:
# the seven-day lapse and the sleep lock the notebook, an account switch closes it, the unlock
# screen's wait answers true after each unlock, and the sign-out ends signed out.
set -euo pipefail
trace=$("$1" "$2" 2>/dev/null | grep -v '^category=')
echo "$trace"
expect() { grep -Eq "$1" <<<"$trace" || { echo "missing: $1"; exit 1; }; }
expect '^t=\+604801s advance 604801 +phase=native open=no'
expect '^t=\+604801s sleep +phase=native open=no'
expect '^t=\+604801s switch account-2 +phase=setup open=no account=account-2'
expect '^t=\+604801s sign-out +phase=signedOut open=no account=-'
[[ $(grep -c 'completeUnlock -> true' <<<"$trace") == 4 ]] || { echo "every unlock should open the notebook"; exit 1; }

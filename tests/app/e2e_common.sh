# Shared by the end-to-end runs: a private X display, the fake services with their own CA, a
# fresh profile (home, data, runtime folders), the desktop entry that takes the sign-in redirect,
# and helpers to start the program and read the keyring. Sourced; expects
#   program fake make_ca browser issuer region
# to be set, and sets workdir, port, window, app_pid.
[[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || { echo "needs a session bus with a keyring (scripts/test)"; exit 1; }

workdir=$(mktemp -d)
# The keyring is shared by the runs of one test session: each run starts without the sign-in
# session, notebook keys and waiting share link an earlier run left, and leaves none behind.
clear_keyring() {
    secret-tool clear service com.varnel.zudovadudod.auth.cognito account varnel.auth.session 2>/dev/null || true
    secret-tool clear xdg:schema com.varnel.zudovadudod.vault.v1 2>/dev/null || true
    secret-tool clear service com.varnel.zudovadudod.pending-share account current 2>/dev/null || true
}
cleanup() {
    for pid in ${app_pid:-} ${fake_pid:-} ${xvfb_pid:-} ${room_noise_pid:-}; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    clear_keyring
    rm -rf "$workdir"
}
clear_keyring
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- program"
    cat "$workdir/app.log" 2>/dev/null || true
    # A program that crashed: where each of its threads was, from the core it left.
    local core
    for core in "$workdir"/run/core*; do
        [[ -f "$core" ]] && command -v gdb >/dev/null || continue
        echo "--- the program crashed: $core"
        timeout 120 gdb -batch -nx -ex "info threads" -ex "thread apply all bt 30" "$program" "$core" 2>&1 |
            grep -v -e '^\[New LWP' -e '^warning: ' | sed 's/ *warning: Section .* too small\.//' || true
    done
    # A run that loses its display says so: the server's own account of why it ended.
    if [[ -n "${xvfb_pid:-}" ]] && ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "--- the X server ${display:-} has ended"
        cat "$workdir/xvfb.log" 2>/dev/null || true
    fi
    exit 1
}
# Waits up to `seconds` for a command to succeed, stretched by RIZI_E2E_PATIENCE (default 3): a
# busy machine (a parallel build, a loaded CI runner) slows the program and the processes the
# sign-in launches, and a wait that ends at once on success costs nothing when it is generous.
wait_for() {
    local deadline=$((SECONDS + $1 * ${RIZI_E2E_PATIENCE:-3})); shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

export HOME="$workdir/home" XDG_RUNTIME_DIR="$workdir/run" XDG_DATA_HOME="$workdir/data" XDG_CONFIG_HOME="$workdir/config"
mkdir -p "$HOME" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID

"$make_ca" "$workdir/ca" "$region"
"$fake" --cert "$workdir/ca/server.pem" --key "$workdir/ca/server.key" --issuer "$issuer" >"$workdir/fake.out" 2>&1 &
fake_pid=$!
wait_for 5 grep -q '^listening' "$workdir/fake.out" 2>/dev/null || true
port=$(awk '/^listening/ {print $2}' "$workdir/fake.out")
[[ -n "$port" ]] || fail "the fake services did not start"
export RIZI_DEV_TRUSTED_CA="$workdir/ca/ca.pem" RIZI_DEV_SERVICES_PORT="$port" RIZI_DEV_BROWSER="$browser"
control() {
    curl --silent --show-error --fail --cacert "$RIZI_DEV_TRUSTED_CA" --connect-to "::127.0.0.1:$port" \
        "https://services.rizi.test/__fake/$1" "${@:2}"
}
control state --json '{"terms_of_use_required":false,"privacy_policy_required":false}' >/dev/null

# The desktop entry that receives the redirect, as the installed program's entry does.
sed "s|^Exec=.*|Exec=$program %u|" "$(dirname "${BASH_SOURCE[0]}")/../../resources/desktop/rizi-divirur.desktop" \
    >"$XDG_DATA_HOME/applications/rizi-divirur.desktop"
xdg-mime default rizi-divirur.desktop x-scheme-handler/com.varnel.zudovadudod

# The screen: by default one on which the first window (sized from the screen) keeps the sign-in
# room at its full measures; a run may ask for another (`e2e_screen`, set before sourcing).
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb "${e2e_screen:-1600x1024x24}" || fail "the X server did not start: $(cat "$workdir/xvfb.log")"
export DISPLAY="$display" QT_QPA_PLATFORM=xcb

# With `pam_wrapper` and `pam_matrix` set, the program's presence check runs against a password
# database of this run (PAM wrapped by preloading), so a typed password can be checked.
e2e_password="notebook e2e password"
program_env=()
if [[ -n "${pam_wrapper:-}" && -n "${pam_matrix:-}" ]]; then
    mkdir -p "$workdir/pam/services"
    printf 'auth required %s passdb=%s\naccount required %s passdb=%s\n' \
        "$pam_matrix" "$workdir/pam/passdb" "$pam_matrix" "$workdir/pam/passdb" >"$workdir/pam/services/rizi-divirur"
    printf '%s:%s:rizi-divirur\n' "$(id -un)" "$e2e_password" >"$workdir/pam/passdb"
    program_env=(LD_PRELOAD="$pam_wrapper" PAM_WRAPPER=1 PAM_WRAPPER_SERVICE_DIR="$workdir/pam/services")
fi

start_program() {
    # Run from a folder of its own with core dumps allowed: a crash leaves its core there, and a
    # failing run prints where each thread was (fail, below).
    mkdir -p "$workdir/run"
    (
        cd "$workdir/run"
        ulimit -c unlimited 2>/dev/null || true
        exec env "${program_env[@]}" "$program" >>"$workdir/app.log" 2>&1
    ) &
    app_pid=$!
    window=""
    window_shown() {
        kill -0 "$app_pid" 2>/dev/null || fail "the program exited early"
        window=$(xdotool search --name '^Rizi Divirur$' 2>/dev/null | head -1) && [[ -n "$window" ]]
    }
    wait_for 15 window_shown || fail "no window"
}
session() { secret-tool lookup service com.varnel.zudovadudod.auth.cognito account varnel.auth.session 2>/dev/null || true; }
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
# Waits up to SECONDS for the program to end by itself and fails unless it ended with status 0.
expect_exit() {
    local seconds=$1 why=$2 status=0
    wait_for "$seconds" ended || fail "the program did not end $why"
    wait "$app_pid" || status=$?
    [[ $status -eq 0 ]] || fail "the program ended with status $status $why"
    app_pid=""
}

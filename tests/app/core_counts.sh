# Sourced by the end-to-end runs that look into the program's memory (expects workdir, app_pid,
# here). count_in_core HEADING PHRASE... takes a core dump of the program as it is now (gcore),
# prints how often each phrase stands in it (UTF-8 and UTF-16) under HEADING, sets core_left to
# the total and removes the dump; core_left is "skipped" where gcore is missing or this machine
# lets no process read another's memory. With RIZI_E2E_KEEP_CORES set to a folder, the dump and the
# names of the program's threads stay there, to see where a phrase was found.
count_in_core() {
    local heading=$1 core="$workdir/core"
    shift
    core_left=skipped
    if ! command -v gcore >/dev/null; then
        echo "== $heading: gcore is missing (scripts/install-deps brings gdb)"
        return 0
    fi
    if [[ -n "${RIZI_E2E_KEEP_CORES:-}" ]]; then
        for task in /proc/"$app_pid"/task/*; do echo "${task##*/} $(cat "$task/comm")"; done \
            >"$RIZI_E2E_KEEP_CORES/threads.$heading" 2>/dev/null || true
    fi
    if ! gcore -o "$core" "$app_pid" >"$workdir/gcore.log" 2>&1; then
        if grep -q "Operation not permitted" "$workdir/gcore.log"; then
            echo "== $heading: this machine lets no process read another's memory (ptrace)"
            return 0
        fi
        fail "gcore failed: $(cat "$workdir/gcore.log")"
    fi
    echo "== $heading"
    "$here/count_in_core.py" "$core.$app_pid" "$@" | tee "$workdir/counts"
    if [[ -n "${RIZI_E2E_KEEP_CORES:-}" ]]; then
        mv "$core.$app_pid" "$RIZI_E2E_KEEP_CORES/core.$heading"
    else
        rm -f "$core.$app_pid"
    fi
    core_left=$(awk '/in all$/ {print $1}' "$workdir/counts")
}

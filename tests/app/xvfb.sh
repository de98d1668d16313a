# Sourced: start_xvfb GEOMETRY starts a private X server and sets `display` and `xvfb_pid`
# (expects `workdir`). A display is taken at random far from the usual low numbers, since a server
# elsewhere (another test, another root on the same machine) may hold one without a lock file
# here. Such a server may also hold the number's abstract socket, which clients try before the
# socket file: then our server starts but every client reaches the other one and is refused. So a
# number whose abstract socket is listed is skipped, and a started server counts only once a
# client has reached it. The server names its display on descriptor 3 once it accepts connections.
# It never resets: by default a server resets when its last client leaves (the check here, a
# program that quits before the next start), and a client that connects during the reset is
# dropped before it is answered, so the program could not open the display it was just shown.
start_xvfb() {
    local geometry=$1 number deadline
    for _ in 1 2 3 4 5 6 7 8; do
        number=$((100 + RANDOM % 800))
        if grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix 2>/dev/null; then continue; fi
        rm -f "$workdir/display"
        Xvfb ":$number" -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset >"$workdir/xvfb.log" 2>&1 3>"$workdir/display" &
        xvfb_pid=$!
        deadline=$((SECONDS + 30))
        while kill -0 "$xvfb_pid" 2>/dev/null && [[ ! -s "$workdir/display" ]] && ((SECONDS < deadline)); do
            sleep 0.1
        done
        if [[ -s "$workdir/display" ]] && kill -0 "$xvfb_pid" 2>/dev/null &&
            xwininfo -display ":$number" -root >/dev/null 2>&1; then
            display=":$number"
            return 0
        fi
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    done
    return 1
}

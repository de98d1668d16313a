# Sourced after e2e_common.sh: the window's state as the program writes it (development builds),
# clicks on its named controls, and pictures of the window when a folder for them is given
# (`shots`).
export RIZI_DEV_STATE_FILE="$workdir/state.json"
# A picture of the window (or, with "screen", of the whole display) when pictures are asked for.
shot() {
    [[ -z "$shots" ]] && return 0
    mkdir -p "$shots"
    if [[ "${2:-}" == screen ]]; then "$screenshot" "$shots/$1.png"; else "$screenshot" "$shots/$1.png" "$window"; fi
}
state() { /usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get(sys.argv[2], ""))' "$RIZI_DEV_STATE_FILE" "$1" 2>/dev/null || true; }
is_state() { [[ "$(state "$1")" == "$2" ]]; }
expect_state() { wait_for 10 is_state "$1" "$2" || fail "expected $1=$2, saw $(state "$1")"; }
# Clicks the middle of the window's control with this accessible name, where the program says
# it is.
control_at() {
    /usr/bin/python3 -c 'import json,sys; x,y=json.load(open(sys.argv[1]))["controls"][sys.argv[2]]; print(x, y)' \
        "$RIZI_DEV_STATE_FILE" "$1" 2>/dev/null
}
click_control() {
    local place
    wait_for 5 control_at "$1" >/dev/null || fail "no control named $1 in $(cat "$RIZI_DEV_STATE_FILE")"
    place=$(control_at "$1")
    click_window_at "$place"
}
# For a control whose click may be repeated without harm (a section of the sidebar): clicks it
# until KEY shows VALUE. The control's place is read again for each try, since a layout that has
# just changed may not be in the state file yet.
click_control_until() {
    local name=$1 key=$2 value=$3
    for _ in 1 2 3; do
        click_control "$name"
        wait_for 3 is_state "$key" "$value" && return 0
    done
    fail "clicking $name did not give $key=$value, saw $(state "$key")"
}
# The password prompt is a sheet inside the window whose field takes the keyboard: the password
# is typed once its field is shown, not after a guessed pause.
password_prompt() { control_at Password >/dev/null; }
wait_for_password_prompt() {
    wait_for 10 password_prompt || fail "no password prompt"
}
# Keys typed before the field holds the keyboard (a window just shown, on a loaded machine) are
# lost without a trace, so the password is typed once the program says the field has the focus and
# the display has given the window its keyboard. A click may land beside the field while the sheet
# still moves in, so it is tried again at the field's place as the program gives it then.
type_password() {
    password_has_keyboard() {
        [[ "$(state focus)" == Password && "$(xdotool getwindowfocus 2>/dev/null)" == "$window" ]]
    }
    if ! wait_for 5 password_has_keyboard; then
        for _ in 1 2 3; do
            xdotool windowfocus "$window" 2>/dev/null || true
            click_control Password
            wait_for 5 password_has_keyboard && break
        done
        password_has_keyboard ||
            fail "the password field never held the keyboard: focus \"$(state focus)\", window $(xdotool getwindowfocus 2>/dev/null) (the program's is $window)"
    fi
    xdotool type --delay 20 "$e2e_password"
    xdotool key --clearmodifiers Return
}
# Starts the program, signs in and makes the notebook with the test password, up to the library.
open_new_notebook() {
    start_program
    timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true  # may never report focus
    expect_state content signIn
    xdotool key --clearmodifiers space
    signed_in() { [[ -n "$(session)" ]]; }
    wait_for 10 signed_in || fail "no session after the sign-in"
    expect_state phase setup
    click_control Continue
    wait_for_password_prompt
    type_password
    expect_state content library
}
# Answers a file dialog of the program titled TITLE with PATH: the dialog's name field takes the
# whole path, Return accepts it.
answer_file_dialog() {
    local title=$1 path=$2 dialog=""
    dialog_shown() {
        dialog=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
        [[ -n "$dialog" ]]
    }
    wait_for 10 dialog_shown || fail "no file dialog titled $title"
    dialog_focused() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$dialog" ]]; }
    for _ in 1 2 3 4 5; do
        xdotool windowfocus "$dialog" 2>/dev/null || true
        wait_for 1 dialog_focused && break
    done
    sleep 0.3  # the name field takes the keyboard once the dialog has laid itself out
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 10 "$path"
    # The name field's completion list may take the first Return for itself.
    dialog_gone() { ! xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; }
    for _ in 1 2 3; do
        xdotool key --clearmodifiers Return
        wait_for 1 dialog_gone && return 0
    done
    fail "the file dialog $title stayed open"
}
# The word the control "Word N" of the setup asks for, read from the saved recovery PDF.
asked_word() {
    local number
    number=$(/usr/bin/python3 -c 'import json, re, sys
controls = json.load(open(sys.argv[1]))["controls"]
print(next(m.group(1) for name in controls for m in [re.fullmatch(r"Word (\d+)", name)] if m))' \
        "$RIZI_DEV_STATE_FILE" 2>/dev/null) || return 1
    pdftotext -layout "$1" - | /usr/bin/python3 -c 'import re, sys
words = dict(re.findall(r"(?<![\w.])(\d{1,2})\.\s+([A-Za-z]+)\b", sys.stdin.read()))
print(words[sys.argv[1]])' "$number"
}
# The recovery words setup a new notebook opens with, walked to the end: the practice's name
# (NAME, default "Dana Whitfield"), the agreement accepted in its reader, the recovery PDF saved
# to PDF (default "$workdir/recovery.pdf"), the asked word read back from that PDF and typed, the
# box ticked and the setup finished. The sheet is gone afterwards.
walk_setup() {
    local name=${1:-Dana Whitfield} pdf=${2:-$workdir/recovery.pdf} word
    wait_for 15 shows Name || fail "no recovery words setup: $(cat "$RIZI_DEV_STATE_FILE")"
    click_settled Name
    xdotool type --delay 20 "$name"
    click_control Continue
    wait_for 10 shows "Open Business Associate Agreement" || fail "no agreement step: $(cat "$RIZI_DEV_STATE_FILE")"
    click_settled "Open Business Associate Agreement"
    wait_for 10 shows Accept || fail "no agreement to accept: $(cat "$RIZI_DEV_STATE_FILE")"
    click_settled Accept
    accepted() { absent Accept && shows Continue; }
    wait_for 15 accepted || fail "the agreement was not accepted: $(cat "$RIZI_DEV_STATE_FILE")"
    click_control Continue
    wait_for 10 shows "Save recovery PDF" || fail "no recovery words step: $(cat "$RIZI_DEV_STATE_FILE")"
    click_settled "Save recovery PDF"
    answer_file_dialog "Save recovery PDF" "$pdf"
    wait_for 10 shows "Finish setup" || fail "the recovery PDF was not saved: $(cat "$RIZI_DEV_STATE_FILE")"
    [[ "$(stat -c %a "$pdf")" == 600 ]] || fail "the recovery PDF is not private: $(stat -c %a "$pdf")"
    word=$(asked_word "$pdf") || fail "no asked word found in the recovery PDF"
    click_control "$(/usr/bin/python3 -c 'import json, re, sys
print(next(n for n in json.load(open(sys.argv[1]))["controls"] if re.fullmatch(r"Word \d+", n)))' "$RIZI_DEV_STATE_FILE")"
    xdotool type --delay 20 "$word"
    click_control "I can access this PDF if I lose this computer."
    click_control "Finish setup"
    wait_for 20 absent "Finish setup" || fail "the setup did not finish: $(cat "$RIZI_DEV_STATE_FILE")"
}
shows() { control_at "$1" >/dev/null; }
absent() { ! control_at "$1" >/dev/null; }
# Pages slide in: a control on one is clicked once it has stopped where the state file says.
click_settled() {
    local before="" now
    for _ in $(seq 40); do
        now=$(control_at "$1" || true)
        [[ -n "$now" && "$now" == "$before" ]] && { click_control "$1"; return 0; }
        before=$now
        sleep 0.3
    done
    fail "$1 never came to rest: $(cat "$RIZI_DEV_STATE_FILE")"
}
# The question before quitting during a recording is a window of its own: KEY (Return for
# "Finish and Quit", Escape for "Keep Recording") is pressed once it is shown and holds the focus,
# which a loaded machine may give only after the main window has taken it back.
answer_quit_alert() {
    local alert=""
    quit_alert_shown() {
        alert=$(xdotool search --onlyvisible --name '^Finish recording before quitting\?$' 2>/dev/null | head -1)
        [[ -n "$alert" ]]
    }
    wait_for 10 quit_alert_shown || fail "the question before quitting was not shown"
    quit_alert_focused() { [[ "$(xdotool getwindowfocus 2>/dev/null)" == "$alert" ]]; }
    for _ in 1 2 3 4 5; do
        xdotool windowfocus "$alert" 2>/dev/null || true
        wait_for 1 quit_alert_focused && break
    done
    xdotool key --clearmodifiers "$1"
}
# On the clients screen: makes a client named NAME with "New Client"; its record opens at once,
# titled TITLE.
# Starts the program again and unlocks its notebook with the password, up to the library.
restart_and_unlock() {
    start_program
    timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true
    expect_state content vault
    click_control "Unlock with Login Password"
    wait_for_password_prompt
    click_control Password  # a new window: the field may not hold the keyboard yet
    type_password
    wait_for 10 is_state content library ||
        fail "expected content=library, saw $(state content) (focus \"$(state focus)\": $(state focusDescription))"
}
make_client() {
    click_settled "New Client"
    wait_for 10 shows "Client name" || fail "no New Client sheet"
    xdotool type --delay 20 "$1"
    xdotool key --clearmodifiers Return
    wait_for 10 shows Back || fail "the new client's record did not open: $(cat "$RIZI_DEV_STATE_FILE")"
    wait_for 10 shows "$2" || fail "the record's title is not $2: $(cat "$RIZI_DEV_STATE_FILE")"
}
# Clicks at "X Y" of the window's content.
# The move is checked by reading the pointer back: `mousemove --sync` waits for a motion event
# that never comes when the pointer already stands there or the target is off the screen.
click_window_at() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local x=$((X + ${1% *})) y=$((Y + ${1#* }))
    pointer_at() { [[ "$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')" == "$x $y " ]]; }
    xdotool mousemove "$x" "$y"
    wait_for 5 pointer_at || fail "the pointer did not reach $x $y (window at $X $Y; it is at $(xdotool getmouselocation))"
    xdotool click 1
}


# The program's processor time over IDLE_SECONDS while the window is left alone, as a share of
# one core; the line is added to IDLE_REPORT when that is set.
measure_idle() {
    local before after
    cpu_ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
    sleep 2
    before=$(cpu_ticks)
    sleep "$IDLE_SECONDS"
    after=$(cpu_ticks)
    /usr/bin/python3 -c 'import os,sys; t=(int(sys.argv[3])-int(sys.argv[2]))/os.sysconf("SC_CLK_TCK"); print(f"{sys.argv[1]}: {t:.2f} s of processor time in {sys.argv[4]} s ({100*t/float(sys.argv[4]):.2f} % of one core)")' \
        "$1" "$before" "$after" "$IDLE_SECONDS" | tee -a "${IDLE_REPORT:-/dev/null}"
}

# The cards on a session's board: its tiles are the controls whose value gives their size; a card
# is generated once its tile no longer says it is loading.
board_cards() {
    /usr/bin/python3 -c 'import json, re, sys
values = json.load(open(sys.argv[1])).get("values", {})
tiles = {name: value for name, value in values.items() if re.search(r"\d+ columns, \d+ rows$|Expanded for reading$", value)}
cards = sorted(name for name in tiles if name != "Transcript")
if not cards or any(value.startswith("Loading") for value in tiles.values()):
    sys.exit(1)
print(", ".join(cards))' "$RIZI_DEV_STATE_FILE" 2>/dev/null
}
# The notebook as the program left it, through rizi-notebook (`notebook_tool`): the account's
# folder and its key from the keyring (the key file is the run's own, owner-only, removed with
# the run).
notebook() {
    local store account key="$workdir/notebook.key"
    store=$(find "$XDG_DATA_HOME" "$HOME" -name clinical.vault -path '*/ViviRudadavEzuzivir/*' 2>/dev/null | head -1)
    [[ -n "$store" ]] || fail "no notebook on disk"
    account=$(basename "$(dirname "$store")")
    if [[ ! -s "$key" ]]; then
        # The item holds {"key": base64 of the key's bytes}, itself in base64.
        secret-tool lookup xdg:schema com.varnel.zudovadudod.vault.v1 account "root/$account" |
            python3 -c 'import base64, json, os, sys
key = base64.b64decode(json.loads(base64.b64decode(sys.stdin.read()))["key"])
with os.fdopen(os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as out:
    out.write(key)' "$key" || fail "the notebook key is not in the keyring"
    fi
    "$notebook_tool" "$@" --root "$(dirname "$(dirname "$(dirname "$store")")")" --account "$account" --key-file "$key"
}


#!/usr/bin/env bash
# The notebook tool across processes: one creates and saves, others list, verify, read the
# identity and show a session's transcript with the same key; a wrong key, another account and a
# loose key file are refused.
# Two writers at once never harm the notebook (one of them may be refused), files left open to
# others are made owner-only, a link in place of the notebook and an impossible path are refused
# with one line, never an abort.
set -euo pipefail
tool="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 32 /dev/urandom > "$work/key"
chmod 600 "$work/key"
args=(--root "$work/notebook" --account acct-1 --key-file "$work/key")

"$tool" create "${args[@]}"
account="$work/notebook/ViviRudadavEzuzivir/acct-1"
[[ $(stat -c %a "$account") == 700 ]] || { echo "account folder is not 0700"; exit 1; }
for file in clinical.vault preferences.vault; do
    [[ $(stat -c %a "$account/$file") == 600 ]] || { echo "$file is not 0600"; exit 1; }
done
[[ $(head -c 9 "$account/preferences.vault") == "REVODUDED" ]] || { echo "preferences.vault is not sealed"; exit 1; }
first=$("$tool" add-session --title "Intake" "${args[@]}")
second=$("$tool" add-session --title "Follow-up session" "${args[@]}")
listed=$("$tool" list "${args[@]}")
expected=$(printf '%s Intake\n%s Follow-up session' "$first" "$second")
[[ "$listed" == "$expected" ]] || { echo "listed: $listed"; exit 1; }
# A session with a transcript, shown as JSON: its lines in order with speakers and times (the end
# is the last word's, null for a line without word timings), quotes and accents kept; a session
# that is not there, an identifier that is none and a missing SESSION are refused.
cat > "$work/lines.json" <<'LINES'
[{"id":"6F1C2A4E-1111-4A2B-9C3D-000000000001","text":"Good morning. How was \"the week\"?","speaker":"Speaker 1",
  "timestamp":0.5,"isPartial":false,"wordTimings":[
  {"id":"6F1C2A4E-1111-4A2B-9C3D-0000000000A1","word":"Good","startTime":0.5,"endTime":0.9,"startTimecode":0.5,"endTimecode":0.9},
  {"id":"6F1C2A4E-1111-4A2B-9C3D-0000000000A2","word":"week?","startTime":2.0,"endTime":2.75,"startTimecode":2.0,"endTimecode":2.75}]},
 {"id":"6F1C2A4E-1111-4A2B-9C3D-000000000002","text":"Ça va, mostly.","speaker":"Speaker 2","timestamp":3.25,"isPartial":false}]
LINES
shown_id=$("$tool" add-session --title "With lines" --transcript "$work/lines.json" "${args[@]}")
shown=$("$tool" show "$shown_id" "${args[@]}")
expected='{"id":"'"$shown_id"'","title":"With lines","lines":[{"speaker":"Speaker 1","text":"Good morning. How was \"the week\"?","start":0.5,"end":2.75},{"speaker":"Speaker 2","text":"Ça va, mostly.","start":3.25,"end":null}],"factSuggestions":[],"speakerState":"notRequested","speakerError":null}'
[[ "$shown" == "$expected" ]] || { echo "shown: $shown"; exit 1; }
[[ $("$tool" show "$first" "${args[@]}") == '{"id":"'"$first"'","title":"Intake","lines":[],"factSuggestions":[],"speakerState":"notRequested","speakerError":null}' ]] || { echo "an empty session"; exit 1; }
for session in 00000000-0000-4000-8000-000000000000 not-a-session; do
    set +e
    "$tool" show "$session" "${args[@]}" > "$work/out" 2> "$work/err"
    status=$?
    set -e
    [[ $status == 1 && ! -s "$work/out" && $(wc -l < "$work/err") == 1 ]] || { echo "show $session: status $status"; exit 1; }
done
if "$tool" show "${args[@]}" 2>/dev/null; then echo "show without SESSION"; exit 1; fi
if "$tool" add-session --title "Bad lines" --transcript "$work/key" "${args[@]}" 2>/dev/null; then
    echo "a transcript that is not JSON was taken"; exit 1
fi
# Two lines under one identifier: the second would replace the first, so the file is refused,
# naming both lines.
sed 's/0000000000A1/0000000000A3/; s/-000000000002"/-000000000001"/' "$work/lines.json" > "$work/twice.json"
if "$tool" add-session --title "Twice" --transcript "$work/twice.json" "${args[@]}" 2> "$work/err"; then
    echo "a transcript with a repeated identifier was taken"; exit 1
fi
grep -q 'line 2 repeats the identifier of line 1' "$work/err" || { echo "repeated: $(cat "$work/err")"; exit 1; }
[[ $("$tool" list "${args[@]}" | wc -l) == 3 ]] || { echo "a refused command changed the notebook"; exit 1; }

"$tool" verify "${args[@]}"
identity=$("$tool" identity "${args[@]}")
[[ "$identity" =~ ^v2:[0-9a-f]{64}$ ]] || { echo "identity: $identity"; exit 1; }

# Two writers at a time: each saves or is refused whole; every save it reported is listed.
refusal="This notebook is open in another copy of Rizi Divirur."
saved=3
for round in 1 2 3 4 5 6 7 8; do
    "$tool" add-session --title "A$round" "${args[@]}" > "$work/a.out" 2> "$work/a.err" & first_pid=$!
    "$tool" add-session --title "B$round" "${args[@]}" > "$work/b.out" 2> "$work/b.err" & second_pid=$!
    wait "$first_pid" && a=0 || a=$?
    wait "$second_pid" && b=0 || b=$?
    for side in a b; do
        if [[ ${!side} == 0 ]]; then
            grep -qF "$(cat "$work/$side.out")" <("$tool" list "${args[@]}") || { echo "a reported save is missing"; exit 1; }
            saved=$((saved + 1))
        else
            grep -qF "$refusal" "$work/$side.err" || { echo "writer failed: $(cat "$work/$side.err")"; exit 1; }
        fi
    done
done
"$tool" verify "${args[@]}"
[[ $("$tool" list "${args[@]}" | wc -l) == "$saved" ]] || { echo "the notebook does not hold exactly the reported saves"; exit 1; }

# Files and the folder opened up to others are made owner-only again by the next opening.
chmod 666 "$account/clinical.vault" "$account/preferences.vault"
chmod 755 "$account"
"$tool" list "${args[@]}" > /dev/null
for file in clinical.vault clinical.vault.lock preferences.vault; do
    [[ $(stat -c %a "$account/$file") == 600 ]] || { echo "$file was not made 0600"; exit 1; }
done
[[ $(stat -c %a "$account") == 700 ]] || { echo "the account folder was not made 0700"; exit 1; }

# A link in place of the notebook is refused by every command, even one that only reads.
mv "$account/clinical.vault" "$work/real.vault"
ln -s "$work/real.vault" "$account/clinical.vault"
for command in verify identity list add-session; do
    if "$tool" "$command" --title "through a link" "${args[@]}" 2> "$work/err"; then
        echo "$command followed a link"; exit 1
    fi
    grep -q "symbolic links" "$work/err" || { echo "$command: $(cat "$work/err")"; exit 1; }
done
rm "$account/clinical.vault"
mv "$work/real.vault" "$account/clinical.vault"

# A path the file system cannot hold is one line of refusal and status 1, not an abort.
long=$(printf 'x%.0s' $(seq 1 300))
for place in "--account $long" "--root $work/$long"; do
    read -r flag value <<< "$place"
    set +e
    case $flag in
        --account) "$tool" create --root "$work/notebook" --account "$value" --key-file "$work/key" 2> "$work/err" ;;
        --root) "$tool" create --root "$value" --account acct-1 --key-file "$work/key" 2> "$work/err" ;;
    esac
    status=$?
    set -e
    [[ $status == 1 && $(wc -l < "$work/err") == 1 ]] || { echo "$flag: status $status: $(cat "$work/err")"; exit 1; }
done

# A 600-byte path of ordinary folder names: the sentence, and nothing made on the way.
deep="$work"
while (( ${#deep} < 600 )); do deep="$deep/$(printf 'd%.0s' $(seq 1 40))"; done
set +e
"$tool" create --root "$deep" --account acct-1 --key-file "$work/key" 2> "$work/err"
status=$?
set -e
[[ $status == 1 ]] || { echo "a 600-byte path: status $status"; exit 1; }
grep -q "path too long for the notebook" "$work/err" || { echo "a 600-byte path: $(cat "$work/err")"; exit 1; }
[[ ! -e "$work/$(printf 'd%.0s' $(seq 1 40))" ]] || { echo "a 600-byte path left folders behind"; exit 1; }

head -c 32 /dev/urandom > "$work/other"
chmod 600 "$work/other"
if "$tool" verify --root "$work/notebook" --account acct-1 --key-file "$work/other" 2>/dev/null; then
    echo "a wrong key verified"; exit 1
fi
if "$tool" list --root "$work/notebook" --account acct-2 --key-file "$work/key" 2>/dev/null; then
    echo "another account listed"; exit 1
fi
chmod 644 "$work/key"
if "$tool" list "${args[@]}" 2>/dev/null; then
    echo "a key file others can read was accepted"; exit 1
fi
echo "ok"

#!/usr/bin/env bash
# The notebook tool across processes: one creates and saves, others list, verify and read the
# identity with the same key; a wrong key, another account and a loose key file are refused.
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
"$tool" verify "${args[@]}"
identity=$("$tool" identity "${args[@]}")
[[ "$identity" =~ ^v2:[0-9a-f]{64}$ ]] || { echo "identity: $identity"; exit 1; }

# Two writers at a time: each saves or is refused whole; every save it reported is listed.
refusal="This notebook is open in another copy of Rizi Divirur."
saved=2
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

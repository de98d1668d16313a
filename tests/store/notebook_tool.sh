#!/usr/bin/env bash
# The notebook tool across processes: one creates and saves, others list, verify and read the
# identity with the same key; a wrong key, another account and a loose key file are refused.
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

#!/usr/bin/env bash
# rizi-backup over a notebook that rizi-notebook made, each command a process of its own.
#   tool:          the source files and their fingerprint (a touch changes it), a capture that
#                  rebuilds into an empty folder as the same bytes, a second capture after one
#                  change that writes only the changed chunks, the outbox refused while another
#                  process holds its lock, a link in place of a notebook file refused.
#   busy_snapshot: the snapshot against a lock that another sqlite3 process holds ends busy at
#                  the 80th busy step in a row, and copies
#                  once the lock is gone.
set -euo pipefail
part="$1"
backup="$2"
notebook="$3"
work=$(mktemp -d)
holder=""
cleanup() {
    [[ -z "$holder" ]] || kill "$holder" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
head -c 32 /dev/urandom > "$work/key"
chmod 600 "$work/key"
args=(--root "$work/app" --account acct-1 --key-file "$work/key")
account="$work/app/ViviRudadavEzuzivir/acct-1"
id=$(cat /proc/sys/kernel/random/uuid)
"$notebook" create "${args[@]}" > /dev/null 2>&1

if [[ "$part" == busy_snapshot ]]; then
    "$notebook" add-session --title "Intake" "${args[@]}" > /dev/null 2>&1
    # sqlite3 holds an exclusive lock until told to commit (its input is a pipe this script keeps);
    # it waits out any other reader for the lock and says when it has it.
    mkfifo "$work/to-sqlite"
    sqlite3 "$account/clinical.vault" < "$work/to-sqlite" > /dev/null & holder=$!
    exec 3> "$work/to-sqlite"
    printf '.bail on\n.timeout 30000\nBEGIN EXCLUSIVE;\n.system touch %q\n' "$work/locked" >&3
    until [[ -e "$work/locked" ]]; do
        kill -0 "$holder" 2>/dev/null || { echo "sqlite3 could not take the lock"; exit 1; }
        sleep 0.05
    done
    set +e
    "$backup" snapshot --root "$work/app" --account acct-1 --out "$work/copy.vault" 2> "$work/err"
    status=$?
    set -e
    [[ $status == 3 ]] || { echo "busy snapshot: status $status: $(cat "$work/err")"; exit 1; }
    grep -q "records stayed busy. steps=80 busy_in_a_row=80" "$work/err" || { echo "busy: $(cat "$work/err")"; exit 1; }
    [[ ! -e "$work/copy.vault" ]] || { echo "a failed snapshot left its copy"; exit 1; }
    echo "COMMIT;" >&3
    exec 3>&-
    wait "$holder"
    holder=""
    "$backup" snapshot --root "$work/app" --account acct-1 --out "$work/copy.vault" | grep -q "^copied steps="
    echo "ok"
    exit 0
fi

# A notebook not saved since it was made is captured as its one sealed document.
"$backup" capture "${args[@]}" --notebook "$id" | grep -q '"objects":4,'

# A notebook of a few megabytes: several sessions with long transcripts.
python3 - "$work/lines.json" <<'PY'
import json, sys, uuid
lines = [{"id": str(uuid.uuid4()).upper(), "text": "We talked about the week and what helped on the harder days, line %d." % i,
          "speaker": "Speaker %d" % (i % 2 + 1), "timestamp": i * 4.0, "isPartial": False} for i in range(2000)]
json.dump(lines, open(sys.argv[1], "w"))
PY
for session in 1 2 3 4; do
    "$notebook" add-session --title "Session $session" --transcript "$work/lines.json" "${args[@]}" > /dev/null 2>&1
done

# The source and its fingerprint.
listed=$("$backup" source --root "$work/app" --account acct-1)
[[ "$listed" == $'clinical.vault\ninsight-templates.json\npreferences.vault' ]] || { echo "source: $listed"; exit 1; }
first=$("$backup" fingerprint --root "$work/app" --account acct-1)
[[ "$first" =~ ^[0-9a-f]{64}$ ]] || { echo "fingerprint: $first"; exit 1; }
[[ $("$backup" fingerprint --root "$work/app" --account acct-1) == "$first" ]] || { echo "an unchanged notebook"; exit 1; }
touch "$account/preferences.vault"
[[ $("$backup" fingerprint --root "$work/app" --account acct-1) != "$first" ]] || { echo "touch kept the fingerprint"; exit 1; }

field() { python3 -c 'import json, sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }
chunk_digests() { split -b 500000 -d -a 4 "$1" "$work/piece."; sha256sum "$work"/piece.* | cut -d' ' -f1; rm -f "$work"/piece.*; }
# Rebuilds a capture into an empty folder and compares it with the notebook: its files byte for
# byte, the database with a copy of the unchanged notebook.
check_rebuild() {  # MANIFEST OUT COPY OBJECTS...
    local manifest=$1 out=$2 copy=$3
    shift 3
    local from=()
    for objects in "$@"; do from+=(--objects "$objects"); done
    mkdir -p "$out"
    "$backup" rebuild --account acct-1 --key-file "$work/key" --notebook "$id" --manifest "$manifest" "${from[@]}" \
        --out "$out" | grep -q "^rebuilt files=3$"
    cmp "$out/clinical.vault" "$copy"
    for file in preferences.vault insight-templates.json; do cmp "$out/$file" "$account/$file"; done
    [[ $(stat -c %a "$out/clinical.vault") == 600 ]] || { echo "a rebuilt file is not 0600"; exit 1; }
}

# A capture, and its rebuild into an empty folder.
captured=$("$backup" capture "${args[@]}" --notebook "$id")
directory=$(field "$captured" directory)
[[ $(stat -c %a "$directory") == 700 ]] || { echo "the capture folder is not 0700"; exit 1; }
[[ $(field "$captured" written) == $(field "$captured" objects) ]] || { echo "a first capture writes everything"; exit 1; }
"$backup" snapshot --root "$work/app" --account acct-1 --out "$work/before.vault" > /dev/null
check_rebuild "$(field "$captured" manifest)" "$work/restored/ViviRudadavEzuzivir/acct-1" "$work/before.vault" "$directory"
[[ $("$notebook" list --root "$work/restored" --account acct-1 --key-file "$work/key" 2>/dev/null | wc -l) == 4 ]] || {
    echo "the rebuilt notebook does not open with its sessions"; exit 1; }

# One change, then a capture that reuses the first: it writes the chunks whose bytes changed (and
# files that changed), counted here from copies of the database before and after, and the manifest.
"$notebook" add-session --title "One more" "${args[@]}" > /dev/null 2>&1
"$backup" snapshot --root "$work/app" --account acct-1 --out "$work/after.vault" > /dev/null
chunk_digests "$work/before.vault" | sort -u > "$work/before.chunks"
changed=$(chunk_digests "$work/after.vault" | grep -cvxFf "$work/before.chunks" || true)
for file in preferences.vault insight-templates.json; do
    cmp -s "$account/$file" "$work/restored/ViviRudadavEzuzivir/acct-1/$file" || changed=$((changed + 1))
done
second=$("$backup" capture "${args[@]}" --notebook "$id" --previous "$(field "$captured" manifest)")
written=$(field "$second" written)
[[ "$written" == $((changed + 1)) ]] || { echo "written $written, changed $changed"; exit 1; }
(( written < $(field "$second" objects) )) || { echo "nothing was reused"; exit 1; }
[[ $(field "$second" revision) == 2 ]] || { echo "revision: $second"; exit 1; }
check_rebuild "$(field "$second" manifest)" "$work/again" "$work/after.vault" "$(field "$second" directory)" "$directory"
echo "captures: objects=$(field "$second" objects) written_first=$(field "$captured" written) written_second=$written"

# The outbox held by another process (flock(1) on a shell that becomes sleep): capture is busy.
lock="$account/.backup-outbox/.maintenance.lock"
(exec 9<>"$lock"; flock -n 9 && echo locked; exec sleep 60 >/dev/null 2>&1) > "$work/held" & holder=$!
until grep -q locked "$work/held" 2>/dev/null; do sleep 0.05; done
set +e
"$backup" capture "${args[@]}" --notebook "$id" > /dev/null 2> "$work/err"
status=$?
set -e
[[ $status == 3 && $(cat "$work/err") == "rizi-backup: the backup outbox is busy" ]] || {
    echo "held outbox: status $status: $(cat "$work/err")"; exit 1; }
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=""
"$backup" capture "${args[@]}" --notebook "$id" > /dev/null

# A link in place of a notebook file stops the listing and every capture.
mv "$account/preferences.vault" "$work/preferences.vault"
ln -s "$work/preferences.vault" "$account/preferences.vault"
if "$backup" source --root "$work/app" --account acct-1 2> "$work/err"; then echo "a link was listed"; exit 1; fi
grep -q "could not be read" "$work/err" || { echo "link: $(cat "$work/err")"; exit 1; }
if "$backup" capture "${args[@]}" --notebook "$id" 2>/dev/null; then echo "a link was captured"; exit 1; fi
echo "ok"

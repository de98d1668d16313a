#!/usr/bin/env bash
# rizi-cards against the fake language-model service: every scenario must pass, and the fake's
# log must show what the service sees of it: at most two card jobs at a time, the cards of the
# stop asked for in the order they were requested, and the client's facts sent only with the
# three session cards (clinical note, summary, action items), never with a library card.
set -euo pipefail
cards=$1 fake=$2 make_ca=$3 issuer=$4 region=$5

workdir=$(mktemp -d)
cleanup() {
    [[ -n "${fake_pid:-}" ]] && kill "$fake_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$workdir/cards.out" 2>/dev/null || true; exit 1; }

"$make_ca" "$workdir/ca" "$region" >/dev/null
"$fake" --cert "$workdir/ca/server.pem" --key "$workdir/ca/server.key" --issuer "$issuer" >"$workdir/fake.out" 2>&1 &
fake_pid=$!
for _ in $(seq 100); do grep -q '^listening' "$workdir/fake.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/^listening/ {print $2}' "$workdir/fake.out")
[[ -n "$port" ]] || fail "the fake services did not start"
control() {
    curl --silent --show-error --fail --cacert "$workdir/ca/ca.pem" --connect-to "::127.0.0.1:$port" \
        "https://services.rizi.test/__fake/$1" "${@:2}"
}
control state --json '{
  "completion": {"model": "fake-card-model", "outputs": {
    "custom_insight_card": "{\"text\":\"**Sleep** and work were the themes.\"}",
    "custom_insight_card.checklist": "{\"items\":[{\"title\":\"Keep a sleep diary\"}]}"}},
  "insight_jobs": {"running_polls": 1}}' >/dev/null

"$cards" --port "$port" --ca "$workdir/ca/ca.pem" >"$workdir/cards.out" 2>&1 || fail "rizi-cards failed"
cat "$workdir/cards.out"
for scenario in stop lock edit user-edit; do
    grep -qx "$scenario ok" "$workdir/cards.out" || fail "scenario $scenario"
done

control log >"$workdir/log.json"
python3 - "$workdir/log.json" <<'PY' || fail "the service's log"
import json, sys

log = json.load(open(sys.argv[1]))
jobs = {}  # job id -> [first arrival, last arrival, body of the submission]
order = []
for entry in log:
    path = entry["path"]
    if not path.startswith("/v1/insight-jobs/"):
        continue
    job = path[len("/v1/insight-jobs/"):]
    if entry["method"] == "POST":
        jobs[job] = [entry["arrived_ms"], entry["arrived_ms"], json.loads(entry["body"])]
        order.append(job)
    elif job in jobs:
        jobs[job][1] = entry["arrived_ms"]

# Concurrency: a job runs from its submission to its last poll.
events = sorted([(start, 1) for start, _, _ in jobs.values()] + [(end, -1) for _, end, _ in jobs.values()],
                key=lambda event: (event[0], event[1]))
running = peak = 0
for _, step in events:
    running += step
    peak = max(peak, running)
assert peak <= 2, f"{peak} card jobs ran at once"
assert peak == 2, "the cards of the stop never ran two at a time"

# The stop asked for the clinical note, the summary, the action items and then the library card.
stop = [jobs[job][2]["insight"] for job in order[:4]]
formats = [insight["format"] for insight in stop]
assert formats == ["text", "text", "checklist", "checklist"], formats
assert stop[3]["prompt"] == "List the worries the client named.", stop[3]["prompt"]
for insight in stop[:3]:
    assert insight["session"].get("clientFacts") == ["Has a dog named Rex", "Runs on weekends"], insight["session"]
for job in order:
    insight = jobs[job][2]["insight"]
    if insight["prompt"] == "List the worries the client named.":
        assert "clientFacts" not in insight["session"], "a library card carried the client's facts"
print(f"{len(order)} card jobs, at most {peak} at once, first come first served")
PY

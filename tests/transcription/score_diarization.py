#!/usr/bin/env python3
"""Scores speaker turns against the true ones: the diarization error rate.

    score_diarization.py REF.turns.json HYP.json [--collar 0.25] [--replies REF.replies.json]
                         [--limit PERCENT]

REF is a list of {"speaker", "start", "end"} (make_dialogue.py's turns); HYP is the speaker
separation library's document {"turns": [{"speaker", "time": {"start", "end"}}]} (a plain list
like REF's is read too). The error is missed speech plus false alarm plus speaker confusion,
over the scored reference speech, with the hypothesis speakers mapped one to one onto the
reference speakers so that they agree the longest (a speaker found in excess maps to nobody, and
every second of a true speaker that maps to nobody is confusion, so a collapse to one speaker
cannot hide). Nothing within the collar (seconds) of a reference turn's start or end is scored.
Prints "DER=<percent> missed=... false_alarm=... confusion=... scored=... speakers=FOUND/TRUE"
(seconds), and with --replies " replies=RIGHT/ALL": the short replies (make_dialogue.py's
.replies.json, same form as REF) whose time is mostly covered by the hypothesis speaker that maps
onto their true speaker. A reply lies inside the collars, so it counts here and not in the rate.
With --limit the score is also judged: status 1 when the rate is above PERCENT, the number of
speakers found is not the true one, or fewer than 80 % of the replies are right.
"""

import argparse
import bisect
import json
import sys
from collections import Counter


def read_turns(path):
    with open(path) as source:
        document = json.load(source)
    if isinstance(document, dict):
        return [(t["speaker"], float(t["time"]["start"]), float(t["time"]["end"])) for t in document["turns"]]
    return [(t["speaker"], float(t["start"]), float(t["end"])) for t in document]


def best_assignment(weights):
    """Rows to columns, one to one, for the largest total weight (Hungarian method)."""
    rows, columns = len(weights), len(weights[0]) if weights else 0
    size = max(rows, columns)
    if size == 0:
        return {}
    top = max((w for row in weights for w in row), default=0)
    cost = [[top - (weights[r][c] if r < rows and c < columns else 0) for c in range(size)] for r in range(size)]
    infinity = float("inf")
    u, v = [0.0] * (size + 1), [0.0] * (size + 1)
    owner, way = [0] * (size + 1), [0] * (size + 1)
    for row in range(1, size + 1):
        owner[0] = row
        column = 0
        least = [infinity] * (size + 1)
        used = [False] * (size + 1)
        while True:
            used[column] = True
            current, delta, next_column = owner[column], infinity, 0
            for c in range(1, size + 1):
                if used[c]:
                    continue
                reduced = cost[current - 1][c - 1] - u[current] - v[c]
                if reduced < least[c]:
                    least[c], way[c] = reduced, column
                if least[c] < delta:
                    delta, next_column = least[c], c
            for c in range(size + 1):
                if used[c]:
                    u[owner[c]] += delta
                    v[c] -= delta
                else:
                    least[c] -= delta
            column = next_column
            if owner[column] == 0:
                break
        while column:
            previous = way[column]
            owner[column] = owner[previous]
            column = previous
    return {owner[c] - 1: c - 1 for c in range(1, size + 1) if owner[c] - 1 < rows and c - 1 < columns}


def elementary_pieces(reference, hypothesis, excluded):
    """(duration, true speakers, found speakers) of each stretch between consecutive boundaries
    where someone speaks and no collar lies. One sweep over the sorted boundaries, so a session of
    thousands of turns scores in a moment."""
    events = {}  # time -> list of (kind, speaker, +1 or -1)
    for kind, spans in (("ref", reference), ("hyp", hypothesis)):
        for speaker, start, end in spans:
            if end > start:
                events.setdefault(start, []).append((kind, speaker, 1))
                events.setdefault(end, []).append((kind, speaker, -1))
    for low, high in excluded:
        if high > low:
            events.setdefault(low, []).append(("collar", None, 1))
            events.setdefault(high, []).append(("collar", None, -1))
    active = {"ref": Counter(), "hyp": Counter(), "collar": Counter()}
    pieces = []
    times = sorted(events)
    for index, time in enumerate(times):
        for kind, speaker, change in events[time]:
            active[kind][speaker] += change
        if index + 1 == len(times) or active["collar"][None] > 0:
            continue
        spoken = {speaker for speaker, count in active["ref"].items() if count > 0}
        heard = {speaker for speaker, count in active["hyp"].items() if count > 0}
        if spoken or heard:
            pieces.append((times[index + 1] - time, spoken, heard))
    return pieces


def speaker_mapping(reference, hypothesis, pieces):
    reference_speakers = sorted({speaker for speaker, _, _ in reference})
    hypothesis_speakers = sorted({speaker for speaker, _, _ in hypothesis})
    overlap = [[sum(d for d, spoken, heard in pieces if r in spoken and h in heard) for r in reference_speakers]
               for h in hypothesis_speakers]
    return {hypothesis_speakers[h]: reference_speakers[r] for h, r in best_assignment(overlap).items()}


def score_with_mapping(reference, hypothesis, collar):
    excluded = [(t - collar, t + collar) for _, start, end in reference for t in (start, end)] if collar > 0 else []
    pieces = elementary_pieces(reference, hypothesis, excluded)
    mapping = speaker_mapping(reference, hypothesis, pieces)
    scored = missed = false_alarm = confusion = 0.0
    for duration, spoken, heard in pieces:
        correct = len(spoken & {mapping[h] for h in heard if h in mapping})
        scored += duration * len(spoken)
        missed += duration * max(0, len(spoken) - len(heard))
        false_alarm += duration * max(0, len(heard) - len(spoken))
        confusion += duration * (min(len(spoken), len(heard)) - correct)
    return (scored, missed, false_alarm, confusion), mapping


def score(reference, hypothesis, collar):
    """(scored, missed, false alarm, confusion) in seconds."""
    return score_with_mapping(reference, hypothesis, collar)[0]


def replies_right(replies, hypothesis, mapping):
    """How many replies are mostly covered by the found speaker that maps onto their own."""
    ordered = sorted(hypothesis, key=lambda turn: turn[1])
    starts = [start for _, start, _ in ordered]
    longest = max((end - start for _, start, end in ordered), default=0.0)
    right = 0
    for speaker, start, end in replies:
        covered = Counter()
        first = bisect.bisect_left(starts, start - longest)
        for found, turn_start, turn_end in ordered[first:bisect.bisect_right(starts, end)]:
            overlap = min(end, turn_end) - max(start, turn_start)
            if overlap > 0:
                covered[found] += overlap
        if covered:
            found, seconds = covered.most_common(1)[0]
            if seconds > 0.5 * (end - start) and mapping.get(found) == speaker:
                right += 1
    return right


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("reference")
    parser.add_argument("hypothesis")
    parser.add_argument("--collar", type=float, default=0.25)
    parser.add_argument("--replies")
    parser.add_argument("--limit", type=float)
    arguments = parser.parse_args()
    reference, hypothesis = read_turns(arguments.reference), read_turns(arguments.hypothesis)
    (scored, missed, false_alarm, confusion), mapping = score_with_mapping(reference, hypothesis,
                                                                           arguments.collar)
    if scored <= 0:
        sys.exit("the reference has no speech to score")
    rate = 100 * (missed + false_alarm + confusion) / scored
    found = len({speaker for speaker, _, _ in hypothesis})
    true = len({speaker for speaker, _, _ in reference})
    line = (f"DER={rate:.2f} missed={missed:.2f} false_alarm={false_alarm:.2f} "
            f"confusion={confusion:.2f} scored={scored:.2f} speakers={found}/{true}")
    faults = []
    if arguments.replies:
        replies = read_turns(arguments.replies)
        right = replies_right(replies, hypothesis, mapping)
        line += f" replies={right}/{len(replies)}"
        if right < 0.8 * len(replies):
            faults.append("fewer than 80 % of the short replies carry their true speaker")
    print(line)
    if arguments.limit is not None:
        if rate > arguments.limit:
            faults.append(f"the error rate is above {arguments.limit:g} %")
        if found != true:
            faults.append(f"{found} speakers found, not {true}")
        if faults:
            sys.exit("; ".join(faults))


if __name__ == "__main__":
    main()

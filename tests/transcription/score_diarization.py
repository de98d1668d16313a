#!/usr/bin/env python3
"""Scores speaker turns against the true ones: the diarization error rate.

    score_diarization.py REF.turns.json HYP.json [--collar 0.25]

REF is a list of {"speaker", "start", "end"} (make_dialogue.py's turns); HYP is the speaker
separation library's document {"turns": [{"speaker", "time": {"start", "end"}}]} (a plain list
like REF's is read too). The error is missed speech plus false alarm plus speaker confusion,
over the scored reference speech, with the hypothesis speakers mapped one to one onto the
reference speakers so that they agree the longest. Nothing within the collar (seconds) of a
reference turn's start or end is scored. Prints "DER=<percent> missed=... false_alarm=...
confusion=... scored=..." (seconds).
"""

import argparse
import json
import sys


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


def score(reference, hypothesis, collar):
    excluded = [(t - collar, t + collar) for _, start, end in reference for t in (start, end)] if collar > 0 else []
    cuts = sorted({t for _, s, e in reference + hypothesis for t in (s, e)} | {t for span in excluded for t in span})
    # Elementary pieces between consecutive cut points, with who speaks in each.
    pieces = []
    for begin, finish in zip(cuts, cuts[1:]):
        if finish <= begin:
            continue
        middle = (begin + finish) / 2
        if any(low < middle < high for low, high in excluded):
            continue
        spoken = {speaker for speaker, s, e in reference if s < middle < e}
        heard = {speaker for speaker, s, e in hypothesis if s < middle < e}
        if spoken or heard:
            pieces.append((finish - begin, spoken, heard))

    reference_speakers = sorted({speaker for speaker, _, _ in reference})
    hypothesis_speakers = sorted({speaker for speaker, _, _ in hypothesis})
    overlap = [[sum(d for d, spoken, heard in pieces if r in spoken and h in heard) for r in reference_speakers]
               for h in hypothesis_speakers]
    mapping = {hypothesis_speakers[h]: reference_speakers[r] for h, r in best_assignment(overlap).items()}

    scored = missed = false_alarm = confusion = 0.0
    for duration, spoken, heard in pieces:
        correct = len(spoken & {mapping[h] for h in heard if h in mapping})
        scored += duration * len(spoken)
        missed += duration * max(0, len(spoken) - len(heard))
        false_alarm += duration * max(0, len(heard) - len(spoken))
        confusion += duration * (min(len(spoken), len(heard)) - correct)
    return scored, missed, false_alarm, confusion


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("reference")
    parser.add_argument("hypothesis")
    parser.add_argument("--collar", type=float, default=0.25)
    arguments = parser.parse_args()
    scored, missed, false_alarm, confusion = score(
        read_turns(arguments.reference), read_turns(arguments.hypothesis), arguments.collar)
    if scored <= 0:
        sys.exit("the reference has no speech to score")
    rate = 100 * (missed + false_alarm + confusion) / scored
    print(f"DER={rate:.2f} missed={missed:.2f} false_alarm={false_alarm:.2f} "
          f"confusion={confusion:.2f} scored={scored:.2f}")


if __name__ == "__main__":
    main()

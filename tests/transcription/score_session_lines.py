#!/usr/bin/env python3
"""Scores the finished lines of rizi-session-simulation against the true turns.

    score_session_lines.py SIMULATION.out REF.turns.json [--least SHARE]

Each finished line ("Speaker 2 @12.34: ...") is given the true speaker of the turn it starts in
(or of the nearest turn, a line starting up to 0.3 s early included). Line labels are mapped one to
one onto the true speakers so that the most lines agree; a label left without a speaker, and
"Unknown speaker", agree with none. Prints "RIGHT of ALL lines carry their true speaker (SHARE %);
labels: {...}". With --least, status 1 when fewer than SHARE of the lines agree or the labels found
are not as many as the true speakers.
"""

import argparse
import bisect
import json
import re
import sys

from score_diarization import best_assignment

LINE = re.compile(r"^(Speaker \d+|Unknown speaker) @([0-9.]+): ")


def true_speaker(turns, starts, time):
    index = bisect.bisect_right(starts, time + 0.3) - 1
    candidates = [turns[i] for i in (index, index + 1) if 0 <= i < len(turns)]
    return min(candidates, key=lambda turn: 0 if turn["start"] - 0.3 <= time <= turn["end"]
               else min(abs(turn["start"] - time), abs(turn["end"] - time)))["speaker"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("simulation")
    parser.add_argument("reference")
    parser.add_argument("--least", type=float)
    arguments = parser.parse_args()
    turns = sorted(json.load(open(arguments.reference)), key=lambda turn: turn["start"])
    starts = [turn["start"] for turn in turns]
    lines = [match.groups() for match in map(LINE.match, open(arguments.simulation)) if match]
    lines = [(label, true_speaker(turns, starts, float(start))) for label, start in lines]

    labels = sorted({label for label, _ in lines if label.startswith("Speaker ")})
    voices = sorted({turn["speaker"] for turn in turns})
    counts = [[sum(1 for l, v in lines if l == label and v == voice) for voice in voices] for label in labels]
    mapping = {labels[row]: voices[column] for row, column in best_assignment(counts).items()}
    right = sum(1 for label, voice in lines if mapping.get(label) == voice)
    share = right / len(lines) if lines else 0.0
    print(f"{right} of {len(lines)} lines carry their true speaker ({100 * share:.1f} %); labels: {mapping}")
    if arguments.least is not None and (share < arguments.least or len(labels) != len(voices)):
        sys.exit(1)


if __name__ == "__main__":
    main()

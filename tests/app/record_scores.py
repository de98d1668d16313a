#!/usr/bin/env python3
"""Scores a recorded session's transcript against the dialogue that was played into it.

    record_scores.py SHOWN.json DIALOGUE_PREFIX

SHOWN.json is what `rizi-notebook show SESSION` printed ({"lines": [{"speaker", "text", "start",
"end"}]}); DIALOGUE_PREFIX names make_dialogue.py's .txt and .turns.json. Prints the word error
rate (word-level edit distance over lower-case words without punctuation, divided by the
dialogue's word count) and the diarization error rate (score_diarization.py without a collar: missed
speech, false alarm and speaker confusion over the dialogue's speech time, under the best one to
one mapping of the transcript's speakers onto the dialogue's two voices; a line is a turn from its
start to its last word's end, and one speaker's lines less than a second apart are one turn, as
the dialogue's own turns are made). The rate with each line a turn of its own follows.

The recording starts before the dialogue is played, by an amount the run cannot know to the
frame, so the transcript's times are shifted by the offset that best lines its speech up with the
dialogue's (searched in 10 ms steps); the offset is printed with the rates.
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "transcription"))
from score_diarization import score  # noqa: E402
from word_error_rate import distance as edit_distance, text_words as words  # noqa: E402

FRAME = 0.01
# A line without word times is taken to last this long per word, up to the next line.
SECONDS_PER_WORD = 0.35


def frames(seconds):
    return int(round(seconds / FRAME))


def hypothesis_turns(lines):
    """Each line as a turn of its speaker, from its start to its last word's end."""
    turns = []
    for index, line in enumerate(lines):
        start = line["start"]
        end = line.get("end")
        if end is None or end <= start:
            end = start + SECONDS_PER_WORD * max(1, len(words(line["text"])))
            if index + 1 < len(lines):
                end = min(end, max(start, lines[index + 1]["start"]))
        turns.append((line["speaker"], start, end))
    return turns


def merged_turns(turns):
    """One speaker's consecutive turns less than a second apart as one, as the dialogue's own turns
    are counted: a pause inside a turn is the turn's time whether or not a line ends in it."""
    merged = []
    for speaker, start, end in sorted(turns, key=lambda turn: turn[1]):
        if merged and merged[-1][0] == speaker and start - merged[-1][2] < 1.0:
            merged[-1] = (speaker, merged[-1][1], max(merged[-1][2], end))
        else:
            merged.append((speaker, start, end))
    return merged


def turn_frames(turns):
    return {frame for _, start, end in turns for frame in range(frames(start), frames(end))}


def best_offset(reference, hypothesis):
    """The shift (in frames) that makes the most speech frames of both agree."""
    if not hypothesis:
        return 0
    low = min(reference) - max(hypothesis)
    high = max(reference) - min(hypothesis)
    # As bit masks, one bit a frame, the agreement of a shift is one AND and a count.
    base = min(hypothesis)
    hypothesis_mask = sum(1 << (frame - base) for frame in hypothesis)
    origin = min(min(reference), base + low)
    reference_mask = sum(1 << (frame - origin) for frame in reference)
    best, best_shift = -1, 0
    for shift in range(low, high + 1):
        agree = bin(reference_mask & (hypothesis_mask << (base + shift - origin))).count("1")
        if agree > best:
            best, best_shift = agree, shift
    return best_shift


def main():
    shown = json.load(open(sys.argv[1]))
    prefix = sys.argv[2]
    lines = shown["lines"]
    reference_words = words(open(prefix + ".txt").read())
    hypothesis_words = [word for line in lines for word in words(line["text"])]
    errors = edit_distance(reference_words, hypothesis_words)
    print(f"word error rate {errors / len(reference_words):.2f} "
          f"({errors} edits over {len(reference_words)} words; {len(hypothesis_words)} words heard)")

    reference = [(t["speaker"], t["start"], t["end"]) for t in json.load(open(prefix + ".turns.json"))]
    lines_as_turns = hypothesis_turns(lines)
    shift = best_offset(turn_frames(reference), turn_frames(lines_as_turns)) * FRAME
    for label, hypothesis in (("", merged_turns(lines_as_turns)), ("each line as a turn: ", lines_as_turns)):
        shifted = [(speaker, start + shift, end + shift) for speaker, start, end in hypothesis]
        speech, missed, false_alarm, confusion = score(reference, shifted, 0.0)
        print(f"{label}diarization error rate {(missed + false_alarm + confusion) / speech:.2f} "
              f"(missed {missed:.1f} s, false alarm {false_alarm:.1f} s, confusion {confusion:.1f} s over "
              f"{speech:.1f} s of speech; transcript times less {-shift:.2f} s)")


if __name__ == "__main__":
    main()

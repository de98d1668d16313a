#!/usr/bin/env python3
"""Prints the word error rate of a recognised text against a reference, as a percentage.

    word_error_rate.py REF.txt HYP.txt

Both files are read as one run of words: lower-cased, punctuation removed, split on white
space. The rate is the least number of substituted, deleted and inserted words (the Levenshtein
distance over words) divided by the number of reference words.
"""

import re
import sys


def text_words(text):
    return re.sub(r"[^\w\s']|(?<!\w)'|'(?!\w)", " ", text.lower()).split()


def words(path):
    with open(path, encoding="utf-8") as source:
        return text_words(source.read())


def distance(reference, hypothesis):
    previous = list(range(len(hypothesis) + 1))
    for i, expected in enumerate(reference, 1):
        current = [i]
        for j, heard in enumerate(hypothesis, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (expected != heard)))
        previous = current
    return previous[-1]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: word_error_rate.py REF.txt HYP.txt")
    reference, hypothesis = words(sys.argv[1]), words(sys.argv[2])
    if not reference:
        sys.exit("the reference holds no words")
    print(f"{100.0 * distance(reference, hypothesis) / len(reference):.2f}")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Computes the transcript hash of request rows without any of the program's code, from the
published rule, so a test can show the program's hash is that rule and nothing else.

Per row: segmentId, U+001F, startSeconds as "%.3f", U+001F, speaker trimmed, U+001F, text trimmed;
rows joined by U+001E; SHA-256 of the UTF-8 bytes as lower-case hex. Trimming removes, at both
ends, U+0009..U+000D, U+0085 and every character of the Unicode categories Zs, Zl and Zp.

usage: independent_transcript_hash.py <rows.json>   (a JSON array of the request's rows)
"""
import hashlib
import json
import sys
import unicodedata


def is_trimmed_away(c):
    return "\u0009" <= c <= "\u000d" or c == "\u0085" or unicodedata.category(c) in ("Zs", "Zl", "Zp")


def trimmed(text):
    start, end = 0, len(text)
    while start < end and is_trimmed_away(text[start]):
        start += 1
    while end > start and is_trimmed_away(text[end - 1]):
        end -= 1
    return text[start:end]


def transcript_hash(rows):
    lines = []
    for row in rows:
        lines.append("\u001f".join([
            row["segmentId"],
            "%.3f" % float(row["startSeconds"]),
            trimmed(row["speaker"]),
            trimmed(row["text"]),
        ]))
    return hashlib.sha256("\u001e".join(lines).encode("utf-8")).hexdigest()


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        print(transcript_hash(json.load(file)))


if __name__ == "__main__":
    main()

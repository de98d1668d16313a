#!/usr/bin/python3
"""Checks the execution hashes of stored insight cards without any of the program's code, from the
published rule: SHA-256 of the UTF-8 bytes of the transcript hash, U+001F, the snapshot's prompt,
U+001F and the snapshot format's JSON string ("text", "checklist" or "dated_checklist"), as
lower-case hex. The snapshot counts, never the pending template.

The fixture holds transcript rows and an envelope whose cards were generated from them: every card
must carry the rows' transcript hash (independent_transcript_hash.py) and the execution hash made
from it. Further envelope files (as the program writes them) are checked against the same rows.

usage: independent_execution_hash.py <fixture.json> [<envelope.json>...]
Prints one line per fault and exits 1 when there is any.
"""
import hashlib
import json
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from independent_transcript_hash import transcript_hash  # noqa: E402

FORMATS = ("text", "checklist", "dated_checklist")


def execution_hash(transcript, snapshot):
    if snapshot["format"] not in FORMATS:
        raise ValueError("unknown format %r" % snapshot["format"])
    joined = "\u001f".join([transcript, snapshot["prompt"], snapshot["format"]])
    return hashlib.sha256(joined.encode("utf-8")).hexdigest()


def faults(name, envelope, transcript):
    found = []
    if not envelope["cards"]:
        found.append("%s: no cards" % name)
    for card in envelope["cards"]:
        where = "%s card %s" % (name, card["id"])
        if card.get("transcriptHash") != transcript:
            found.append("%s: transcript hash %r, rows give %s" % (where, card.get("transcriptHash"), transcript))
        expected = execution_hash(transcript, card["snapshot"])
        if card.get("executionHash") != expected:
            found.append("%s: execution hash %r, expected %s" % (where, card.get("executionHash"), expected))
    return found


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        fixture = json.load(file)
    transcript = transcript_hash(fixture["rows"])
    found = faults(sys.argv[1], fixture["envelope"], transcript)
    for path in sys.argv[2:]:
        with open(path, encoding="utf-8") as file:
            found += faults(path, json.load(file), transcript)
    for fault in found:
        print(fault)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()

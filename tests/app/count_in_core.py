#!/usr/bin/python3
"""Counts how often each phrase stands in a core file, as UTF-8 and as UTF-16 (the window's own
text), and prints one line per phrase. Usage: count_in_core.py CORE PHRASE..."""
import mmap
import sys

with open(sys.argv[1], "rb") as core, mmap.mmap(core.fileno(), 0, access=mmap.ACCESS_READ) as memory:
    total = 0
    for phrase in sys.argv[2:]:
        count = 0
        for encoded in (phrase.encode("utf-8"), phrase.encode("utf-16-le")):
            at = memory.find(encoded)
            while at != -1:
                count += 1
                at = memory.find(encoded, at + 1)
        total += count
        print(f"{count:4d}  {phrase}")
    print(f"{total:4d}  in all")

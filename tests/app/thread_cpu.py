#!/usr/bin/env python3
"""A running program's processor time, by thread name.

    thread_cpu.py snapshot PID OUT.json
    thread_cpu.py report BEFORE.json AFTER.json SECONDS [LABEL]

`snapshot` notes each thread's user and system time (and the process's, which keeps the time of
threads that have ended). `report` prints the process's share of one core between two snapshots,
then each group of threads (a name without its trailing number) with its share, largest first.
"""

import json
import os
import re
import sys


def snapshot(pid):
    ticks = os.sysconf("SC_CLK_TCK")

    def times(path):
        with open(path) as stat:
            # The name in parentheses may hold spaces; the fields after it are fixed.
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / ticks

    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as comm:
                name = comm.read().strip()
            threads[tid] = {"name": name, "seconds": times(f"/proc/{pid}/task/{tid}/stat")}
        except OSError:
            continue  # the thread ended meanwhile
    return {"process": times(f"/proc/{pid}/stat"), "threads": threads}


def group(name):
    return re.sub(r"[-:. ]?\d+$", "", name) or name


def report(before, after, seconds, label):
    total = after["process"] - before["process"]
    print(f"{label}: {total:.2f} s of processor time in {seconds:.1f} s ({100 * total / seconds:.1f} % of one core)")
    groups = {}
    for tid, thread in after["threads"].items():
        earlier = before["threads"].get(tid, {"seconds": 0.0})["seconds"]
        name = group(thread["name"])
        groups[name] = groups.get(name, 0.0) + thread["seconds"] - earlier
    for name, spent in sorted(groups.items(), key=lambda item: -item[1]):
        if spent >= 0.005 * seconds:
            print(f"  {name}: {100 * spent / seconds:.1f} %")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "snapshot":
        with open(sys.argv[3], "w") as out:
            json.dump(snapshot(sys.argv[2]), out)
    elif len(sys.argv) in (5, 6) and sys.argv[1] == "report":
        with open(sys.argv[2]) as first, open(sys.argv[3]) as second:
            report(json.load(first), json.load(second), float(sys.argv[4]),
                   sys.argv[5] if len(sys.argv) == 6 else "process")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()

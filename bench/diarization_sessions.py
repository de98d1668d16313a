#!/usr/bin/env python3
"""Speaker separation on therapy sessions of real length, side by side.

    diarization_sessions.py RIZI_DIARIZE MODELDIR OUT.json [--simulation RIZI_SESSION_SIMULATION]

Makes the long-session set with tests/transcription/make_dialogue.py (10, 30 and 50 minutes of:
two clearly different voices with short replies between the lines; two similar male voices with
no pause where the speaker changes and steady noise 20 dB below the speech; one voice alone; three
voices) and the three short dialogues, separates each with rizi-diarize on one core (taskset -c
0), and prints one row per session: the speakers found and true, the diarization error rate at a
0.25 s collar, the short replies that carry their true speaker, wall seconds and the tool's peak
memory (the WAV file read whole, 16-bit, then as floats, with the library's own work). With
--simulation it also feeds a 30-minute session through rizi-session-simulation and counts the
finished lines that carry their true speaker. The rows go to OUT.json as well.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TRANSCRIPTION = os.path.join(HERE, "..", "tests", "transcription")
sys.path.insert(0, TRANSCRIPTION)
from score_diarization import read_turns, replies_right, score_with_mapping  # noqa: E402

KINDS = {
    "clean": ["--voices", "rms,slt", "--replies", "0.3"],
    "similar": ["--voices", "rms,awb", "--replies", "0.3", "--no-pause", "--snr", "20"],
    "one": ["--voices", "rms"],
    "three": ["--voices", "rms,slt,awb", "--replies", "0.3"],
}


def make(folder, name, options):
    prefix = os.path.join(folder, name)
    subprocess.run([sys.executable, os.path.join(TRANSCRIPTION, "make_dialogue.py"), prefix,
                    "--cache", os.path.join(folder, "voices")] + options, check=True)
    return prefix


def one_core():
    return ["taskset", "-c", "0"] if shutil.which("taskset") else []


def separate(tool, models, prefix):
    """(wall seconds, peak MiB) of one run of the tool on one core; its document in PREFIX.hyp.json."""
    started = time.monotonic()
    with open(prefix + ".hyp.json", "w") as out:
        child = subprocess.Popen(one_core() + [tool, models, prefix + ".wav"], stdout=out)
        _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"rizi-diarize failed on {prefix}.wav")
    return seconds, usage.ru_maxrss / 1024


def row(name, minutes, prefix, seconds, peak):
    reference, hypothesis = read_turns(prefix + ".turns.json"), read_turns(prefix + ".hyp.json")
    (scored, missed, false_alarm, confusion), mapping = score_with_mapping(reference, hypothesis, 0.25)
    result = {
        "session": name, "minutes": minutes,
        "speakers_found": len({s for s, _, _ in hypothesis}), "speakers_true": len({s for s, _, _ in reference}),
        "der_percent": round(100 * (missed + false_alarm + confusion) / scored, 2),
        "seconds": round(seconds, 2), "peak_mib": round(peak, 1),
    }
    if os.path.exists(prefix + ".replies.json"):
        replies = read_turns(prefix + ".replies.json")
        result["replies_right"], result["replies"] = replies_right(replies, hypothesis, mapping), len(replies)
    return result


def print_row(result):
    replies = f"{result['replies_right']}/{result['replies']}" if "replies" in result else "-"
    print(f"{result['session']:<14} {result['minutes']:>7g} {result['speakers_found']:>3}/{result['speakers_true']:<3}"
          f" {result['der_percent']:>7.2f} {replies:>9} {result['seconds']:>8.2f} {result['peak_mib']:>8.1f}",
          flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("models")
    parser.add_argument("out")
    parser.add_argument("--simulation")
    arguments = parser.parse_args()
    results = []
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "voices"))
        print(f"{'session':<14} {'minutes':>7} {'speakers':>7} {'DER %':>7} {'replies':>9} {'seconds':>8} {'peak MiB':>8}")
        for dialogue in range(3):
            prefix = make(folder, f"dialogue{dialogue}", ["--dialogue", str(dialogue)])
            results.append(row(f"dialogue{dialogue}", 0.5, prefix, *separate(arguments.tool, arguments.models, prefix)))
            print_row(results[-1])
        for minutes in (10, 30, 50):
            for kind, options in KINDS.items():
                name = f"{kind}-{minutes}"
                prefix = make(folder, name, ["--session", "--seconds", str(60 * minutes), "--seed", str(minutes)] + options)
                results.append(row(name, minutes, prefix, *separate(arguments.tool, arguments.models, prefix)))
                print_row(results[-1])
        if arguments.simulation:
            prefix = make(folder, "simulation-30", ["--session", "--seconds", "1800", "--seed", "30"] + KINDS["clean"])
            with open(prefix + ".out", "w") as out:
                subprocess.run([arguments.simulation, prefix + ".wav", "--speed", "8", "--models", arguments.models],
                               stdout=out, check=True)
            lines = subprocess.run([sys.executable, os.path.join(TRANSCRIPTION, "score_session_lines.py"),
                                    prefix + ".out", prefix + ".turns.json"],
                                   capture_output=True, text=True, check=True).stdout.strip()
            print(f"session simulation, 30 minutes: {lines}")
            results.append({"session": "simulation-30", "lines": lines})
    with open(arguments.out, "w") as out:
        json.dump(results, out, indent=1)


if __name__ == "__main__":
    main()

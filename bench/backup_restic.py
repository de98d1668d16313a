#!/usr/bin/env python3
"""The notebook's backup beside restic on the same notebook series, in one run.

A notebook grows by SESSIONS sessions of 400 transcript lines each (rizi-notebook add-session);
then rizi-backup capture (sealing and chunking into the outbox, what every upload sends from) and
`restic backup` each take the whole account folder, one more session is added, and each takes it
again. Printed: the notebook's size, each tool's seconds and megabytes a second for the whole
copy, and the bytes each added for the one changed session.

usage: backup_restic.py RIZI_NOTEBOOK RIZI_BACKUP OUT.json   (RIZI_BENCH_SESSIONS, default 120)
"""
import json
import os
import random
import secrets
import subprocess
import sys
import tempfile
import time
import uuid

notebook_tool, backup_tool, out = sys.argv[1:4]
sessions = int(os.environ.get("RIZI_BENCH_SESSIONS", "120"))
words = ("the week felt long and I kept thinking about what my sister said at dinner "
         "sleep was better after the walk but work stayed hard and the meeting went badly").split()


def private_file(path, data):
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as file:
        file.write(data)


def timed(command, env=None):
    start = time.monotonic()
    done = subprocess.run(command, check=True, capture_output=True, text=True, env=env)
    return done.stdout, time.monotonic() - start


def add_session(work, args, number):
    lines, at = [], 0.0
    for index in range(400):
        text = " ".join(random.choice(words) for _ in range(14))
        lines.append({"id": str(uuid.uuid4()).upper(), "text": text, "speaker": "Speaker %d" % (index % 2 + 1),
                      "timestamp": at, "isPartial": False})
        at += 4.5
    path = os.path.join(work, "lines.json")
    with open(path, "w") as file:
        json.dump(lines, file)
    subprocess.run([notebook_tool, "add-session", "--title", "Session %d" % number, "--transcript", path] + args,
                   check=True, capture_output=True)


def restic_backup(folder, env):
    # restic reads the account folder as it is; the outbox of captures is left out.
    command = ["restic", "backup", "--json", "--exclude", os.path.join(folder, ".backup-outbox"), folder]
    output, seconds = timed(command, env)
    summary = [json.loads(line) for line in output.splitlines() if '"message_type":"summary"' in line][-1]
    return summary["data_added"], seconds


with tempfile.TemporaryDirectory() as work:
    random.seed(20261216)
    key, account = os.path.join(work, "key"), str(uuid.uuid4())
    private_file(key, secrets.token_bytes(32))
    args = ["--root", work, "--account", account, "--key-file", key]
    subprocess.run([notebook_tool, "create"] + args, check=True, capture_output=True)
    for number in range(sessions):
        add_session(work, args, number)
    accounts = os.path.join(work, "ViviRudadavEzuzivir")
    folder = os.path.join(accounts, os.listdir(accounts)[0])
    source = subprocess.run([backup_tool, "source", "--root", work, "--account", account], check=True,
                            capture_output=True, text=True).stdout.split()
    megabytes = sum(os.path.getsize(os.path.join(folder, path)) for path in source) / 1e6

    notebook = str(uuid.uuid4())
    output, capture_seconds = timed([backup_tool, "capture", "--notebook", notebook] + args)
    first = json.loads(output)
    password = os.path.join(work, "restic-password")
    private_file(password, secrets.token_hex(16).encode())
    env = dict(os.environ, RESTIC_REPOSITORY=os.path.join(work, "restic"), RESTIC_PASSWORD_FILE=password)
    subprocess.run(["restic", "init"], check=True, capture_output=True, env=env)
    restic_first, restic_seconds = restic_backup(folder, env)

    add_session(work, args, sessions)
    output, _ = timed([backup_tool, "capture", "--notebook", notebook, "--previous", first["manifest"]] + args)
    second = json.loads(output)
    restic_second, _ = restic_backup(folder, env)

    result = {
        "sessions": sessions,
        "notebook_MB": megabytes,
        "rizi_capture_s": capture_seconds,
        "rizi_capture_MB_per_s": megabytes / capture_seconds,
        "rizi_first_bytes": first["writtenBytes"],
        "rizi_changed_session_bytes": second["writtenBytes"],
        "restic_backup_s": restic_seconds,
        "restic_backup_MB_per_s": megabytes / restic_seconds,
        "restic_first_bytes": restic_first,
        "restic_changed_session_bytes": restic_second,
    }
    with open(out, "w") as file:
        json.dump(result, file, indent=1)
    print("notebook_MB=%.1f sessions=%d" % (megabytes, sessions))
    print("rizi-backup capture: MB_per_s=%.1f first_bytes=%d changed_session_bytes=%d" % (
        result["rizi_capture_MB_per_s"], result["rizi_first_bytes"], result["rizi_changed_session_bytes"]))
    print("restic backup:       MB_per_s=%.1f first_bytes=%d changed_session_bytes=%d" % (
        result["restic_backup_MB_per_s"], result["restic_first_bytes"], result["restic_changed_session_bytes"]))

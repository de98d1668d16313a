#!/usr/bin/env python3
"""Peak memory of `rizi-import save` on a session bundle of a given size, against the file's size.

    import_memory.py RIZI_IMPORT RIZI_NOTEBOOK [--mib 200] [--out RESULT.json]

Makes a notebook in a scratch folder, writes a bundle whose recording fills it to the size asked
for, imports it under /usr/bin/time -v and prints the bundle's size, the tool's peak resident set
and their ratio. The recording is streamed through staging, reading and copying, so the peak
should stay a small, fixed amount above the program's own, whatever the bundle's size.
"""
import argparse, hashlib, json, os, re, struct, subprocess, sys, tempfile

parser = argparse.ArgumentParser()
parser.add_argument("import_tool")
parser.add_argument("notebook_tool")
parser.add_argument("--mib", type=int, default=200)
parser.add_argument("--out")
args = parser.parse_args()

segment = "9A1C3E5F-1111-4222-8333-444455556666"
document = json.dumps({
    "version": 1, "exportID": "7C0F5A2E-1111-4222-8333-444455556666", "exportedAt": "2025-03-04T16:00:00Z",
    "sourceAppVersion": "1.0", "sourceSessionID": "2B8E4D10-1111-4222-8333-444455556666",
    "session": {"title": "Long shared session", "recordedAt": "2025-03-04T15:00:00Z", "durationSeconds": 3000.0},
    "transcript": [{"id": segment, "ordinal": 0, "startSeconds": 0.0, "endSeconds": 2.0, "speaker": "Speaker 1",
                    "text": "okay", "words": []}],
    "markers": [], "timeRanges": [],
}).encode()

with tempfile.TemporaryDirectory() as scratch:
    root, key = os.path.join(scratch, "support"), os.path.join(scratch, "notebook.key")
    with open(key, "wb") as out:
        out.write(os.urandom(32))
    os.chmod(key, 0o600)
    where = ["--root", root, "--account", "bench-account", "--key-file", key]
    subprocess.run([args.notebook_tool, "create", *where], check=True, stdout=subprocess.DEVNULL)

    bundle = os.path.join(scratch, "Long session.dedo")
    audio_length = args.mib * 1024 * 1024
    piece = os.urandom(1024 * 1024)
    digest = hashlib.sha256()
    for _ in range(args.mib):
        digest.update(piece)
    manifest = json.dumps({"version": 2, "documentLength": len(document),
                           "documentSHA256": hashlib.sha256(document).hexdigest(),
                           "audio": {"length": audio_length, "sha256": digest.hexdigest(),
                                     "mediaType": "audio/mp4", "fileExtension": "m4a"}}).encode()
    with open(bundle, "wb") as out:
        out.write(b"TAVIBND2" + struct.pack(">I", len(manifest)) + manifest + document)
        for _ in range(args.mib):
            out.write(piece)
    size = os.path.getsize(bundle)

    run = subprocess.run(["/usr/bin/time", "-v", args.import_tool, "save", bundle, *where],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("rizi-import save failed: " + run.stdout + run.stderr)
    peak_kib = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))

result = {"bundle_MiB": size / 1048576, "peak_rss_MiB": peak_kib / 1024, "peak_per_file_size": peak_kib * 1024 / size}
print("bundle_MiB=%.1f peak_rss_MiB=%.1f peak_per_file_size=%.2f" % (
    result["bundle_MiB"], result["peak_rss_MiB"], result["peak_per_file_size"]))
if args.out:
    with open(args.out, "w") as out:
        json.dump(result, out)

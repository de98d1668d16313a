#!/usr/bin/env python3
"""Peak memory of `rizi-import link` on a version-2 share of a given size, above its own idle.

    share_download_memory.py BUILD_DIR [--mib 500] [--out RESULT.json]

Starts the fake services with a throw-away CA, makes a notebook in a scratch folder, and writes
two session bundles: a small one (the program's idle: the same road, the same libraries, one
chunk) and one whose recording fills it to the size asked for. Each is encrypted by the
independent share writer (tests/sharing/make_share_blob.py), registered with the fake and brought
in through the link under /usr/bin/time -v: resolved, downloaded into the notebook's staging
folder, decrypted a chunk at a time into a sealed session file and previewed (which stages the
recording sealed). The download, the decryption and the preview all stream, so the peak above
idle should stay a small, fixed amount (under 64 MB) whatever the blob's size.
"""
import argparse, base64, hashlib, json, os, re, ssl, struct, subprocess, sys, tempfile, time, urllib.request, uuid

parser = argparse.ArgumentParser()
parser.add_argument("build")
parser.add_argument("--mib", type=int, default=500)
parser.add_argument("--out")
args = parser.parse_args()

source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
cache = open(os.path.join(args.build, "CMakeCache.txt")).read()


def setting(name):
    return re.search(r"^%s:\w+=(.*)$" % name, cache, re.M).group(1)


import_tool = os.path.join(args.build, "tools", "rizi-import")
notebook_tool = os.path.join(args.build, "tools", "rizi-notebook")
fake_services = os.path.join(args.build, "tests", "rizi-fake-services")
writer = os.path.join(source, "tests", "sharing", "make_share_blob.py")

segment = "9A1C3E5F-1111-4222-8333-444455556666"
document = json.dumps({
    "version": 1, "exportID": "7C0F5A2E-1111-4222-8333-444455556666", "exportedAt": "2025-03-04T16:00:00Z",
    "sourceAppVersion": "1.0", "sourceSessionID": "2B8E4D10-1111-4222-8333-444455556666",
    "session": {"title": "Long shared session", "recordedAt": "2025-03-04T15:00:00Z", "durationSeconds": 3000.0},
    "transcript": [{"id": segment, "ordinal": 0, "startSeconds": 0.0, "endSeconds": 2.0, "speaker": "Speaker 1",
                    "text": "okay", "words": []}],
    "markers": [], "timeRanges": [],
}).encode()


def write_bundle(path, total):
    """A session bundle of exactly `total` bytes: its recording fills what the rest leaves."""
    piece = os.urandom(1024 * 1024)

    def head(audio_length, digest):
        manifest = json.dumps({"version": 2, "documentLength": len(document),
                               "documentSHA256": hashlib.sha256(document).hexdigest(),
                               "audio": {"length": audio_length, "sha256": digest,
                                         "mediaType": "audio/mp4", "fileExtension": "m4a"}}).encode()
        return b"TAVIBND2" + struct.pack(">I", len(manifest)) + manifest + document

    audio_length = total - len(head(0, "0" * 64))
    digest = hashlib.sha256()
    left = audio_length
    while left:
        digest.update(piece[:min(left, len(piece))])
        left -= min(left, len(piece))
    with open(path, "wb") as out:
        out.write(head(audio_length, digest.hexdigest()))
        left = audio_length
        while left:
            out.write(piece[:min(left, len(piece))])
            left -= min(left, len(piece))


with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR")) as scratch:
    ca = os.path.join(scratch, "ca")
    subprocess.run([os.path.join(source, "tests", "fakes", "make-test-ca"), ca, setting("RIZI_COGNITO_REGION")],
                   check=True)
    fake = subprocess.Popen([fake_services, "--cert", os.path.join(ca, "server.pem"), "--key",
                             os.path.join(ca, "server.key"), "--issuer", setting("RIZI_COGNITO_ISSUER")],
                            stdout=subprocess.PIPE, text=True)
    try:
        port = int(fake.stdout.readline().split()[1])
        context = ssl.create_default_context(cafile=os.path.join(ca, "ca.pem"))

        def control(path, body):
            request = urllib.request.Request("https://127.0.0.1:%d/__fake/%s" % (port, path),
                                             data=json.dumps(body).encode(),
                                             headers={"Content-Type": "application/json"})
            return json.load(urllib.request.urlopen(request, context=context))

        root, key, token = (os.path.join(scratch, name) for name in ("support", "notebook.key", "token"))
        for path, content in ((key, os.urandom(32)), (token, control("access-token", {})["access_token"].encode())):
            with os.fdopen(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as out:
                out.write(content)
        where = ["--root", root, "--account", "bench-account", "--key-file", key]
        subprocess.run([notebook_tool, "create", *where], check=True, stdout=subprocess.DEVNULL)
        environment = dict(os.environ, RIZI_DEV_TRUSTED_CA=os.path.join(ca, "ca.pem"),
                           RIZI_DEV_SERVICES_PORT=str(port))

        def peak_of_link(plaintext_size):
            """The peak resident set in KiB of bringing in one share of that size, and its blob's size."""
            share, link_key = uuid.uuid4(), os.urandom(32)
            plain, blob = os.path.join(scratch, "plain"), os.path.join(scratch, "blob-%s" % share)
            write_bundle(plain, plaintext_size)
            subprocess.run([sys.executable, writer, "--id", str(share), "--key-hex", link_key.hex(), "--version", "2",
                            "--in", plain, "--out", blob], check=True)
            os.remove(plain)
            control("share", {"share_id": str(share), "blob_file": blob, "encryption_version": 2})
            link = "https://%s/s/%s#v=2&k=%s" % (setting("RIZI_SHARE_HOST"), share,
                                                 base64.urlsafe_b64encode(link_key).decode().rstrip("="))
            started = time.monotonic()
            run = subprocess.run(["/usr/bin/time", "-v", import_tool, "link", link, *where, "--token-file", token],
                                 capture_output=True, text=True, env=environment)
            seconds = time.monotonic() - started
            if run.returncode != 0 or not run.stdout.startswith("id="):
                sys.exit("rizi-import link failed: " + run.stdout + run.stderr)
            size = os.path.getsize(blob)
            os.remove(blob)
            peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))
            return peak, size, seconds

        idle_kib, _, _ = peak_of_link(64 * 1024)
        peak_kib, blob_size, seconds = peak_of_link(args.mib * 1024 * 1024)
    finally:
        fake.terminate()
        fake.wait()

result = {"blob_MiB": blob_size / 1048576, "idle_peak_rss_MB": idle_kib * 1024 / 1e6,
          "peak_rss_MB": peak_kib * 1024 / 1e6, "above_idle_MB": (peak_kib - idle_kib) * 1024 / 1e6,
          "seconds": seconds}
print("blob_MiB=%.1f idle_peak_rss_MB=%.1f peak_rss_MB=%.1f above_idle_MB=%.1f (target under 64) seconds=%.1f" % (
    result["blob_MiB"], result["idle_peak_rss_MB"], result["peak_rss_MB"], result["above_idle_MB"],
    result["seconds"]))
if args.out:
    with open(args.out, "w") as out:
        json.dump(result, out)

#!/usr/bin/env python3
"""Makes a signed update archive for the update tests, with tools of its own (Python's tarfile and
the cryptography package), so the program's reader and verifier are checked against an
independent writer and signer.

  make_update_archive.py OUT.tar --build B --seed HEX [--entry KIND:NAME[:TARGET]]...

The archive holds bin/rizi-divirur, a shell program that appends "<build> <arguments>" to the
file named by $RIZI_UPDATE_TEST_MARKER, and share/build.txt. Extra entries (file, dir, symlink,
hardlink) are added after them as given, names untouched. Prints one JSON line: the archive's
length, its Ed25519 signature and the public key, both base64.
"""

import argparse
import base64
import io
import json
import tarfile

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey


def add(archive, name, kind, data=b"", target="", mode=0o644):
    info = tarfile.TarInfo(name)
    info.mode = mode
    info.mtime = 1_800_000_000
    if kind == "file":
        info.size = len(data)
        archive.addfile(info, io.BytesIO(data))
        return
    info.type = {"dir": tarfile.DIRTYPE, "symlink": tarfile.SYMTYPE, "hardlink": tarfile.LNKTYPE}[kind]
    info.linkname = target
    archive.addfile(info)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--build", required=True)
    parser.add_argument("--seed", required=True)
    parser.add_argument("--entry", action="append", default=[])
    options = parser.parse_args()

    program = (
        "#!/bin/sh\n"
        f'printf "%s %s\\n" "{options.build}" "$*" >> "$RIZI_UPDATE_TEST_MARKER"\n'
    ).encode()
    with tarfile.open(options.out, "w", format=tarfile.USTAR_FORMAT) as archive:
        add(archive, "bin", "dir", mode=0o755)
        add(archive, "bin/rizi-divirur", "file", program, mode=0o755)
        add(archive, "share/build.txt", "file", options.build.encode())
        for entry in options.entry:
            kind, name, *rest = entry.split(":", 2)
            add(archive, name, kind, data=b"extra", target=rest[0] if rest else "")

    key = Ed25519PrivateKey.from_private_bytes(bytes.fromhex(options.seed))
    with open(options.out, "rb") as file:
        data = file.read()
    public = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    print(json.dumps({
        "length": len(data),
        "signature": base64.b64encode(key.sign(data)).decode(),
        "public_key": base64.b64encode(public).decode(),
    }))


if __name__ == "__main__":
    main()

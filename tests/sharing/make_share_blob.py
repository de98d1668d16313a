#!/usr/bin/env python3
"""Writes the encrypted blob of a share, independently of the program, for its tests.

    make_share_blob.py --id UUID --key-hex HEX --version 1|2 --in PLAINTEXT --out BLOB
                       [--damage swap|truncate|trailing] [--fixed-nonces]

Version 1 is one AES-GCM box under the link key. Version 2 is "TAVIENC2", the chunk size, the
total length and the chunk count (big-endian), then per 4 MiB chunk its box's length and the box,
under an HKDF-SHA256 key with associated data that names the chunk's place. --damage swaps the
first two chunks, drops the last byte or adds one byte; --fixed-nonces makes the output
reproducible (nonce i is i as twelve big-endian bytes), for the pinned examples only.
"""

import argparse
import os
import struct
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

BUNDLE_KEY_LABEL = b"dedo-share-bundle-v2"
CHUNK_LABEL = b"dedo-chunk-v2:"
V1_LABEL = b"dedo-share-v1:"
CHUNK = 4 * 1024 * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--id", required=True)
    parser.add_argument("--key-hex", required=True)
    parser.add_argument("--version", type=int, required=True)
    parser.add_argument("--in", dest="source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--damage", choices=["swap", "truncate", "trailing"])
    parser.add_argument("--fixed-nonces", action="store_true")
    args = parser.parse_args()

    share_id = args.id.lower().encode()
    key = bytes.fromhex(args.key_hex)
    counter = [0]

    def nonce():
        counter[0] += 1
        return counter[0].to_bytes(12, "big") if args.fixed_nonces else os.urandom(12)

    # Written as it is read, a chunk at a time, so a blob of hundreds of MiB needs no more memory.
    with open(args.source, "rb") as source, open(args.out, "wb") as out:
        if args.version == 1:
            plaintext = source.read()
            n = nonce()
            out.write(n + AESGCM(key).encrypt(n, plaintext, V1_LABEL + share_id))
        else:
            chunk_key = AESGCM(HKDF(algorithm=hashes.SHA256(), length=32, salt=share_id,
                                    info=BUNDLE_KEY_LABEL).derive(key))
            total = os.fstat(source.fileno()).st_size
            count = (total + CHUNK - 1) // CHUNK
            out.write(b"TAVIENC2" + struct.pack(">IQI", CHUNK, total, count))
            held = None  # the first record, written after the second when they are to be swapped
            for index in range(count):
                piece = source.read(CHUNK)
                aad = CHUNK_LABEL + share_id + b":%d:%d:%d" % (index, count, total)
                n = nonce()
                box = n + chunk_key.encrypt(n, piece, aad)
                record = struct.pack(">I", len(box)) + box
                if args.damage == "swap" and index == 0:
                    held = record
                    continue
                out.write(record)
                if held is not None:
                    out.write(held)
                    held = None
            if held is not None:
                out.write(held)
        if args.damage == "truncate":
            out.truncate(out.tell() - 1)
        elif args.damage == "trailing":
            out.write(b"\0")

if __name__ == "__main__":
    sys.exit(main())

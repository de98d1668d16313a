#!/usr/bin/python3
"""Makes a recovery envelope without any of the program's code, from the published recovery-word
scheme (python3-mnemonic) and standard HKDF-SHA256 and AES-256-GCM (python3-cryptography), so a
test can show the program opens what an independent implementation of the format wrote.

usage: independent_recovery_envelope.py "<24 words>" <account> <notebook uuid> <key hex>
"""
import base64
import json
import os
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from mnemonic import Mnemonic

MAGIC = b"REVODUDED\x01"
RECOVERY_TAG = "rizi-recovery-v1|"


def main():
    words, account, notebook, key_hex = sys.argv[1:5]
    entropy = bytes(Mnemonic("english").to_entropy(words))
    notebook_key = bytes.fromhex(key_hex)
    label = (RECOVERY_TAG + account + "/" + notebook).encode()
    salt = os.urandom(32)
    wrapping = HKDF(algorithm=hashes.SHA256(), length=32, salt=salt, info=label).derive(entropy)
    nonce = os.urandom(12)
    sealed = MAGIC + nonce + AESGCM(wrapping).encrypt(nonce, notebook_key, MAGIC + label)
    print(json.dumps({
        "version": 1,
        "account": account,
        "notebook": notebook,
        "salt": base64.b64encode(salt).decode(),
        "ciphertext": base64.b64encode(sealed).decode(),
    }))


if __name__ == "__main__":
    main()

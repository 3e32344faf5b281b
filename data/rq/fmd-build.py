#!/usr/bin/env python3
"""Builds an RQ.FMD firmware container from a manifest.

    fmd-build.py MANIFEST IMAGE_FOLDER OUTPUT

Each manifest line names an entry: NAME KIND FILE (FILE relative to IMAGE_FOLDER); '#' starts a
comment. The container holds the signature, the entry count, the directory and the entries'
data in manifest order. Every entry's data is the file's bytes followed by one extra byte, the
8-bit sum of those bytes, all stored through the kind's transform: kind 0 as they are, kind 1
each byte XOR 0xA5; any other kind as they are (the driver does not load such an entry).
"""
import os
import struct
import sys

SIGNATURE = bytes([14]) + b"RQ.FMD" + bytes([0x1A, 0x01, 0x00, 0x00, 0x20, 0x05, 0x09, 0x03])
SIGNATURE_FIELD = 23
ENTRY_SIZE = 35
NAME_LENGTH = 22


def read_manifest(path):
    entries = []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if len(words) != 3:
                sys.exit(f"{path}:{number}: expected NAME KIND FILE")
            name, kind, file = words
            if len(name) > NAME_LENGTH:
                sys.exit(f"{path}:{number}: name longer than {NAME_LENGTH} characters")
            entries.append((name, int(kind, 0), file))
    return entries


def stored(data, kind):
    body = data + bytes([sum(data) & 0xFF])
    if kind == 1:
        return bytes(b ^ 0xA5 for b in body)
    return body


def build(manifest, folder, output):
    entries = read_manifest(manifest)
    blobs = []
    for name, kind, file in entries:
        with open(os.path.join(folder, file), "rb") as f:
            blobs.append(stored(f.read(), kind))
    offset = SIGNATURE_FIELD + 4 + ENTRY_SIZE * len(entries)
    directory = bytearray()
    for (name, kind, _), blob in zip(entries, blobs):
        raw = name.encode("ascii")
        directory += bytes([len(raw)]) + raw.ljust(NAME_LENGTH, b"\0")
        directory += struct.pack("<iii", offset, len(blob), kind)
        offset += len(blob)
    if offset > 0x7FFFFFFF:
        sys.exit("container larger than 2 GB")
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    tmp = output + ".tmp"
    with open(tmp, "wb") as out:
        out.write(SIGNATURE.ljust(SIGNATURE_FIELD, b"\0"))
        out.write(struct.pack("<i", len(entries)))
        out.write(directory)
        for blob in blobs:
            out.write(blob)
    os.replace(tmp, output)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    build(*sys.argv[1:])

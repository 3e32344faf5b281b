#!/usr/bin/env python3
"""Writes the placeholder images named by an RQ.FMD manifest.

    make-placeholders.py MANIFEST IMAGE_FOLDER

The size of an image follows its folder: fpga/ 155,040 bytes (1938 rows of 80 bytes), monitor/
6,144 bytes, usb-monitor/ 8,113 bytes (a USB monitor firmware). The bytes are deterministic: a
text naming the entry, then a 32-bit linear congruential sequence seeded from the name, so each
entry differs from every other and every build writes the same images.
"""
import os
import sys
import zlib

SIZES = {"fpga": 155040, "monitor": 6144, "usb-monitor": 8113}


def image(name, size):
    out = bytearray(f"PLACEHOLDER {name} ".encode("ascii"))
    x = zlib.crc32(name.encode("ascii"))
    tail = bytearray()
    while len(out) + len(tail) < size:
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        tail.append((x >> 16) & 0xFF)
    return bytes(out + tail)[:size]


def main(manifest, folder):
    with open(manifest, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            name, _, file = line.split()
            kind = file.split("/", 1)[0]
            if kind not in SIZES:
                sys.exit(f"{manifest}:{number}: no placeholder size for {file}")
            path = os.path.join(folder, file)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            data = image(name, SIZES[kind])
            try:
                with open(path, "rb") as old:
                    if old.read() == data:
                        continue
            except OSError:
                pass
            with open(path, "wb") as out:
                out.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])

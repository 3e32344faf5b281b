#!/usr/bin/env python3
"""Writes the placeholder probe images that stand in for the real firmware and logic image.

The bytes are deterministic (a fixed text, then a 32-bit linear congruential sequence), so
every build and every test sees the same images. Run once; the outputs are committed.
"""
import os

def image(tag, size, seed):
    out = bytearray(tag.encode("ascii"))
    x = seed
    while len(out) < size:
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out.append((x >> 16) & 0xFF)
    return bytes(out[:size])

def write_all(folder, images):
    for name, tag, size, seed in images:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(image(tag, size, seed))

if __name__ == "__main__":
    write_all(os.path.dirname(os.path.abspath(__file__)), (
        ("TesselFirmware.placeholder.bin", "PLACEHOLDER PROBE FIRMWARE ", 8113, 0x5EED0001),
        ("TesselLogic.placeholder.bin", "PLACEHOLDER PROBE LOGIC ", 7080, 0x5EED0002),
    ))

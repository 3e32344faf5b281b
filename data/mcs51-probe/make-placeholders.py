#!/usr/bin/env python3
"""Writes the placeholder probe firmware images of the XC800 and LPC950 drivers.

The bytes are deterministic (a fixed text, then a 32-bit linear congruential sequence with a seed
of their own), so every build and every test sees the same images, and they differ from each
other and from the ARM driver's image. Run once; the outputs are committed.
"""
import os

def image(tag, size, seed):
    out = bytearray(tag.encode("ascii"))
    x = seed
    while len(out) < size:
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out.append((x >> 16) & 0xFF)
    return bytes(out[:size])

here = os.path.dirname(os.path.abspath(__file__))
for name, tag, size, seed in (
    ("Xc800Firmware.placeholder.bin", "PLACEHOLDER XC800 PROBE FIRMWARE ", 6228, 0x5EED0003),
    ("Lpc950Firmware.placeholder.bin", "PLACEHOLDER LPC950 PROBE FIRMWARE ", 7905, 0x5EED0004),
):
    with open(os.path.join(here, name), "wb") as f:
        f.write(image(tag, size, seed))

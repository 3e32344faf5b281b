#!/usr/bin/env python3
"""Writes the placeholder images that stand in for the real probe firmware and logic images and
for the XC166 flash loader. The other placeholder scripts (data/y6/, data/mcs51-probe/) use its
generator.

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
        ("probe/TesselFirmware.placeholder.bin", "PLACEHOLDER PROBE FIRMWARE ", 8113, 0x5EED0001),
        ("probe/TesselLogic.placeholder.bin", "PLACEHOLDER PROBE LOGIC ", 7080, 0x5EED0002),
        ("xc166/Xc166Firmware.placeholder.bin", "PLACEHOLDER XC166 PROBE FIRMWARE ", 7153, 0x5EED0166),
        ("xc166/Xc166Logic.placeholder.bin", "PLACEHOLDER XC166 PROBE LOGIC ", 7080, 0x5EED1166),
        ("xc166/Xc166Loader.placeholder.bin", "PLACEHOLDER XC166 FLASH LOADER ", 284, 0x5EED2166),
        ("xc166/Xc166LoaderBlock.placeholder.bin", "LOADER BLOCK ", 14, 0x5EED3166),
    ))

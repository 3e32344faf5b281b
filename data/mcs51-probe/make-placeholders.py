#!/usr/bin/env python3
"""Writes the placeholder probe firmware images of the XC800 and LPC950 drivers.

The bytes come from the generator of ../probe/make-placeholders.py (a fixed text, then a 32-bit
linear congruential sequence) with tags and seeds of their own, so every build and every test
sees the same images, and they differ from each other and from the ARM driver's image. Run once;
the outputs are committed.
"""
import ast
import os

here = os.path.dirname(os.path.abspath(__file__))

# Only the generator function of the ARM images' script is taken (running that script would write
# its own images again).
with open(os.path.join(here, "..", "probe", "make-placeholders.py")) as f:
    tree = ast.parse(f.read())
generator = ast.Module([n for n in tree.body if isinstance(n, ast.FunctionDef) and n.name == "image"], [])
scope = {}
exec(compile(generator, "make-placeholders.py", "exec"), scope)
image = scope["image"]

for name, tag, size, seed in (
    ("Xc800Firmware.placeholder.bin", "PLACEHOLDER XC800 PROBE FIRMWARE ", 6228, 0x5EED0003),
    ("Lpc950Firmware.placeholder.bin", "PLACEHOLDER LPC950 PROBE FIRMWARE ", 7905, 0x5EED0004),
):
    with open(os.path.join(here, name), "wb") as f:
        f.write(image(tag, size, seed))

#!/usr/bin/env python3
"""Writes the placeholder probe firmware images of the XC800 and LPC950 drivers, with the
generator of ../make-placeholders.py (a fixed text, then a deterministic byte sequence) and tags
and seeds of their own, so they differ from each other and from the ARM driver's image. Run once;
the outputs are committed.
"""
import importlib.util
import os

here = os.path.dirname(os.path.abspath(__file__))
found = importlib.util.spec_from_file_location("placeholders", os.path.join(here, "..", "make-placeholders.py"))
placeholders = importlib.util.module_from_spec(found)
found.loader.exec_module(placeholders)
placeholders.write_all(here, (
    ("Xc800Firmware.placeholder.bin", "PLACEHOLDER XC800 PROBE FIRMWARE ", 6228, 0x5EED0003),
    ("Lpc950Firmware.placeholder.bin", "PLACEHOLDER LPC950 PROBE FIRMWARE ", 7905, 0x5EED0004),
))

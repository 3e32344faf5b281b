#!/usr/bin/env python3
"""Writes the placeholder Y6 images that stand in for the real monitor program and logic images,
with the probe placeholders' generator (a fixed text, then a deterministic byte sequence). Run
once; the outputs are committed.
"""
import importlib.util
import os

here = os.path.dirname(os.path.abspath(__file__))
found = importlib.util.spec_from_file_location("placeholders", os.path.join(here, "..", "make-placeholders.py"))
placeholders = importlib.util.module_from_spec(found)
found.loader.exec_module(placeholders)
placeholders.write_all(here, (
    ("Y6Monitor.placeholder.bin", "PLACEHOLDER Y6 MONITOR ", 6144, 0x5EED0061),
    ("Y6LogicA.placeholder.bin", "PLACEHOLDER Y6 LOGIC A ", 145884, 0x5EED0062),
    ("Y6LogicB.placeholder.bin", "PLACEHOLDER Y6 LOGIC B ", 67865, 0x5EED0063),
))

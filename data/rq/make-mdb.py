#!/usr/bin/env python3
"""Writes the sample RQ.MDB MCU database delivered with the driver.

    make-mdb.py OUTPUT

A small database of our own: a few vendors with made-up 8051-family chips, between them a chip
for the POD-mask bit of every POD row the catalogue offers, and a description block per chip.
The real database comes from the hardware's maker.

Layout (little-endian; a string is a length byte and its characters): the signature string,
the vendor count, per vendor its name, MCU count (uint16) and MCU records (name, POD mask,
description offset, symbol-list offset, symbol count), the trailer 0x12345678 0x55AA00FF, then
the description blocks: 4 strings, 5 groups of 5 (first, last) int32 pairs, 5 int32 (the third
the peripheral mask, the fourth the feature value), 10 strings, 10 strings.
"""
import os
import struct
import sys

SIGNATURE = b"TARQ MCU DataBase, !DO NOT MODIFY THIS FILE!\x1a"


def bit(*bits):
    mask = 0
    for b in bits:
        mask |= 1 << b
    return mask


# Per vendor: its chips, each with its name, POD mask and what its description block says.
CLASSIC = dict(code=0x10000, xdata=0x10000, peripherals=0x3F, feature=0, clocks=12)
VENDORS = [
    ("Sample Semiconductor", [
        ("SS5101 standard", bit(1, 2, 4, 5, 6), dict(CLASSIC, code=0x1000, xdata=0)),
        ("SS5201 standard", bit(0, 1, 2), dict(CLASSIC, code=0x2000, xdata=0, peripherals=0x7F)),
        ("SS5202 bond-out", bit(0), dict(CLASSIC, peripherals=0xFF, feature=5)),
        ("SS5301 B-type", bit(3), dict(CLASSIC, code=0x8000, feature=2)),
    ]),
    ("Demo Microsystems", [
        ("DM9101 small", bit(7), dict(CLASSIC, code=0x0800, xdata=0, peripherals=0x0F, feature=0x22, clocks=2)),
        ("DM9102 small", bit(7), dict(CLASSIC, code=0x1000, xdata=0, peripherals=0x0F, feature=0x23, clocks=2)),
        ("DM9201 flash", bit(8), dict(CLASSIC, code=0x4000, xdata=0x0200, peripherals=0x3F, feature=0x31, clocks=2)),
    ]),
    ("Family One Devices", [
        ("F1A01", bit(9), dict(CLASSIC, feature=0x100)),
        ("F1B01", bit(10), dict(CLASSIC, feature=0x101)),
        ("F1C01", bit(11, 12), dict(CLASSIC, feature=0x102)),
        ("F1D01", bit(12), dict(CLASSIC, feature=0x103)),
    ]),
    ("Family Two Devices", [
        ("F2A01", bit(13, 14), dict(CLASSIC, feature=0x200)),
        ("F2C01", bit(23), dict(CLASSIC, feature=0x201)),
        ("F2D01", bit(15), dict(CLASSIC, feature=0x202)),
        ("F2F01", bit(20, 21, 22), dict(CLASSIC, feature=0x203)),
    ]),
    ("Family Three Devices", [
        ("F3A01", bit(24), dict(CLASSIC, feature=0x300)),
        ("F3B01", bit(25), dict(CLASSIC, feature=0x301)),
    ]),
    ("Trainer Boards", [
        ("TRAINER CPU", bit(28, 29, 30, 31), dict(CLASSIC, xdata=0x8000)),
        ("TRAINER CPU LV", bit(28, 29), dict(CLASSIC, xdata=0x8000, feature=1)),
    ]),
]


def string(text):
    raw = text.encode("ascii")
    return bytes([len(raw)]) + raw


def description(name, chip):
    texts = [name, "8051 core", "%d clocks per machine cycle" % chip["clocks"], ""]
    code, xdata = chip["code"], chip["xdata"]
    groups = [
        [(0, code - 1)] + [(0, 0)] * 4,                            # CODE
        [(0, code - 1)] + [(0, 0)] * 4,                            # breakpoint-capable CODE
        [(0, xdata - 1) if xdata else (0, 0)] + [(0, 0)] * 4,      # XDATA
        [(0x00, 0x7F), (0x80, 0xFF)] + [(0, 0)] * 3,               # DATA, IDATA
        [(0x80, 0xFF)] + [(0, 0)] * 4,                             # SFR
    ]
    values = [chip["clocks"], code, chip["peripherals"], chip["feature"], xdata]
    peripherals = ["T0", "T1", "T2", "UART", "PCA", "SPI", "IIC", ""]
    out = b"".join(string(t) for t in texts)
    for group in groups:
        for first, last in group:
            out += struct.pack("<ii", first, last)
    out += struct.pack("<5i", *values)
    out += b"".join(string(p if chip["peripherals"] >> i & 1 else "") for i, p in enumerate(peripherals + ["", ""]))
    out += b"".join(string("") for _ in range(10))
    return out


def build(output):
    directory_size = len(string(SIGNATURE.decode("ascii"))) + 4
    for vendor, mcus in VENDORS:
        directory_size += len(string(vendor)) + 2
        directory_size += sum(len(string(name)) + 16 for name, _, _ in mcus)
    directory_size += 8
    directory = bytearray(string(SIGNATURE.decode("ascii")) + struct.pack("<i", len(VENDORS)))
    blocks = bytearray()
    for vendor, mcus in VENDORS:
        directory += string(vendor) + struct.pack("<H", len(mcus))
        for name, mask, chip in mcus:
            offset = directory_size + len(blocks)
            blocks += description(name, chip)
            directory += string(name) + struct.pack("<Iiii", mask, offset, 0, 0)
    directory += struct.pack("<II", 0x12345678, 0x55AA00FF)
    assert len(directory) == directory_size
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    tmp = output + ".tmp"
    with open(tmp, "wb") as out:
        out.write(directory + blocks)
    os.replace(tmp, output)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build(sys.argv[1])

#!/usr/bin/env python3
"""The format check on a small tree: clean as written, a product file out of layout found, a test
file out of layout left alone."""
import os
import shutil
import sys

from planted_tree import add, check, report

SCRIPT, STYLE = sys.argv[1], sys.argv[2]

CLEAN = {
    "link/common/Codec.cpp": "int Twice(int x) { return 2 * x; }\n",
    "arm7/Engine.h": "#pragma once\nstruct Engine {\n    int pc = 0;\n};\n",
}
MISFORMED = "int  Twice( int x ){return 2*x;}\n"


def style(root):
    shutil.copy(STYLE, os.path.join(root, ".clang-format"))


failures = []
check(failures, "clean tree", SCRIPT, CLEAN, setup=style)
for path, code in [("mcs51-emulator-uvision/FMDU.cpp", 1), ("link/probe/USBU2.h", 1), ("tests/arm7/Rig.cpp", 0)]:
    check(failures, path, SCRIPT, add(CLEAN, path, MISFORMED), code, path if code else None, setup=style)
report(failures, "format check")

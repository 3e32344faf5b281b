#!/usr/bin/env python3
"""The format check on a small tree: clean as written, a product file out of layout found, a test
file out of layout left alone."""
import os
import shutil
import subprocess
import sys
import tempfile

SCRIPT, STYLE = sys.argv[1], sys.argv[2]

CLEAN = {
    "link/common/Codec.cpp": "int Twice(int x) { return 2 * x; }\n",
    "arm7/Engine.h": "#pragma once\nstruct Engine {\n    int pc = 0;\n};\n",
}
MISFORMED = "int  Twice( int x ){return 2*x;}\n"


def make_tree(root, extra=None):
    shutil.copy(STYLE, os.path.join(root, ".clang-format"))
    files = dict(CLEAN)
    if extra:
        files[extra] = MISFORMED
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


def run(root):
    p = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return p.returncode, p.stdout


failures = []
for extra, expected_code in [(None, 0), ("mcs51-emulator-uvision/FMDU.cpp", 1), ("link/probe/USBU2.h", 1),
                             ("tests/arm7/Rig.cpp", 0)]:
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, extra)
        code, out = run(root)
        if code != expected_code or (extra and expected_code and extra not in out):
            failures.append(f"{extra}: exit {code}, expected {expected_code}\n{out}")
for f in failures:
    print("FAIL:", f)
print(f"format check: {len(failures)} failure(s)")
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""The include check on a small tree: clean as written, and each planted wrong include found."""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

CLEAN = {
    "platform/Clock.h": "",
    "ui/Form.h": '#include "platform/Clock.h"\n',
    "link/common/LittleEndian.h": "",
    "link/probe/USBU2.h": '#include "link/common/LittleEndian.h"\n#include "platform/Clock.h"\n',
    "link/agdi/AgdiDriver.h": '#include "link/probe/USBU2.h"\n#include "ui/Form.h"\n',
    "arm7/Arm7Engine.h": '#include "link/probe/USBU2.h"\n',
    "mcs51/Mcs51Engine.h": '#include "link/common/LittleEndian.h"\n',
    "mcs51/uvision/Mcs51Driver.h": '#include "mcs51/Mcs51Engine.h"\n#include "link/agdi/AgdiDriver.h"\n',
    "arm7-uvision/Arm7Driver.h": '#include "arm7/Arm7Engine.h"\n#include "link/agdi/AgdiDriver.h"\n',
    "mcs51-probe-uvision/Xc800Driver.h": '#include "mcs51/uvision/Mcs51Driver.h"\n',
    "sim/arm7/Arm7Board.cpp": '#include "sim/TargetModel.h"\n#include "link/common/LittleEndian.h"\n',
    "sim/TargetModel.h": '#include "platform/Clock.h"\n',
    "tools/uvhost/Main.cpp": '#include "arm7-uvision/Arm7Driver.h"\n#include "sim/TargetModel.h"\n',
    "tests/arm7/Rig.h": '#include "tools/uvhost/Main.cpp"\n#include "sim/TargetModel.h"\n',
}

# A planted include, and the line the check must print for it.
PLANTED = [
    ("arm-ads/RdiSetup.cpp", "arm7-uvision/Arm7Driver.h", "arm-ads/ may not include arm7-uvision/Arm7Driver.h"),
    ("arm-ads/RdiSetup.cpp", "link/agdi/SetupExports.h", "arm-ads/ may not include link/agdi/SetupExports.h"),
    ("mcs51-emulator-uvision/RqEngine.h", "mcs51-probe-uvision/Xc800Driver.h",
     "mcs51-emulator-uvision/ may not include mcs51-probe-uvision/Xc800Driver.h"),
    ("arm7/Arm7Engine.cpp", "link/agdi/AgdiDriver.h", "arm7/ may not include link/agdi/AgdiDriver.h"),
    ("arm7/Arm7Engine.cpp", "arm7-uvision/Arm7Driver.h", "arm7/ may not include arm7-uvision/Arm7Driver.h"),
    ("mcs51/Mcs51Cache.h", "link/probe/USBU2.h", "mcs51/ may not include link/probe/USBU2.h"),
    ("mcs51/Mcs51Cache.h", "link/agdi/AgdiDriver.h", "mcs51/ may not include link/agdi/AgdiDriver.h"),
    ("sim/ProbeSim.cpp", "link/probe/USBU2.h", "sim/ may not include link/probe/USBU2.h"),
    ("sim/ProbeSim.cpp", "arm-ads/USBU.h", "sim/ may not include arm-ads/USBU.h"),
    ("sim/mcs51/PowerOnImage.cpp", "tools/uvhost/IntelHex.h", "sim/ may not include tools/uvhost/IntelHex.h"),
    ("tools/bench-rq/RqBench.cpp", "tests/arm7/Rig.h", "tools/ may not include tests/arm7/Rig.h"),
    ("tools/truth/TargetTruth.cpp", "tools/uvhost/Main.cpp", "tools/truth/ may not include tools/uvhost/Main.cpp"),
    ("link/probe/USBU2.cpp", "ui/Form.h", "link/probe/ may not include ui/Form.h"),
    ("platform/Files.h", "link/common/LittleEndian.h", "platform/ may not include link/common/LittleEndian.h"),
]


# The same wrong include in the other forms the preprocessor takes: angle brackets, spaces, and
# the file kinds beside .cpp and .h (an included fragment, preprocessed assembler, .hpp).
FORMS = [
    ("sim/ProbeSim.cpp", "#include <arm-ads/USBU.h>\n", "sim/ may not include arm-ads/USBU.h"),
    ("sim/ProbeSim.cpp", "#  include   <link/probe/USBU2.h>\n", "sim/ may not include link/probe/USBU2.h"),
    ("sim/Tables.inc", '#include "link/probe/USBU2.h"\n', "sim/ may not include link/probe/USBU2.h"),
    ("arm7/Entry.S", '#include "arm7-uvision/Arm7Driver.h"\n', "arm7/ may not include arm7-uvision/Arm7Driver.h"),
    ("mcs51/Space.hpp", "#include <link/agdi/AgdiDriver.h>\n", "mcs51/ may not include link/agdi/AgdiDriver.h"),
]


def make_tree(root, extra=None, text=None):
    files = dict(CLEAN)
    if extra:
        path, target = extra
        files[path] = files.get(path, "") + (text if text is not None else f'#include "{target}"\n')
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


def run(root):
    p = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return p.returncode, p.stdout


failures = []
with tempfile.TemporaryDirectory() as root:
    make_tree(root)
    code, out = run(root)
    if code != 0:
        failures.append(f"clean tree: exit {code}\n{out}")
for path, target, expected in PLANTED:
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, (path, target))
        code, out = run(root)
        if code != 1 or expected not in out:
            failures.append(f"{path} -> {target}: exit {code}, expected '{expected}'\n{out}")
for path, text, expected in FORMS:
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, (path, None), text)
        code, out = run(root)
        if code != 1 or expected not in out:
            failures.append(f"{path}: {text.strip()}: exit {code}, expected '{expected}'\n{out}")
# A system header in angle brackets is no project include, though its path has a folder.
with tempfile.TemporaryDirectory() as root:
    make_tree(root, ("sim/ProbeSim.cpp", None), "#include <sys/types.h>\n#include <gtest/gtest.h>\n")
    code, out = run(root)
    if code != 0:
        failures.append(f"system headers in angle brackets: exit {code}\n{out}")
with tempfile.TemporaryDirectory() as root:
    make_tree(root)
    os.makedirs(os.path.join(root, "newfolder"))
    open(os.path.join(root, "newfolder", "X.h"), "w").close()
    code, out = run(root)
    if code != 1 or "newfolder/X.h: in no folder" not in out:
        failures.append(f"a folder outside the rules passed: exit {code}\n{out}")

for f in failures:
    print("FAIL:", f)
print(f"{len(PLANTED) + len(FORMS)} planted includes checked; {len(failures)} failure(s)")
sys.exit(1 if failures else 0)

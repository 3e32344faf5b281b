#!/usr/bin/env python3
"""The include check on a small tree: clean as written, and each planted wrong include found."""
import os
import sys

from planted_tree import add, check, report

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


def new_folder(root):
    os.makedirs(os.path.join(root, "newfolder"))
    open(os.path.join(root, "newfolder", "X.h"), "w").close()


failures = []
check(failures, "clean tree", SCRIPT, CLEAN)
for path, target, expected in PLANTED:
    check(failures, f"{path} -> {target}", SCRIPT, add(CLEAN, path, f'#include "{target}"\n'), 1, expected)
for path, text, expected in FORMS:
    check(failures, f"{path}: {text.strip()}", SCRIPT, add(CLEAN, path, text), 1, expected)
# A system header in angle brackets is no project include, though its path has a folder.
check(failures, "system headers in angle brackets", SCRIPT,
      add(CLEAN, "sim/ProbeSim.cpp", "#include <sys/types.h>\n#include <gtest/gtest.h>\n"))
check(failures, "a folder outside the rules", SCRIPT, CLEAN, 1, "newfolder/X.h: in no folder", setup=new_folder)
report(failures, f"{len(PLANTED) + len(FORMS)} planted includes checked")

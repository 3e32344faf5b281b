#!/usr/bin/env python3
"""The link check on a small tree: clean as written, and each planted fault found."""
import sys

from planted_tree import add, check, report

SCRIPT = sys.argv[1]

CLEAN = {
    "platform/Clock.h": "",
    "platform/Clock.cpp": '#include "platform/Clock.h"\n',
    "platform/CMakeLists.txt": "add_library(ts_platform STATIC Clock.cpp)\n",
    "ui/Form.h": '#include "platform/Clock.h"\n',
    "ui/Form.cpp": '#include "ui/Form.h"\n',
    "ui/CMakeLists.txt": "add_library(ts_ui STATIC Form.cpp)\ntarget_link_libraries(ts_ui PUBLIC ts_platform)\n",
    "link/common/Codec.h": "",
    "link/common/Codec.cpp": '#include "link/common/Codec.h"\n',
    "link/forms/Panel.h": '#include "ui/Form.h"\n#include <link/common/Codec.h>\n',
    "link/forms/Panel.cpp": '#include "link/forms/Panel.h"\n',
    "link/CMakeLists.txt": (
        'file(GLOB common_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/common/*.cpp")\n'
        "add_library(ts_link_common STATIC ${common_sources})\n"
        "target_link_libraries(ts_link_common PUBLIC ts_platform)\n"
        'file(GLOB form_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/forms/*.cpp")\n'
        "add_library(ts_link STATIC ${form_sources})\n"
        "# a comment (with parentheses)\n"
        "target_link_libraries(ts_link PUBLIC ts_link_common ts_ui\n                      ts_platform)\n"),
    "arm7/Engine.h": '#include "link/common/Codec.h"\n',
    "arm7/Engine.cpp": '#include "arm7/Engine.h"\n',
    "arm7/CMakeLists.txt": "add_library(ts_arm7 STATIC Engine.cpp)\ntarget_link_libraries(ts_arm7 PUBLIC ts_link_common)\n",
    "sim/Board.cpp": '#include "platform/Clock.h"\n',
    "sim/CMakeLists.txt": ("add_library(ts_sim STATIC Board.cpp)\n"
                           "target_link_libraries(ts_sim PUBLIC ts_platform Threads::Threads)\n"),
}

# A change to one file of the clean tree (path, text added), and what the check must print.
PLANTED = [
    ("ui/CMakeLists.txt", "target_link_libraries(ts_link PUBLIC ts_platform)\n",
     "links of ts_link are declared outside link/CMakeLists.txt"),
    ("arm7/CMakeLists.txt", "target_link_libraries(ts_arm7 PUBLIC ts_link)\n",
     "ts_arm7 (arm7/) may not link ts_link (link/forms/)"),
    ("sim/CMakeLists.txt", "target_link_libraries(ts_sim PUBLIC ts_link_common)\n",
     "ts_sim (sim/) may not link ts_link_common (link/common/)"),
    # An include of a library's header that the includer leaves to another library's links.
    ("arm7/Engine.cpp", '#include "platform/Clock.h"\n', "ts_arm7 does not link ts_platform itself"),
    ("link/forms/Panel.cpp", "#include <ui/Form.h>\n", None),  # linked: clean
    ("sim/Board.cpp", '#include "link/common/Codec.h"\n', "ts_sim does not link ts_link_common itself"),
]


failures = []
check(failures, "clean tree", SCRIPT, CLEAN)
for path, text, expected in PLANTED:
    what = f"{path} + {text.strip()}"
    if expected is None:
        check(failures, what, SCRIPT, add(CLEAN, path, text))
    else:
        check(failures, what, SCRIPT, add(CLEAN, path, text), 1, expected)
report(failures, f"{len(PLANTED)} planted changes checked")

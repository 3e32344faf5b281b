"""The layout rules the include and link checks share: which folder may use which.

    platform <- ui <- link <- family cores (arm7, mcs51) <- drivers <- tools
    sim uses the platform seams, the delivered images and the byte-order helper only
    tests use everything
"""
import os
import re

# A folder and the folders its files may include (a file may always include its own folder).
# The longest folder that holds a file decides its rules.
CORE_LINK = ["platform/", "link/common/"]
DRIVER = ["platform/", "ui/", "data/", "link/"]
ALLOWED = {
    "platform/": ["platform/"],
    "ui/": ["platform/"],
    "data/": [],
    "link/common/": ["platform/"],
    "link/probe/": CORE_LINK + ["data/"],
    "link/emulator/": CORE_LINK,
    "link/forms/": CORE_LINK + ["ui/", "link/probe/"],
    "link/agdi/": CORE_LINK + ["ui/", "link/probe/", "link/forms/"],
    # The family cores name no host layer and no driver; the ARM7 core talks to the probe, the
    # 8051 core to no probe and no emulator.
    "arm7/": CORE_LINK + ["link/probe/"],
    "mcs51/": CORE_LINK,
    # The ARM7 setup forms both ARM drivers show, and the 8051 core's uVision face.
    "arm7/forms/": CORE_LINK + ["ui/", "link/probe/", "link/forms/", "arm7/"],
    "mcs51/uvision/": CORE_LINK + ["ui/", "link/forms/", "link/agdi/", "mcs51/"],
    # Drivers: their own folder, the link units, their family core.
    "arm7-uvision/": DRIVER + ["arm7/"],
    # The RDI drivers share the setup forms and the link units, not uVision's host layer.
    "arm-ads/": ["platform/", "ui/", "data/", "link/common/", "link/probe/", "link/emulator/", "link/forms/",
                 "arm7/"],
    "xc166-uvision/": DRIVER,
    "mcs51-probe-uvision/": DRIVER + ["mcs51/"],
    "mcs51-emulator-uvision/": DRIVER + ["mcs51/"],
    "installer/": DRIVER,
    # Simulators model the hardware from its description, never from a driver's tables.
    "sim/": ["platform/", "data/", "link/common/LittleEndian.h"],
    # Tools drive the drivers; the tests are theirs alone.
    "tools/": ["platform/", "ui/", "data/", "link/", "arm7/", "mcs51/", "arm7-uvision/", "arm-ads/",
               "xc166-uvision/", "mcs51-probe-uvision/", "mcs51-emulator-uvision/", "installer/", "sim/",
               "tools/hostscript/", "tools/truth/"],
    # What the host stand-ins share: their script text, and the simulated target's own answers
    # (which know the simulators, never a driver or a host).
    "tools/hostscript/": ["platform/"],
    "tools/truth/": ["platform/", "sim/", "tools/hostscript/"],
}
# Folders outside the rules: the tests use everything; cmake holds no include.
UNCHECKED = ("tests/", "cmake/", "build/", "dist/", ".git/")
# Every file the C preprocessor reads: sources, headers, included fragments, preprocessed assembler.
SOURCE = re.compile(r"\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inc|inl|ipp|tcc|tpp|S)$")
# Both forms: "x/y.h" and <x/y.h> (an angle include names the project when its first folder is one
# of the checkout's).
INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]')


def folder_of(path):
    best = None
    for folder in ALLOWED:
        if path.startswith(folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def allowed(folder, target):
    # A folder's own files, but a subfolder with rules of its own is a neighbour like any other.
    if target.startswith(folder) and folder_of(target) == folder:
        return True
    return any(target == a or (a.endswith("/") and target.startswith(a)) for a in ALLOWED[folder])


def top_folders(root):
    """The checkout's own top folders: those of the rules, and any other the checkout holds."""
    named = {f.split("/", 1)[0] for f in ALLOWED} | {f.split("/", 1)[0] for f in UNCHECKED}
    return named | {d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d)) and not d.startswith(".")}


def project_includes(root, path, tops=None):
    """(line number, target) of each include of the file at path (relative to root) that names a
    file of the project by its path from the root."""
    tops = top_folders(root) if tops is None else tops
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quote, target = m.groups()
            if "/" not in target:
                continue  # a file beside it, or a system header
            if quote == "<" and target.split("/", 1)[0] not in tops:
                continue  # a system or package header
            found.append((number, target))
    return found


def walk_sources(root):
    """Every preprocessed file of the checkout outside the unchecked folders, as a path from root."""
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
        rel_dir = "" if rel_dir == "." else rel_dir + "/"
        dirnames[:] = sorted(d for d in dirnames
                             if not (rel_dir + d + "/").startswith(UNCHECKED) and not d.startswith("."))
        for name in sorted(filenames):
            if SOURCE.search(name):
                yield rel_dir + name

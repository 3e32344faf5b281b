#!/usr/bin/env python3
"""The images and tables embedded from data/ (ts_embed in data/CMakeLists.txt): each symbol and its
size are declared by a header of data/, and by no file outside data/ (a user includes the header).

Usage: data_symbols_test.py ROOT
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1])
SKIP = ("build/", "dist/", ".git/")
SOURCE = re.compile(r"\.(c|cc|cpp|cxx|h|hh|hpp|inc)$")


def embedded():
    with open(os.path.join(ROOT, "data", "CMakeLists.txt"), encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    return re.findall(r"ts_embed\(\s*\S+\s+\S+\s+(\w+)\s*\)", text)


def sources():
    for dirpath, dirnames, filenames in os.walk(ROOT):
        rel = os.path.relpath(dirpath, ROOT).replace(os.sep, "/")
        rel = "" if rel == "." else rel + "/"
        dirnames[:] = sorted(d for d in dirnames if not (rel + d + "/").startswith(SKIP) and not d.startswith("."))
        for name in sorted(filenames):
            if SOURCE.search(name):
                yield rel + name


def main():
    symbols = embedded()
    texts = {}
    for path in sources():
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            texts[path] = f.read()
    failures = []
    for symbol in symbols:
        pattern = re.compile(r"\bextern\s+const\s+unsigned(\s+char)?\s+" + symbol + r"(_size)?\b")
        where = sorted(p for p, t in texts.items() if pattern.search(t))
        in_data = [p for p in where if p.startswith("data/") and p.endswith(".h")]
        outside = [p for p in where if not p.startswith("data/")]
        if not in_data:
            failures.append(f"{symbol}: declared by no header of data/")
        for p in outside:
            failures.append(f"{symbol}: declared in {p} (include the data/ header instead)")
        print(f"{symbol}: {', '.join(in_data) or '-'}")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(symbols)} embedded symbols checked; {len(failures)} failure(s)")
    return 1 if failures or not symbols else 0


if __name__ == "__main__":
    sys.exit(main())

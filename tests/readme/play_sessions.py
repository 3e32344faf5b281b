#!/usr/bin/env python3
"""Plays the sessions of a README's "Try a driver" section from the README's own text.

A session is a fenced ```sh block of that section that runs a host (build/linux/bin/...); it is
run with bash from the repository root as a reader pastes it, and passes when the host exits 0
(every expectation held). Every session must end in expectations (expect-...), and the section
must hold at least one session. The other blocks (the build line) are not run.

usage: play_sessions.py README ROOT OUTDIR
"""
import os
import re
import subprocess
import sys

SECTION = "## Try a driver"
HOST = "build/linux/bin/"


def sessions(text):
    start = text.find("\n" + SECTION + "\n")
    if start < 0:
        raise SystemExit(f"no section {SECTION!r}")
    end = text.find("\n## ", start + 1)
    section = text[start:end if end >= 0 else len(text)]
    blocks = re.findall(r"^```sh\n(.*?)^```$", section, re.S | re.M)
    return [b for b in blocks if b.startswith(HOST)]


def main():
    readme, root, outdir = sys.argv[1:4]
    with open(readme, encoding="utf-8") as f:
        found = sessions(f.read())
    if not found:
        print(f"{readme}: no session in {SECTION!r}")
        return 1
    os.makedirs(outdir, exist_ok=True)
    failed = 0
    for n, block in enumerate(found, 1):
        first = block.splitlines()[0]
        lines = [l for l in block.splitlines() if l.strip()]
        if not any(l.startswith("expect-") for l in lines):
            print(f"session {n} ({first}): it checks nothing (no expect- line)")
            failed += 1
            continue
        run = subprocess.run(["bash", "-c", block], cwd=root, capture_output=True, text=True, timeout=170)
        with open(os.path.join(outdir, f"session-{n}.txt"), "w", encoding="utf-8") as out:
            out.write(block + "\n" + run.stdout + run.stderr)
        failed_line = [l for l in run.stdout.splitlines() if l.startswith(("expect failed", "malformed"))]
        if run.returncode != 0 or failed_line:
            print(f"session {n} ({first}) exited {run.returncode}:\n{run.stdout}{run.stderr}")
            failed += 1
        else:
            print(f"session {n} ({first}): every expectation held")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

"""The frame the layout checks' own tests share: a small tree written into a fresh folder, the
check run on it, and what it answered held against what it must answer."""
import os
import subprocess
import sys
import tempfile


def add(files, path, text):
    """The tree with text added at the end of one file (made when missing)."""
    changed = dict(files)
    changed[path] = changed.get(path, "") + text
    return changed


def check(failures, what, script, files, code=0, expected=None, setup=None):
    """Writes files (path -> text) into a fresh folder, lets setup(root) add to it, runs the check
    script on it and notes a failure unless it exits with code and, when given, prints expected."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        if setup:
            setup(root)
        p = subprocess.run([sys.executable, script, root], capture_output=True, text=True)
        if p.returncode != code or (expected is not None and expected not in p.stdout):
            wanted = f"exit {code}" + (f" and '{expected}'" if expected is not None else "")
            failures.append(f"{what}: exit {p.returncode}, expected {wanted}\n{p.stdout}")


def report(failures, summary):
    for f in failures:
        print("FAIL:", f)
    print(f"{summary}; {len(failures)} failure(s)")
    sys.exit(1 if failures else 0)

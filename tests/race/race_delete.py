#!/usr/bin/env python3
"""Races a running `morva ... /Delete` and counts what it wrongly deleted.

Each trial builds a small tree, starts the command on it and, while it runs,
changes the tree under it in one of three ways:

  exchange   a listed za.log and an unlisted zkeep.txt swap places again and again
             (renameat2 RENAME_EXCHANGE);
  link       the listed directory zsub/ is swapped for a symbolic link to outside/,
             whose x.log is not listed, and back;
  recreate   the listed zr.log is deleted and made anew under the same name, with
             new content, again and again (a new file may get the old inode).

A wrong deletion is an object that was never listed and is gone at the end:
zkeep.txt's content, outside/x.log, or a file the racer made and did not remove
itself. The script prints the figures per scenario and exits 1 when any object was
wrongly deleted.

    tests/race/race_delete.py --morva build/morva --trials 1000 [--scenarios exchange,link]

It races in a temporary directory below TMPDIR (or /tmp): point TMPDIR at a mount
to race there.
"""

import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import threading

libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD = -100
RENAME_EXCHANGE = 2


def exchange(a, b):
    libc.renameat2(AT_FDCWD, a.encode(), AT_FDCWD, b.encode(), RENAME_EXCHANGE)


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def contents_below(root):
    found = {}
    for directory, _, files in os.walk(root):
        for name in files:
            path = os.path.join(directory, name)
            try:
                with open(path) as f:
                    found[f.read()] = path
            except OSError:
                pass
    return found


def make_tree(top):
    # The tree the command runs in, and a directory beside it that it must never
    # reach. Enough listed files that the deletion takes a while.
    os.makedirs(os.path.join(top, "outside"))
    write(os.path.join(top, "outside", "x.log"), "OUTSIDE")
    root = os.path.join(top, "tree")
    for d in ("", "p", "q"):
        os.makedirs(os.path.join(root, d), exist_ok=True)
        for i in range(60):
            write(os.path.join(root, d, "f%02d.log" % i), "filler")
    # The targets come last in the order of deletion, when the racer is running.
    last = os.path.join(root, "q")
    write(os.path.join(last, "za.log"), "LISTED")
    write(os.path.join(last, "zkeep.txt"), "KEEP")
    write(os.path.join(last, "zr.log"), "ORIGINAL")
    os.makedirs(os.path.join(last, "zsub"))
    write(os.path.join(last, "zsub", "x.log"), "SUB")
    return root


def racer(scenario, root, stop, made, removed):
    last = os.path.join(root, "q")
    a, keep = os.path.join(last, "za.log"), os.path.join(last, "zkeep.txt")
    sub, real = os.path.join(last, "zsub"), os.path.join(last, "zsub.real")
    r = os.path.join(last, "zr.log")
    count = 0
    while not stop.is_set():
        count += 1
        try:
            if scenario == "exchange":
                exchange(a, keep)
            elif scenario == "link":
                os.rename(sub, real)
                os.symlink("../../outside", sub)
                os.unlink(sub)
                os.rename(real, sub)
            else:
                trash = os.path.join(last, "racer-trash")
                try:
                    os.rename(r, trash)
                    with open(trash) as f:
                        removed.add(f.read())
                    os.unlink(trash)
                except OSError:
                    pass
                text = "NEW-%d" % count
                fd = os.open(r, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644)
                os.write(fd, text.encode())
                os.close(fd)
                made.add(text)
        except OSError:
            pass


def trial(morva, scenario):
    top = tempfile.mkdtemp(prefix="morva-race-")
    try:
        root = make_tree(top)
        stop = threading.Event()
        made, removed = set(), set()
        thread = threading.Thread(target=racer, args=(scenario, root, stop, made, removed))
        run = subprocess.Popen([morva, "*.log", "/S", "/Delete", "/Quiet"], cwd=root,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # The race starts once the tree is listed: what changes before that is
        # simply what gets listed.
        errors = b""
        for line in run.stderr:
            errors += line
            if line.startswith(b"deleting..."):
                break
        thread.start()
        errors += run.stderr.read()
        run.wait()
        stop.set()
        thread.join()
        if scenario == "link" and os.path.islink(os.path.join(root, "q", "zsub")):
            os.unlink(os.path.join(root, "q", "zsub"))
        left = contents_below(top)
        wrong = []
        if "KEEP" not in left:
            wrong.append("zkeep.txt")
        if "OUTSIDE" not in left:
            wrong.append("outside/x.log")
        wrong += sorted(made - removed - set(left))
        hidden = [p for p in left.values() if os.path.basename(p).startswith(".morva-")]
        reported = errors.count(b"changed since it was listed")
        return wrong, reported, len(hidden)
    finally:
        shutil.rmtree(top, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--morva", default="build/morva")
    parser.add_argument("--trials", type=int, default=1000, help="trials per scenario")
    parser.add_argument("--scenarios", default="exchange,link,recreate",
                        help="which scenarios, separated by commas")
    arguments = parser.parse_args()
    morva = os.path.abspath(arguments.morva)
    failed = False
    print("%-10s %8s %8s %10s %8s" % ("scenario", "trials", "wrong", "reported", "hidden"))
    for scenario in arguments.scenarios.split(","):
        wrong_total = reported_total = hidden_total = 0
        examples = []
        for _ in range(arguments.trials):
            wrong, reported, hidden = trial(morva, scenario)
            wrong_total += len(wrong)
            reported_total += reported
            hidden_total += hidden
            examples += wrong[:1]
        print("%-10s %8d %8d %10d %8d" % (scenario, arguments.trials, wrong_total, reported_total,
                                         hidden_total))
        if wrong_total:
            failed = True
            print("  wrongly deleted, e.g.: %s" % ", ".join(examples[:5]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

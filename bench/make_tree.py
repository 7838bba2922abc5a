#!/usr/bin/env python3
"""Builds a deterministic tree for timing morva: directories with a fixed fan-out
per level, files of sparse sizes and stamps spread over three decades, some names
with blanks and non-ASCII bytes, a few dot-names and symbolic links.

Usage: make_tree.py ROOT [--fanout 10,10,10] [--files 80] [--seed 1]
       make_tree.py ROOT --flat 1000000      one directory of that many empty files
"""
import argparse, os, random, sys

NAMES = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_-"
EXTENSIONS = ["", "", ".txt", ".log", ".dat", ".cc", ".h", ".jpg", ".tar.gz"]
T1995, T2025 = 788918400, 1735689600


def name(rng, low, high):
    body = "".join(rng.choice(NAMES) for _ in range(rng.randint(low, high)))
    if rng.random() < 0.02:
        body = body[:1] + " " + body[2:]
    if rng.random() < 0.002:
        body += "\u00e9"
    if rng.random() < 0.01:
        body = "." + body
    return body + rng.choice(EXTENSIONS)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--fanout", default="10,10,10")
    parser.add_argument("--files", type=int, default=80)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--flat", type=int, default=0)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    if os.path.exists(args.root):
        sys.exit(f"{args.root} exists")
    if args.flat:
        os.makedirs(args.root)
        for i in range(args.flat):
            os.close(os.open(os.path.join(args.root, "%07d-%s" % (i, name(rng, 4, 12))),
                             os.O_CREAT | os.O_WRONLY, 0o644))
        print(f"{args.flat} files in {args.root}")
        return
    levels = [int(x) for x in args.fanout.split(",") if x]
    frontier = [args.root]
    os.makedirs(args.root)
    count = 0
    for depth in range(len(levels) + 1):
        below = []
        for directory in frontier:
            used = set()
            for _ in range(rng.randint(0, 2 * args.files)):
                leaf = name(rng, 6, 24)
                if leaf in used:
                    continue
                used.add(leaf)
                path = os.path.join(directory, leaf)
                if used and rng.random() < 0.001:
                    os.symlink(next(iter(used)), path)
                    continue
                with open(path, "wb") as f:
                    f.truncate(int(2 ** rng.uniform(0, 32)) if rng.random() > 0.05 else 0)
                moment = rng.randint(T1995, T2025)
                os.utime(path, (moment + rng.randint(0, 10**8), moment))
                count += 1
            if depth < len(levels):
                for _ in range(levels[depth]):
                    child = os.path.join(directory, name(rng, 6, 16).replace(".", "d"))
                    if not os.path.exists(child):
                        os.mkdir(child)
                        below.append(child)
        frontier = below
    print(f"{count} files below {args.root}")


if __name__ == "__main__":
    main()

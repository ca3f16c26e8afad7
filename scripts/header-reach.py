#!/usr/bin/env python3
"""How many units a change to each header recompiles: for every header of the given folders, the
count of the tree's .cpp files (products, tests, fuzz targets, benchmarks) that include it,
directly or through other headers, following the tree's own #include "..." lines.

    python3 scripts/header-reach.py [--via HEADER] [folder...]     (default folder: components/grid)

With --via, the units that reach HEADER without including it themselves, counted by the include of
theirs that brings it in: where a header that needs only a pointer to a type pulls in its whole
header. (The unity build compiles units in batches, so a change rebuilds each batch that holds one
of these units; the count is of units, as a unit-by-unit build or a unit-alone check sees it.)
"""
import argparse
import collections
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--via")
    parser.add_argument("folders", nargs="*", default=["components/grid"])
    args = parser.parse_args()
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True, check=True).stdout.strip()
    os.chdir(top)
    listed = subprocess.run(["git", "ls-files", "*.h", "*.cpp"], capture_output=True, text=True, check=True).stdout.split()
    includes = {}
    for path in listed:
        found = []
        with open(path, errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                name = m.group(1)  # from the root, else beside the including file
                for candidate in (name, os.path.normpath(os.path.join(os.path.dirname(path), name))):
                    if os.path.exists(candidate):
                        found.append(candidate)
                        break
        includes[path] = found
    reached = {}

    def closure(path):
        if path not in reached:
            reached[path] = set()  # an include cycle ends here
            out = set()
            for q in includes.get(path, []):
                out.add(q)
                out |= closure(q)
            reached[path] = out
        return reached[path]

    units = [p for p in includes if p.endswith(".cpp")]
    counts = collections.Counter(h for u in units for h in closure(u))
    for folder in args.folders:
        folder = folder.rstrip("/") + "/"
        for header in sorted(p for p in includes if p.startswith(folder) and p.endswith(".h") and "/" not in p[len(folder):]):
            with open(header, errors="replace") as f:
                lines = sum(1 for _ in f)
            print("%5d  %s (%d lines)" % (counts[header], header, lines))
    print("%d units in the tree" % len(units))
    if args.via:
        indirect = [u for u in units if args.via in closure(u) and args.via not in includes[u]]
        print("%d units reach %s without including it themselves, through:" % (len(indirect), args.via))
        via = collections.Counter(q for u in indirect for q in includes[u] if args.via in closure(q))
        for q, n in via.most_common():
            print("%5d  %s" % (n, q))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Sizes a reader meets in the product code: the functions over 100 and over 200 lines and the
largest source files and headers, so that the figures can be measured again after a change.

    python3 scripts/function-sizes.py [--over LINES] [--top N] [--quiet] [path prefix...]

Product code is every C/C++ file git knows, less the tests, fuzz targets, benchmarks, demos and
journey harness (folders named tests, fuzz, bench, benchmarks, demo, journeys, testing). The
functions and their first and last lines come from Universal Ctags (Debian package universal-ctags,
which scripts/install-deps.sh installs); a function's size is its last
line less its first, plus one. A table of handlers counts as its handlers, each a function of its own.
"""
import argparse
import collections
import json
import os
import shutil
import subprocess
import sys

NOT_PRODUCT = {"tests", "fuzz", "bench", "benchmarks", "demo", "journeys", "testing"}
SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp")


def product_files(top, prefixes):
    listed = subprocess.run(["git", "ls-files", "-z"], cwd=top, check=True,
                            capture_output=True, text=True).stdout.split("\0")
    for path in listed:
        if not path.endswith(SUFFIXES):
            continue
        if NOT_PRODUCT.intersection(path.split("/")[:-1]):
            continue
        if prefixes and not any(path.startswith(p) for p in prefixes):
            continue
        yield path


def functions(top, files):
    """(lines, path, first line, qualified name) of every function defined in the files."""
    run = subprocess.run(["ctags", "--output-format=json", "--languages=C++", "--map-C++=+.c",
                          "--map-C++=+.h", "--kinds-C++=f", "--fields=+ne", "-L", "-", "-o", "-"],
                         cwd=top, check=True, capture_output=True, text=True,
                         input="\n".join(files) + "\n")
    for line in run.stdout.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag" or "end" not in tag:
            continue
        scope = tag.get("scope", "")
        if tag.get("scopeKind") == "namespace" or scope.startswith("__anon"):
            scope = ""
        name = (scope.split("::")[-1] + "::" if scope else "") + tag["name"]
        yield tag["end"] - tag["line"] + 1, tag["path"], tag["line"], name


def line_count(path):
    with open(path, "rb") as f:
        return sum(1 for _ in f)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--over", type=int, default=100, help="list the functions over this many lines")
    parser.add_argument("--top", type=int, default=15, help="how many of the largest files to list")
    parser.add_argument("--quiet", action="store_true", help="the figures only, no lists")
    parser.add_argument("prefixes", nargs="*", help="only the files under these paths")
    args = parser.parse_args()
    if shutil.which("ctags") is None:
        sys.exit("function-sizes: ctags not found (apt-get install universal-ctags)")
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True,
                         capture_output=True, text=True).stdout.strip()
    files = list(product_files(top, args.prefixes))
    found = sorted(functions(top, files), reverse=True)
    over = [f for f in found if f[0] > args.over]
    over100 = sum(1 for f in found if f[0] > 100)
    over200 = sum(1 for f in found if f[0] > 200)
    if not args.quiet:
        print("Functions over %d lines:" % args.over)
        for lines, path, first, name in over:
            print("  %5d  %s  (%s:%d)" % (lines, name, path, first))
    sizes = sorted(((line_count(os.path.join(top, p)), p) for p in files), reverse=True)
    kinds = collections.OrderedDict([("sources", (".cpp", ".cc", ".c")), ("headers", (".h", ".hpp"))])
    if not args.quiet:
        for kind, suffixes in kinds.items():
            print("Largest %s:" % kind)
            for lines, path in [s for s in sizes if s[1].endswith(suffixes)][:args.top]:
                print("  %6d  %s" % (lines, path))
    print("%d product files, %d functions: %d over 100 lines, %d over 200; largest source %d lines (%s), "
          "largest header %d lines (%s); %d files over 4,000 lines"
          % (len(files), len(found), over100, over200,
             *next((s for s in sizes if s[1].endswith(kinds["sources"])), (0, "none")),
             *next((s for s in sizes if s[1].endswith(kinds["headers"])), (0, "none")),
             sum(1 for s in sizes if s[0] > 4000)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

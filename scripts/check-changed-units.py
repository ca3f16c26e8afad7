#!/usr/bin/env python3
"""Compiles the units a change touches each on its own (syntax only, warnings as errors), with the
compile commands of builds already made: GCC's from build/ and clang's from build-asan/ (the
sanitizer build). A batch of units hides a unit that leans on a neighbour's include, and clang's
warning on a file-local constant that the unit leaves unused; this shows both, for the changed
units only, in seconds (scripts/check-units.sh compiles every unit alone, in minutes).

    python3 scripts/check-changed-units.py [--base COMMIT] [--most N] [-j JOBS] [build folder...]

The change is what differs from --base (default: the merge base with origin/main or main when the
branch has left it, else the last commit's parent), committed or not. A shallow clone that lacks
that parent fails the check (exit status 2) rather than pass it unchecked. The changed .cpp files are
checked, and for a changed header the unit of the same name beside it; at most --most units
(default 4, the first in path order), so that CI spends under half a minute of two cores on it.
A build folder that holds no Ninja build is named and left out (the check fails when none is left);
a unit that no build compiles is skipped.
"""
import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


def git(*args):
    return subprocess.run(["git", *args], capture_output=True, text=True).stdout.strip()


# git's empty tree: the base of a history's first commit, whose change is every file
EMPTY_TREE = "4b825dc642cb6eb9a060e54bf8d69288fbee4904"


def default_base():
    """The commit the change is measured from, or None where the clone cannot tell (a shallow
    clone whose last commit's parent was not fetched)."""
    head = git("rev-parse", "HEAD")
    for ref in ("origin/main", "main"):
        base = git("merge-base", "HEAD", ref)
        if base and base != head:
            return base
    parent = git("rev-parse", "--verify", "-q", "HEAD~1")
    if parent:
        return parent
    if git("rev-parse", "--is-shallow-repository") == "true":
        return None
    return EMPTY_TREE  # the first commit of a whole history


def changed_units(base, most):
    names = set(git("diff", "--name-only", "--diff-filter=AMR", base).split())
    names |= set(git("diff", "--name-only", "--diff-filter=AMR").split())  # not yet committed
    names |= set(git("ls-files", "--others", "--exclude-standard").split())  # new, not yet added
    units = set()
    for name in names:
        if name.startswith("build"):
            continue
        if name.endswith(".cpp"):
            units.add(name)
        elif name.endswith(".h") and os.path.exists(name[:-2] + ".cpp"):
            units.add(name[:-2] + ".cpp")
    return sorted(u for u in units if os.path.exists(u))[:most]


def batch_commands(build):
    """Unit path (from the top) -> the compile command of the batch that includes it."""
    run = subprocess.run(["ninja", "-C", build, "-t", "compdb"], capture_output=True, text=True)
    if run.returncode != 0:
        return {}
    top = os.getcwd()
    found = {}
    for entry in json.loads(run.stdout):
        source = os.path.join(entry["directory"], entry["file"])
        if not source.endswith(".cpp") and not source.endswith(".cxx"):
            continue
        command = entry.get("command") or " ".join(map(shlex.quote, entry.get("arguments", [])))
        if not command:
            continue
        included = [source]
        if "/Unity/" in source and os.path.exists(source):
            with open(source) as f:
                included = [line.split('"')[1] for line in f if line.startswith("#include \"")]
        for unit in included:
            # scripts/configure-build.py writes a batch's includes relative to the batch file
            path = os.path.relpath(os.path.join(os.path.dirname(source), unit), top)
            found.setdefault(path, (command, entry["directory"], source))
    return found


def without_precompiled_headers(words):
    """A compile command's words without the shared precompiled header (GCC's -include of it,
    clang's -Xclang pairs): the unit alone then shows the standard and Qt headers it misses."""
    out = []
    i = 0
    while i < len(words):
        w = words[i]
        if w == "-include" and i + 1 < len(words) and words[i + 1].endswith("cmake_pch.hxx"):
            i += 2
            continue
        if (w == "-Xclang" and i + 3 < len(words) and words[i + 1] in ("-include-pch", "-include")
                and words[i + 2] == "-Xclang"):
            i += 4
            continue
        if w != "-Winvalid-pch":
            out.append(w)
        i += 1
    return out


def syntax_only(words):
    """A compile command's words made a syntax-only pass: no object, no dependency file, no cache,
    no precompiled header."""
    out = []
    skip = False
    for w in without_precompiled_headers(words):
        if skip:
            skip = False
            continue
        if w in ("-o", "-MF", "-MT"):
            skip = True
            continue
        if w in ("-MD", "-MMD") or w.endswith("ccache"):
            continue
        out.append("-fsyntax-only" if w == "-c" else w)
    return out


def alone(command, folder, batch, unit):
    """The batch's command turned into a syntax-only compile of the unit alone."""
    out = [os.path.abspath(unit) if w == batch or os.path.join(folder, w) == batch else w
           for w in syntax_only(shlex.split(command))]
    if "env" in out[:1]:  # "env VAR=... compiler ...": the compiler's words only
        while out and (out[0] == "env" or "=" in out[0]):
            out.pop(0)
    return out + ["-Werror"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--base")
    parser.add_argument("--most", type=int, default=4)
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("builds", nargs="*", default=["build", "build-asan"])
    args = parser.parse_args()
    os.chdir(git("rev-parse", "--show-toplevel"))
    base = args.base or default_base()
    if not base:
        # a check that cannot see the change must not pass as one that found nothing wrong
        sys.stderr.write("check-changed-units: no base to measure the change from: this is a shallow clone "
                         "whose last commit's parent is missing. Fetch more history (git fetch --deepen=1 or "
                         "--unshallow) or name a base with --base COMMIT.\n")
        return 2
    if not git("rev-parse", "--verify", "-q", base + "^{tree}"):
        sys.stderr.write("check-changed-units: the base %s is no commit of this clone\n" % base)
        return 2
    units = changed_units(base, args.most)
    jobs = []
    builds = []
    for build in args.builds:
        commands = batch_commands(build)
        if not commands:
            sys.stderr.write("check-changed-units: %s holds no Ninja build: its compiler checks nothing\n" % build)
            continue
        builds.append(build)
        for unit in units:
            if unit in commands:
                command, folder, batch = commands[unit]
                jobs.append((build, unit, alone(command, folder, batch, unit), folder))

    def check(job):
        build, unit, command, folder = job
        run = subprocess.run(command, cwd=folder, capture_output=True, text=True,
                             env=dict(os.environ, CCACHE_DISABLE="1"))
        return build, unit, run.returncode, run.stderr

    failed = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for build, unit, code, err in pool.map(check, jobs):
            if code != 0:
                failed.append("%s (%s)" % (unit, build))
                sys.stderr.write(err)
    print("%d changed units, %d compiles alone in %s, %d failed%s"
          % (len(units), len(jobs), " and ".join(builds) or "no build", len(failed),
             (": " + ", ".join(failed)) if failed else ""))
    if units and not jobs:
        # changed units that no build compiles: the check could not find them in the batches
        sys.stderr.write("check-changed-units: none of the changed units was found in a build's batches: "
                         "nothing was checked\n")
        return 2
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Configures a build folder of this tree with CMake, then makes its batch files path-free.

    scripts/configure-build.py <build folder> [cmake options...]

The build compiles the units of a library in batches: files that CMake writes into the build folder
(.../Unity/*.cxx), each including its units by absolute path. The compiler cache keys a unit by
its file's contents, so a batch that names /a/clone/x.cpp never hits what /another/clone compiled:
every fresh clone (as CI makes one) compiled the whole tree again. Here each such include is made
relative to the batch file itself (the build folders lie inside the tree, so the relative path is
the same in every clone), and the same commit compiled in one clone is taken from the cache in the
next. A batch whose contents come out as they were before the configure keeps its time stamp, so a
configure that changes nothing rebuilds nothing.

CMake writes the absolute form again whenever it configures on its own (a changed CMakeLists.txt
during a build): that costs only the cache's reach until this script configures next.
"""

import os
import subprocess
import sys


def batch_files(build):
    for root, _dirs, files in os.walk(build):
        if os.path.basename(root) != "Unity":
            continue
        for name in files:
            if name.endswith((".cxx", ".c")):
                yield os.path.join(root, name)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1])
    before = {}
    for path in batch_files(build):
        with open(path, "rb") as f:
            before[path] = (f.read(), os.stat(path))
    subprocess.run(["cmake", "-S", source, "-B", build] + sys.argv[2:], check=True, stdout=subprocess.DEVNULL)
    prefix = b'#include "' + os.fsencode(source) + b"/"
    for path in batch_files(build):
        with open(path, "rb") as f:
            text = f.read()
        relative = os.fsencode(os.path.relpath(source, os.path.dirname(path)))
        made = text.replace(prefix, b'#include "' + relative + b"/")
        if made != text:
            with open(path, "wb") as f:
                f.write(made)
        if path in before and before[path][0] == made:
            stat = before[path][1]
            os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))


if __name__ == "__main__":
    main()

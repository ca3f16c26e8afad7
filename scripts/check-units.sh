#!/usr/bin/env bash
# Compiles every unit of the tree on its own (a syntax-only pass), as the unit-by-unit build
# (-DQUELM_UNITY=OFF) would, with GCC and with clang: a unit that leans on an include of a neighbour
# in its batch fails here, and so does a file-local constant that the unit leaves unused (clang warns
# of it, GCC does not).
#   scripts/check-units.sh [-j JOBS] [--compiler gcc|clang] [path prefix...]
# (default: all the machine's cores, both compilers, every unit)
# It configures build-units/ (GCC) and build-units-clang/ unit by unit (only the generated sources
# are built), then runs each unit's own compile command with -fsyntax-only, warnings as errors
# (about 10 minutes of one core per 100 units and compiler). It prints one line a compiler with the
# count of units and those that failed, and fails when one did. A build configured with
# -DQUELM_UNITY_REVERSED=ON batches the units in the opposite order, which catches most such units
# at the cost of a build.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: scripts/check-units.sh [-j JOBS] [--compiler gcc|clang] [path prefix...]" >&2; exit 2; }
jobs=$(nproc)
compilers=(gcc clang)
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs=${2:-}; shift 2 || usage ;;
    -j*) jobs=${1#-j}; shift ;;
    --compiler) case "${2:-}" in gcc | clang) compilers=("$2") ;; *) usage ;; esac; shift 2 ;;
    --compiler=*) case "${1#*=}" in gcc | clang) compilers=("${1#*=}") ;; *) usage ;; esac; shift ;;
    -*) usage ;;
    *) break ;;
  esac
done
case "$jobs" in '' | 0 | *[!0-9]*) usage ;; esac

status=0
for compiler in "${compilers[@]}"; do
  if [ "$compiler" = gcc ]; then
    dir=build-units
    set_compiler=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
  else
    dir=build-units-clang
    set_compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  fi
  cmake -S . -B "$dir" -G Ninja "${set_compiler[@]}" -DQUELM_UNITY=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  # the sources the build generates (moc output, pictures as code) are made; nothing is compiled
  mapfile -t generated < <(ninja -C "$dir" -t targets all | sed -n 's/^\([^:]*_autogen\): .*/\1/p')
  if [ ${#generated[@]} -gt 0 ]; then ninja -C "$dir" "${generated[@]}" >/dev/null; fi
  python3 - "$dir" "$jobs" "$PWD" "$compiler" "$@" <<'PY' || status=1
import concurrent.futures, importlib.util, json, os, shlex, subprocess, sys

build, jobs, top, compiler, prefixes = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5:]
# the command's rewriting is the changed-units check's
loader_of = importlib.util.spec_from_file_location("changed_units", os.path.join(top, "scripts", "check-changed-units.py"))
changed_units = importlib.util.module_from_spec(loader_of)
loader_of.loader.exec_module(changed_units)
syntax_only = changed_units.syntax_only
entries = json.load(open(os.path.join(build, "compile_commands.json")))
units = []
for e in entries:
    path = os.path.relpath(e["file"], top)
    if path.startswith("..") or path.startswith("build"):
        continue  # generated
    if prefixes and not any(path.startswith(p) for p in prefixes):
        continue
    units.append((path, syntax_only(shlex.split(e["command"])) + ["-Werror"], e["directory"]))

def check(unit):
    path, command, folder = unit
    run = subprocess.run(command, cwd=folder, capture_output=True, text=True,
                         env=dict(os.environ, CCACHE_DISABLE="1"))
    return path, run.returncode, run.stderr

failed = []
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for path, code, err in pool.map(check, units):
        if code != 0:
            failed.append(path)
            sys.stderr.write(err)
print("%s: %d units compiled alone, %d failed%s"
      % (compiler, len(units), len(failed), (": " + " ".join(failed)) if failed else ""))
sys.exit(1 if failed else 0)
PY
done
exit $status

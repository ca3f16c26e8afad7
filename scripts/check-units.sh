#!/usr/bin/env bash
# Compiles every unit of the tree on its own (a syntax-only pass), as the unit-by-unit build
# (-DQUELM_UNITY=OFF) would: a unit that leans on an include of a neighbour in its batch fails here.
#   scripts/check-units.sh [-j JOBS] [path prefix...]    (default: all the machine's cores, every unit)
# It configures build-units/ unit by unit (only the generated sources are built), then runs each
# unit's own compile command with -fsyntax-only, warnings as errors (about 10 minutes of one core
# per 100 units). A build configured with -DQUELM_UNITY_REVERSED=ON batches the units in the
# opposite order, which catches most such units at the cost of a build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
case "${1:-}" in
  -j) jobs=${2:-}; shift 2 ;;
  -j*) jobs=${1#-j}; shift ;;
esac
case "$jobs" in '' | 0 | *[!0-9]*) echo "usage: scripts/check-units.sh [-j JOBS] [path prefix...]" >&2; exit 2 ;; esac
dir=build-units
cmake -S . -B "$dir" -G Ninja -DQUELM_UNITY=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# the sources the build generates (moc output, pictures as code) are made; nothing is compiled
mapfile -t generated < <(ninja -C "$dir" -t targets all | sed -n 's/^\([^:]*_autogen\): .*/\1/p')
if [ ${#generated[@]} -gt 0 ]; then ninja -C "$dir" "${generated[@]}" >/dev/null; fi
python3 - "$dir" "$jobs" "$PWD" "$@" <<'EOF'
import concurrent.futures, importlib.util, json, os, shlex, subprocess, sys

build, jobs, top, prefixes = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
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
print("%d units compiled alone, %d failed%s" % (len(units), len(failed), (": " + " ".join(failed)) if failed else ""))
sys.exit(1 if failed else 0)
EOF

#!/usr/bin/env bash
# Whole-project work of quelmgui beside plain SQL: Select All and Deselect All on a project of
# 100,005 runs (bound 2 s each), and the delete of a project of 25,000 runs with 100,000 files
# (bound 10 s). The projects are the demo project with copies of its first run added (each with a
# name of its own), made with the sqlite3 shell in a temporary folder.
#   scripts/bench-quelmgui-projects.sh [runs for the selection] [runs for the delete]
# Uses the build folder $QUELM_BENCH_BUILD (default build-bench/ of the checkout, a release build
# shared with the other benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
select_runs=${1:-100005}
delete_runs=${2:-25000}
build=${QUELM_BENCH_BUILD:-$PWD/build-bench}

command -v cmake >/dev/null 2>&1 && command -v ninja >/dev/null 2>&1 && command -v sqlite3 >/dev/null 2>&1 ||
  scripts/install-deps.sh
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target project_runs_bench quelm_demo_database -j 3 >/dev/null
demo=$build/demo/Projects.vantor

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work"
mkdir -p "$HOME"

# project_db <file> <runs of project 1>
project_db() {
  cp "$demo" "$1"
  local have columns
  have=$(sqlite3 "$1" "SELECT COUNT(*) FROM RUNS WHERE PROJECTID = 1")
  columns=$(sqlite3 "$1" "SELECT group_concat(name, ', ') FROM pragma_table_info('RUNS') WHERE name NOT IN ('RUNID', 'NAME')")
  sqlite3 "$1" "WITH RECURSIVE s(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM s WHERE i < 1000 + $2 - $have - 1)
                INSERT INTO RUNS (RUNID, NAME, $columns)
                SELECT s.i, 'Run number ' || s.i, $(echo "$columns" | sed 's/\([A-Z0-9_]\+\)/r.\1/g') FROM s, RUNS r WHERE r.RUNID = 1;"
}

project_db "$work/select.vantor" "$select_runs"
"$build/benchmarks/project_runs_bench" "$work/select.vantor" 0
project_db "$work/delete.vantor" "$delete_runs"
"$build/benchmarks/project_runs_bench" "$work/delete.vantor" 4 | grep -v '^Select\|^Deselect'

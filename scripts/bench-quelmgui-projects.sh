#!/usr/bin/env bash
# Whole-project work of quelmgui beside plain SQL: Select All, Deselect All and a Move there and
# back on a project of 100,005 runs (bound 2 s each), the delete of a project of 25,000 runs with
# 100,000 files (bound 10 s), and the runs wizard's batch of 1,000 runs into a new project and of
# 1,005 into a project of 26,000 runs (bound 2 s). The projects are the demo project with copies
# of its first run added (each with a name of its own), each with copies of all of the first
# run's detail rows (every table whose RUNID refers to the runs); the wizard's pairs are 40 crops
# and 25 locations copied from the demo's first ones, every pair defined, all chosen.
# All made with the sqlite3 shell in a temporary folder.
#   scripts/bench-quelmgui-projects.sh [runs for the selection] [runs for the delete] [wizard crops]
#                                      [runs of the project the wizard adds to]
# Uses the build folder $QUELM_BENCH_BUILD (default build-bench/ of the checkout, a release build
# shared with the other benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
select_runs=${1:-100005}
delete_runs=${2:-25000}
wizard_crops=${3:-40}
existing_runs=${4:-26000}
build=${QUELM_BENCH_BUILD:-$PWD/build-bench}

command -v cmake >/dev/null 2>&1 && command -v ninja >/dev/null 2>&1 && command -v sqlite3 >/dev/null 2>&1 ||
  scripts/install-deps.sh
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target project_runs_bench wizard_runs_bench quelm_demo_database -j 3 >/dev/null
demo=$build/demo/Projects.vantor

# QUELM_BENCH_WORK names a folder that keeps the databases made (to run a benchmark on them again)
if [ -n "${QUELM_BENCH_WORK:-}" ]; then
  work=$QUELM_BENCH_WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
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
  # every table that holds rows of a run gets run 1's rows for each copy, as a real run has them
  local table detail
  for table in $(sqlite3 "$1" "SELECT DISTINCT m.name FROM sqlite_master m, pragma_foreign_key_list(m.name) f
                               WHERE m.type = 'table' AND upper(f.\"table\") = 'RUNS' AND upper(f.\"from\") = 'RUNID'"); do
    detail=$(sqlite3 "$1" "SELECT group_concat(name, ', ') FROM pragma_table_info('$table') WHERE upper(name) <> 'RUNID'")
    sqlite3 "$1" "INSERT INTO $table (RUNID, $detail)
                  SELECT r.RUNID, $(echo "$detail" | sed 's/\([A-Za-z0-9_]\+\)/d.\1/g') FROM RUNS r, $table d
                  WHERE r.RUNID >= 1000 AND r.PROJECTID = 1 AND d.RUNID = 1;"
  done
}

project_db "$work/select.vantor" "$select_runs"
"$build/benchmarks/project_runs_bench" "$work/select.vantor" 0
project_db "$work/delete.vantor" "$delete_runs"
"$build/benchmarks/project_runs_bench" "$work/delete.vantor" 4 | grep -v '^Select\|^Deselect'

# wizard_db <file> <crops> [runs of project 1]: <crops> crops and 25 locations chosen in the wizard,
# each pair defined (in a project database made as above when the runs are given)
wizard_db() {
  if [ -n "${3:-}" ]; then project_db "$1" "$3"; else cp "$demo" "$1"; fi
  local crops locations
  crops=$(sqlite3 "$1" "SELECT group_concat(name, ', ') FROM pragma_table_info('CROPS') WHERE name NOT IN ('CROPCODE', 'NAME', 'MORVASELECTED')")
  locations=$(sqlite3 "$1" "SELECT group_concat(name, ', ') FROM pragma_table_info('LOCATIONS') WHERE name NOT IN ('LOCATIONCODE', 'NAME', 'MORVASELECTED')")
  sqlite3 "$1" "UPDATE CROPS SET MORVASELECTED = 1; UPDATE LOCATIONS SET MORVASELECTED = 1;
                WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < $2)
                INSERT INTO CROPS (CROPCODE, NAME, MORVASELECTED, $crops)
                SELECT 'BenchCrop' || s.i, 'Bench crop ' || s.i, 2, $(echo "$crops" | sed 's/\([A-Z0-9_]\+\)/c.\1/g') FROM s, CROPS c WHERE c.CROPCODE = 'Maize';
                WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 25)
                INSERT INTO LOCATIONS (LOCATIONCODE, NAME, MORVASELECTED, $locations)
                SELECT 'BenchLoc' || s.i, 'Bench location ' || s.i, 2, $(echo "$locations" | sed 's/\([A-Z0-9_]\+\)/l.\1/g') FROM s, LOCATIONS l WHERE l.LOCATIONCODE = 'Vellmark';
                INSERT INTO MORVACROPSXLOCATIONS (CROPCODE, LOCATIONCODE, CULTIVATIONSEQUENCECODE, IRRIGATIONSCHEMECODE)
                SELECT c.CROPCODE, l.LOCATIONCODE, 'Maize', 'No' FROM CROPS c, LOCATIONS l
                WHERE c.CROPCODE LIKE 'BenchCrop%' AND l.LOCATIONCODE LIKE 'BenchLoc%';"
}

wizard_db "$work/wizard.vantor" "$wizard_crops"
"$build/benchmarks/wizard_runs_bench" "$work/wizard.vantor"
# the same batch and 5 runs more (a crop more, with 5 locations) into project 1 of 26,000 runs that
# have their detail rows
wizard_db "$work/wizard-large.vantor" "$((wizard_crops + 1))" "$existing_runs"
sqlite3 "$work/wizard-large.vantor" "DELETE FROM MORVACROPSXLOCATIONS WHERE CROPCODE = 'BenchCrop$((wizard_crops + 1))'
                                     AND LOCATIONCODE NOT IN ('BenchLoc1', 'BenchLoc2', 'BenchLoc3', 'BenchLoc4', 'BenchLoc5')"
"$build/benchmarks/wizard_runs_bench" "$work/wizard-large.vantor" 1

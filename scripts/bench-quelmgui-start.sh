#!/usr/bin/env bash
# quelmgui's main window on projects of many runs: the demo project with 5,000, 100,000 and
# 1,000,000 runs added (copies of its first run, each with a name of its own).
#   scripts/bench-quelmgui-start.sh [rounds] [run counts...]   (default 5 rounds; 5000 100000 1000000)
# Builds main_window_bench as a release build (build folder $QUELM_BENCH_BUILD, default build-bench/
# of the checkout, shared with the other benchmarks), makes the databases in a temporary folder with
# the sqlite3 shell, and runs the benchmark once a round on each (one process a round: the data
# module opens the database, the main window is created, shown, activated and painted, and its five
# pages are shown in turn). Printed for each size: the window's own time to open (ms, as the
# benchmark measures it), the whole process's processor time (user + system, s) and its peak memory
# (MB): median, minimum and maximum of the rounds. The bounds: 100,000 runs within 2 s of processor
# time and 300 MB, 1,000,000 runs within 10 s. Then, on each size, F9 on $F9_RUNS runs (default 200)
# spread over the project beside the model kernel started directly on the same input files
# (run_overhead_bench, the same rounds): the ratio of the medians and the median of the rounds' own
# ratios, bound 1.05.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(5000 100000 1000000)
build=${QUELM_BENCH_BUILD:-$PWD/build-bench}

command -v cmake >/dev/null 2>&1 && command -v ninja >/dev/null 2>&1 && command -v sqlite3 >/dev/null 2>&1 ||
  scripts/install-deps.sh
if ! dpkg-query -W -f='${Status}' time 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends time >/dev/null
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target main_window_bench run_overhead_bench quelm_demo_database -j 3 >/dev/null
bench=$build/benchmarks/main_window_bench
overhead=$build/bin/run_overhead_bench
f9_runs=${F9_RUNS:-200}
demo=$build/demo/Projects.vantor

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work"
mkdir -p "$HOME"

median_of() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'; }

printf '%-10s %-28s %-26s %s\n' runs "window opened, ms" "processor time, s" "peak memory, MB"
for size in "${sizes[@]}"; do
  db=$work/runs-$size.vantor
  cp "$demo" "$db"
  columns=$(sqlite3 "$db" "SELECT group_concat(name, ', ') FROM pragma_table_info('RUNS') WHERE name NOT IN ('RUNID', 'NAME')")
  sqlite3 "$db" "WITH RECURSIVE s(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM s WHERE i < 1000 + $size - 1)
                 INSERT INTO RUNS (RUNID, NAME, $columns)
                 SELECT s.i, 'Run number ' || s.i, $(echo "$columns" | sed 's/\([A-Z0-9_]\+\)/r.\1/g') FROM s, RUNS r WHERE r.RUNID = 1;"
  total=$(sqlite3 "$db" "SELECT count(*) FROM RUNS")
  : > "$work/open" ; : > "$work/cpu" ; : > "$work/mem"
  for ((r = 0; r < rounds; ++r)); do
    /usr/bin/time -f '%U %S %M' -o "$work/time" "$bench" 1 "$db" > "$work/out" 2>/dev/null
    grep 'main window opened' "$work/out" | sed 's/.*median \([0-9.]*\) ms/\1/' >> "$work/open"
    awk '{ print $1 + $2 }' "$work/time" >> "$work/cpu"
    awk '{ print $3 / 1024 }' "$work/time" >> "$work/mem"
  done
  printf '%-10s %-28s %-26s %s\n' "$total" "$(median_of < "$work/open")" "$(median_of < "$work/cpu")" "$(median_of < "$work/mem")"
  # F9 last: it stores results in the project
  "$overhead" "$rounds" "$db" "$f9_runs" > "$work/f9" 2>&1 || { cat "$work/f9"; exit 1; }
  f9_median=$(sed -n 's/^ratio (target at most 1.05): *\([0-9.]*\),.*/\1/p' "$work/f9")
  f9_rounds=$(sed -n 's/^median of the rounds. own ratios: *\([0-9.]*\).*/\1/p' "$work/f9")
  printf '%-10s F9 on %s runs beside the kernel alone: ratio of the medians %s, median of the rounds'"'"' ratios %s\n' \
    "" "$f9_runs" "$f9_median" "$f9_rounds"
done

#!/usr/bin/env bash
# Benchmark of the string grid against Qt's QTableView over a table model behind a
# QSortFilterProxyModel set up for speed (numbers kept as doubles and compared in lessThan straight
# from the model, filters tested in filterAcceptsRow and applied with invalidate(), the view given
# the model once filled), in three set-ups (filters on the sorted proxy, on a never sorted one, and
# on that one with the view let go while it filters), and against a plain table model without a proxy
# (each column one block of bytes with offsets, the numbers as doubles, sorts and filters on a vector
# of row indexes, a model reset after each step); each operation is set against the fastest set-up
# that shows the same rows, and against the plain model, which must show the grid's rows after
# every operation: fill, sorts, filters, jump to the end, paint and scroll. The sides take turns. Then
# the same table as a CSV file is opened in grid_demo and in a plain Qt program (every column a block
# of bytes), set against each other (processor time, time and peak memory) and against the grid's
# fill. Medians of the repetitions of each side, with the spread of the grid's and the plain model's
# and the processor time of each of their operations (the figure to go by on a busy machine).
# It runs on several shapes of the table: the present one ("table"), column 1 half empty
# ("half-empty"), column 2 long texts ("long-text"), column 1 of mixed kinds ("mixed"; the proxy
# set-ups only on the present table), and the present table only opened, on 10,000,000 rows
# ("open": $STRINGGRID_BENCH_OPEN_ROWS rows, $STRINGGRID_BENCH_OPEN_REPS repetitions, default 1).
#   scripts/bench-stringgrid.sh [rows] [repetitions] [shape...]
#       (default 1000000 rows, 3 repetitions, every shape)
# Builds the benchmark and the demo as an optimised build in $STRINGGRID_BENCH_BUILD (default
# build-bench/ of the checkout, shared with the other benchmarks), then runs it; with BENCH_CPUS
# (e.g. "6") every side runs on those cores only. The program prints a ratio only for operations
# where a Qt set-up's results (rows kept, their order, first and last rows, the row shown; for the
# filters the set of rows kept) are the grid's, checks the rows the demo and the plain Qt program
# show, and exits non-zero when any of them differ or the plain model's differ from the grid's.
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
reps=${2:-3}
shift $(( $# < 2 ? $# : 2 ))
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(table half-empty long-text mixed open)
build=${STRINGGRID_BENCH_BUILD:-$PWD/build-bench}

command -v cmake >/dev/null 2>&1 && command -v ninja >/dev/null 2>&1 || scripts/install-deps.sh
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target grid_stringgrid_bench -j 2 >/dev/null
bench=$(find "$build" -name grid_stringgrid_bench -type f -perm -u+x | head -n 1)

export QT_QPA_PLATFORM=offscreen
run=("$bench")
[ -z "${BENCH_CPUS:-}" ] || run=(taskset -c "$BENCH_CPUS" "$bench")
status=0
for shape in "${shapes[@]}"; do
  if [ "$shape" = open ]; then
    "${run[@]}" "${STRINGGRID_BENCH_OPEN_ROWS:-10000000}" "${STRINGGRID_BENCH_OPEN_REPS:-1}" open 2>/dev/null || status=1
  else
    "${run[@]}" "$rows" "$reps" "$shape" 2>/dev/null || status=1
  fi
  echo
done
exit $status

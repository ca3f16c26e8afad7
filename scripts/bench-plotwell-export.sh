#!/usr/bin/env bash
# Benchmark of plotwell's picture export (batch export -@) beside gnuplot's png, pngcairo and emf
# terminals: the sweep of scripts/bench-plotwell.sh (points, series, lines, markers, bars, labels,
# linear and log axes; axis numbers, title, legend and texts beyond ASCII on every graph) to PNG and
# EMF only, with its checks of the drawn work and its table.
#   scripts/bench-plotwell-export.sh [build folder] [repeats] [--full] [cell pattern]
#     build folder: a release build of its own (default as bench-plotwell.sh's); repeats: the rounds (3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] && [[ $1 != -* ]] && ! [[ $1 =~ ^[0-9]+$ ]] && { export BUILD_DIR=$(cd "$1" 2>/dev/null && pwd || echo "$1"); shift; }
[ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]] && { export RUNS=$1; shift; }
FORMATS="PNG EMF" exec "$here/bench-plotwell.sh" "$@"

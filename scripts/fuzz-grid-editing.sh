#!/usr/bin/env bash
# Walks the grid's cell editing at random for a while with fresh seeds: every editor kind, real
# key and mouse events on a shown grid, the invariants checked after every step (the test
# RandomEditingKeepsEveryValue of grid_dropdown_editors_tests), then the walk with a model of the
# table by record that also sorts, filters, moves rows and undoes (ModelWalkFixture); each has
# half the time. CI runs both with one fixed seed.
#   scripts/fuzz-grid-editing.sh [-j WALKERS] [MINUTES]   (default: 1 walker, 20 minutes)
# Each walker starts from a fresh seed and takes the next seeds in turn until the time is up.
# A walk that breaks an invariant keeps its log, with the seed and the steps that led there, in
# build/fuzz-grid-editing/, and prints the replay of each seed that broke one: a walker runs its
# seeds one after another in one grid, so a seed may break an invariant only after those before
# it, and the replay walks them in order (QUELM_GRID_EDIT_SEED=<the walker's first seed>
# QUELM_GRID_EDIT_LAST_SEED=<seed>, with the test's filter); the first seed is replayed alone.
set -euo pipefail
cd "$(dirname "$0")/.."

walkers=1
if [ "${1:-}" = "-j" ]; then
  walkers=$2
  shift 2
fi
minutes=${1:-20}
case "$walkers$minutes" in *[!0-9]*) echo "usage: $0 [-j WALKERS] [MINUTES]" >&2; exit 2 ;; esac

scripts/install-deps.sh
scripts/configure-build.py build -G Ninja
cmake --build build -j "$(nproc)" --target grid_dropdown_editors_tests
out=build/fuzz-grid-editing
mkdir -p "$out"
binary=build/components/grid/dropdowneditors/grid_dropdown_editors_tests

seconds=$((minutes * 60))
pids=()
for ((w = 0; w < walkers; ++w)); do
  seed=$(( $(od -An -N4 -tu4 /dev/urandom) % 2000000000 ))
  (
    half=$(( (seconds + 1) / 2 ))
    if QT_QPA_PLATFORM=offscreen QUELM_GRID_EDIT_SEED=$seed QUELM_GRID_EDIT_SECONDS=$half \
       "$binary" --gtest_filter='RandomEditFixture.*' >"$out/walk-$seed.log" 2>&1 &&
       QT_QPA_PLATFORM=offscreen QUELM_GRID_EDIT_SEED=$seed QUELM_GRID_EDIT_SECONDS=$half \
       "$binary" --gtest_filter='ModelWalkFixture.*' >>"$out/walk-$seed.log" 2>&1; then
      grep -a 'grid editing walk' "$out/walk-$seed.log" || true
      rm -f "$out/walk-$seed.log"
    else
      echo "walker from seed $seed broke an invariant: $out/walk-$seed.log"
      grep -a 'grid editing walk' "$out/walk-$seed.log" || true
      echo "seeds that broke one: $(grep -a -o '^seed [0-9]*' "$out/walk-$seed.log" | cut -d' ' -f2 | tr '\n' ' ')"
      # the fixture whose walk broke it: the model walk runs only after the first walk passed
      filter='RandomEditFixture.*'
      grep -aq 'FAILED.*ModelWalkFixture' "$out/walk-$seed.log" && filter='ModelWalkFixture.*'
      for broken in $(grep -a -o '^seed [0-9]*' "$out/walk-$seed.log" | cut -d' ' -f2); do
        last=""
        [ "$broken" != "$seed" ] && last="QUELM_GRID_EDIT_LAST_SEED=$broken "
        echo "replay: QT_QPA_PLATFORM=offscreen QUELM_GRID_EDIT_SEED=$seed $last$binary --gtest_filter='$filter'"
      done
      grep -a -m1 -A3 'Failure' "$out/walk-$seed.log" || true
      exit 1
    fi
  ) &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
exit $status

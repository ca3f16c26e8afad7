#!/usr/bin/env bash
# Builds everything and runs every test; fails on any warning of the build (GCC's or clang's).
#   scripts/test.sh             normal build (build/), all tests
#   scripts/test.sh --sanitize  clang build with ASan/UBSan at -O1 and the fuzz targets (build-asan/);
#                               each fuzz target starts from its seeds and tries a fixed number of
#                               mutations from a fixed random seed (scripts/fuzz.sh fuzzes for longer)
# After the mode, --build-only builds (and checks for warnings) without running the tests, and
# --test-only runs the tests of a build made before (.ci/run builds the sanitizer build while the
# normal build's tests run).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=normal
if [ "${1:-}" = "--sanitize" ]; then mode=sanitize; shift; fi
steps=all
case "${1:-}" in
  --build-only) steps=build ;;
  --test-only) steps=test ;;
  "") ;;
  *) echo "usage: $0 [--sanitize] [--build-only | --test-only]" >&2; exit 2 ;;
esac

jobs=$(nproc)
if [ "$mode" = sanitize ]; then
  source scripts/sanitizer-build.sh
  dir=$sanitizer_dir
else
  dir=build
fi
if [ "$steps" != test ]; then
  scripts/install-deps.sh
  if [ "$mode" = sanitize ]; then
    configure_sanitizer_build
  else
    scripts/configure-build.py "$dir" -G Ninja
  fi
  # A build with a warning fails (after the whole build, so that all of them are listed). The
  # compiler cache replays a cached unit's warnings, so a fresh build folder lists every one; an
  # incremental build those of the units it compiles.
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  cmake --build "$dir" -j "$jobs" 2>&1 | tee "$log"
  if grep -q 'warning:' "$log"; then
    echo "The build gave warnings; fix them (the build is to give none):" >&2
    grep 'warning:' "$log" | sort -u >&2
    exit 1
  fi
fi
if [ "$steps" = build ]; then
  exit 0
fi
cd "$dir"
# The sanitizer build runs every test but the journeys it does not make (those labelled "journey";
# cmake/Quelm.cmake says which it keeps and why).
select=()
if [ "$mode" = sanitize ]; then select=(-LE '^journey$'); fi
# Two tests more than cores: the journeys spend most of their time waiting for the programs they
# drive (a tenth of it on a core), and two of them beside a core's worth of other tests keep the
# cores busy (on two cores the run ends minutes sooner).
status=0
ctest --output-on-failure -j "$((jobs + 2))" "${select[@]}" || status=$?
if [ "$status" -ne 0 ]; then
  # the failed checks and sanitizer reports again, last, where a log shown by its ends shows them
  python3 ../scripts/failure-digest.py . || true
fi
exit "$status"

#!/usr/bin/env bash
# The file part of quelmgui's project delete beside find -delete: the run files of 25,000 runs
# (100,000 files, four a run) and, for every hundredth run, a person's "<RunID>.csv" that must stay,
# made anew in one folder of the same disk before each side of each round. quelmgui's side
# (run_files_bench delete) lists the work folder once and removes every run file with the progress
# heard as the project window hears it; find removes the same files
# (find <folder> -maxdepth 1 -type f -name '[1-9]*' ! -name '*.csv' -delete). Both are checked to
# leave exactly the person's files. Printed: the processor time (user + system) and the wall time
# of each side, median (minimum-maximum) of the rounds, and the ratio of the processor-time medians;
# bound 2.
#   scripts/bench-quelmgui-run-files.sh [rounds] [runs] [files per run]   (default 5 25000 4)
# Builds run_files_bench as a release build (build folder $QUELM_BENCH_BUILD, default build-bench/ of
# the checkout, shared with the other benchmarks); the folder of files is made under $TMPDIR (or
# /tmp), or $QUELM_BENCH_WORK when set, so that a disk of one's choice is measured.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "-h" ]; then sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0; fi
rounds=${1:-5}
runs=${2:-25000}
per_run=${3:-4}
build=${QUELM_BENCH_BUILD:-$PWD/build-bench}

command -v cmake >/dev/null 2>&1 && command -v ninja >/dev/null 2>&1 || scripts/install-deps.sh
if ! dpkg-query -W -f='${Status}' time 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends time >/dev/null
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target run_files_bench -j 3 >/dev/null
bench=$(find "$build" -type f -name run_files_bench -perm -u+x | head -n 1)

if [ -n "${QUELM_BENCH_WORK:-}" ]; then
  mkdir -p "$QUELM_BENCH_WORK"
  work=$(mktemp -d "$QUELM_BENCH_WORK/run-files.XXXXXX")
else
  work=$(mktemp -d)
fi
trap 'rm -rf "$work"' EXIT
folder=$work/Projects
persons=$(( (runs + 999) / 100 - 9 ))  # the runs 1000.. whose number is a multiple of 100

median_of() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f (%.3f-%.3f)", m, v[1], v[NR] }'; }
left_only_persons() {
  local left csv
  left=$(find "$folder" -maxdepth 1 -type f | wc -l)
  csv=$(find "$folder" -maxdepth 1 -type f -name '*.csv' | wc -l)
  [ "$left" -eq "$csv" ] && [ "$csv" -eq "$persons" ] ||
    { echo "$1 left $left files, $csv of them a person's (expected $persons)" >&2; exit 1; }
}

: > "$work/find-cpu"; : > "$work/find-wall"; : > "$work/mine-cpu"; : > "$work/mine-wall"
for ((r = 0; r < rounds; ++r)); do
  rm -rf "$folder"
  "$bench" make "$folder" "$runs" "$per_run"
  /usr/bin/time -f '%U %S %e' -o "$work/time" find "$folder" -maxdepth 1 -type f -name '[1-9]*' ! -name '*.csv' -delete
  awk '{ print $1 + $2 }' "$work/time" >> "$work/find-cpu"
  awk '{ print $3 }' "$work/time" >> "$work/find-wall"
  left_only_persons find

  rm -rf "$folder"
  "$bench" make "$folder" "$runs" "$per_run"
  /usr/bin/time -f '%U %S %e' -o "$work/time" "$bench" delete "$folder" "$runs" > "$work/out" ||
    { cat "$work/out"; echo "quelmgui's delete left run files" >&2; exit 1; }
  awk '{ print $1 + $2 }' "$work/time" >> "$work/mine-cpu"
  awk '{ print $3 }' "$work/time" >> "$work/mine-wall"
  left_only_persons quelmgui
done

files=$((runs * per_run))
printf '%s files of %s runs (and %s of a person kept), %s rounds\n' "$files" "$runs" "$persons" "$rounds"
printf '%-12s %-28s %s\n' "" "processor time, s" "wall time, s"
printf '%-12s %-28s %s\n' "find -delete" "$(median_of < "$work/find-cpu")" "$(median_of < "$work/find-wall")"
printf '%-12s %-28s %s\n' "quelmgui" "$(median_of < "$work/mine-cpu")" "$(median_of < "$work/mine-wall")"
mine=$(median_of < "$work/mine-cpu" | cut -d' ' -f1)
theirs=$(median_of < "$work/find-cpu" | cut -d' ' -f1)
awk -v m="$mine" -v t="$theirs" 'BEGIN { r = t > 0 ? m / t : 0; printf "ratio of the processor-time medians %.2f (bound 2)%s\n", r, (r > 2 ? "  PAST ITS BOUND" : ""); exit (r > 2) }'

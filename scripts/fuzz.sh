#!/usr/bin/env bash
# Fuzzes every fuzz target (or the ones named) with fresh randomness, on JOBS cores (default: all
# the machine's), for about MINUTES in all.
#   scripts/fuzz.sh [-j JOBS] [MINUTES, default 10] [target name...]
# Builds the sanitizer build (build-asan/, configured as scripts/test.sh --sanitize does) first.
# Each target keeps going after a finding; what it finds stays in build-asan/fuzz/<target>/:
#   corpus/    inputs that reached new code (kept between runs, the next run starts from them)
#   large/     the same for inputs over 64 KB, with the generated inputs of many records
#   crash-*, leak-*, timeout-*, oom-*   the inputs of each finding
#   slow-under-load/   timeouts and slow units that, run again alone, took less than 10 s of
#              processor time
#   log        the fuzzer's output, with the sanitizer's report of each finding
# The script ends with a list of the targets that found something, and fails if any did.
# An input that shows a fault belongs in the target's fuzz/<target>_seeds/ once the fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: scripts/fuzz.sh [-j JOBS] [MINUTES] [target...]" >&2; exit 2; }
jobs=$(nproc)
case "${1:-}" in
  -j) jobs=${2:-}; shift 2 || usage ;;
  -j*) jobs=${1#-j}; shift ;;
esac
case "$jobs" in '' | 0 | *[!0-9]*) usage ;; esac
minutes=${1:-10}
shift || true
case "$minutes" in '' | *[!0-9]*) usage ;; esac
scripts/install-deps.sh
source scripts/sanitizer-build.sh
dir=$sanitizer_dir
configure_sanitizer_build

mapfile -t all < <(cd "$dir" && ctest -N -L fuzz | sed -n 's/^ *Test *#[0-9]*: //p')
targets=()
for t in "${all[@]}"; do
  if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx "$t"; then targets+=("$t"); fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz target of that name; the targets are: ${all[*]}" >&2
  exit 2
fi
# only the fuzz targets are built (the tests of the sanitizer build are not needed here)
cmake --build "$dir" -j "$jobs" --target "${targets[@]}"

# Every core given fuzzes: with fewer targets than cores each target runs several workers; with
# more, the targets take turns, each for its share of the time.
cores=$jobs
count=${#targets[@]}
workers=$((cores / count > 0 ? cores / count : 1))
seconds=$((minutes * 60))
if [ "$count" -gt "$cores" ]; then seconds=$((minutes * 60 * cores / count)); fi
if [ "$seconds" -lt 10 ]; then seconds=10; fi
echo "fuzzing ${count} targets, ${seconds} s each with ${workers} worker(s), ${cores} at a time"

export QT_QPA_PLATFORM=offscreen LC_NUMERIC=C QT_QPA_FONTDIR=/usr/share/fonts/truetype/dejavu
# a smaller quarantine for freed memory than the sanitizer's 256 MB: a worker runs for many minutes,
# and above half of its 1 GB the fuzzer hands all free memory back to the system every second
# (thousands of page releases, each stopping every core), which took a fifth of its time
export ASAN_OPTIONS=$ASAN_OPTIONS:quarantine_size_mb=64
out=$PWD/$dir/fuzz
# inputs larger than this are fuzzed apart, in the first part of the time (see fuzz_one)
large_bytes=65536
# One worker: the fuzzer runs in its own process until the end time, and starts again after a
# finding (it stops at each) with the corpus it has grown, at most 30 times.
# work EXE END MAX_LEN FOLDER CORPUS...   (findings go to FOLDER, the fuzzer's output to FOLDER/log)
work() {
  local exe=$1 end=$2 max_len=$3 artifacts=$4 left starts=0 status
  shift 4
  while left=$((end - $(date +%s))) && [ "$left" -ge 5 ] && [ "$starts" -lt 30 ]; do
    starts=$((starts + 1))
    # a run that hangs (the sanitizer's report of a timeout met a library being unloaded and
    # waited on itself for ever) is stopped five minutes after its time; in the foreground, so
    # that the fuzzer stays in the script's process group and stops with it
    timeout --foreground -k 30 $((left + 300)) "$exe" -timeout=60 -report_slow_units=10 -rss_limit_mb=1024 -malloc_limit_mb=1024 \
      -max_len="$max_len" -max_total_time="$left" -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$@" >>"$artifacts/log" 2>&1 || {
      status=$?
      if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then echo "HUNG: stopped by fuzz.sh" >>"$artifacts/log"; fi
    }
  done
}
fuzz_one() {
  local t=$1 exe seeds artifacts start large_end w
  exe=$(find "$dir" -type f -perm -u+x -name "$t" | head -n 1)
  # absolute: a target may change its current folder (plotwell's work in a folder of its own)
  seeds=$(find "$PWD" -path "$PWD/build*" -prune -o -type d -name "${t}_seeds" -print | head -n 1)
  artifacts=$out/$t
  mkdir -p "$artifacts/corpus" "$artifacts/large"
  : >"$artifacts/log"
  # inputs of many records, standing for the large files people bring (the checked-in seeds are small)
  scripts/fuzz-large-seeds.py "$t" "$artifacts/large"
  # and the structured inputs of the target's own folder (fuzz/large-seeds.py beside its seeds, the
  # same interface: nesting, many records, numbers at the ends of the range)
  if [ -n "$seeds" ] && [ -x "$(dirname "$seeds")/large-seeds.py" ]; then
    "$(dirname "$seeds")/large-seeds.py" "$t" "$artifacts/large"
  fi
  find "$artifacts/corpus" -type f -size +"$large_bytes"c -exec mv -t "$artifacts/large" {} +
  echo "== $t"
  # An input is held to what a person holds the programs to: one that takes longer than 10 s
  # or more than 1 GB of memory, in all or in one allocation (oom-*), is a finding. The fuzzer's
  # clock is the wall clock, which a loaded machine stretches, and it stops at each timeout: it
  # stops at 60 s (timeout-*) and keeps each input that took over 10 s (slow-unit-*), and
  # fuzz-confirm.sh holds both to 10 s of processor time after the run.
  # Large inputs (up to 1 MB, a metafile or data file of many records) take a second or more each:
  # mixed with the small ones they would take nearly all the time (a fuzzer runs its whole corpus
  # as it starts, and picks a large input about as often as a small one). So the large ones are
  # fuzzed apart in the first third of the time, growing up to 1 MB, and the small ones in the
  # rest, up to 64 KB; each part keeps what reaches new code in its own folder.
  start=$(date +%s)
  if [ -n "$(ls -A "$artifacts/large")" ]; then
    large_end=$((start + seconds / 3))
    for ((w = 0; w < workers; w++)); do
      work "$exe" "$large_end" 1048576 "$artifacts" "$artifacts/large" &
    done
    wait
  fi
  for ((w = 0; w < workers; w++)); do
    work "$exe" $((start + seconds)) "$large_bytes" "$artifacts" "$artifacts/corpus" ${seeds:+"$seeds"} &
  done
  wait
}
export -f work fuzz_one
export dir out workers seconds large_bytes
printf '%s\n' "${targets[@]}" | xargs -P "$cores" -I{} bash -c 'fuzz_one {}'
# each timeout runs again by itself, held to 10 s of processor time: one that ends within it took
# longer only on the loaded machine and goes to slow-under-load/ (scripts/fuzz-confirm.sh)
scripts/fuzz-confirm.sh -j "$cores" "${targets[@]}"

# what each target did: the inputs it ran, the largest input it kept (its corpus holds the
# inputs that reached new code, the large generated ones among them) and its findings
printf '%-32s %10s %14s %s\n' target runs largest findings
for t in "${targets[@]}"; do
  slow=$(find "$out/$t/slow-under-load" -name '*.seconds' 2>/dev/null | wc -l || true)
  # the runs of every start of every worker
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t/log" | awk '{ n += $1 } END { print n + 0 }')
  # (the inputs the fuzzer kept: the generated large-* inputs it started from are left out)
  largest=$(find "$out/$t/corpus" "$out/$t/large" -type f ! -name 'large-*' -printf '%s\n' 2>/dev/null | sort -n | tail -n 1 || true)
  findings=$(find "$out/$t" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) -printf '%f ' |
    sed 's/-[0-9a-f]\{40\}//g')
  if grep -q '^HUNG:' "$out/$t/log"; then findings="${findings}hung"; fi
  if [ "$slow" -gt 0 ]; then findings="${findings}(${slow} slow under load only)"; fi
  printf '%-32s %10s %14s %s\n' "$t" "${runs:-0}" "${largest:-0}" "${findings:-none}"
done

found=0
for t in "${targets[@]}"; do
  n=$(find "$out/$t" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  if [ "$n" -gt 0 ]; then
    echo "$t: $n finding(s) in $out/$t (see its log)"
    found=1
  fi
  if grep -q '^HUNG:' "$out/$t/log"; then
    echo "$t: a job hung and was stopped (see its log)"
    found=1
  fi
  # a target that ran no input has not been fuzzed at all
  if ! grep -q '^stat::number_of_executed_units: *[1-9]' "$out/$t/log"; then
    echo "$t: ran no input: not fuzzed (see its log)"
    found=1
  fi
done
if [ "$found" -eq 0 ]; then echo "no findings"; fi
exit "$found"

#!/usr/bin/env bash
# Runs each timeout and slow unit found by scripts/fuzz.sh once more by itself, counting processor time:
#   scripts/fuzz-confirm.sh [-j JOBS] [target...]      (default: every target with a fuzz folder)
# The fuzzers run niced beside other work, and their limits are on the wall clock: on a loaded
# machine an input that needs two seconds of processor time may take more than ten. Each
# timeout-* input of build-asan/fuzz/<target>/ (over 60 s) and each slow-unit-* input (over 10 s,
# but it ended) runs alone, held to 10 s of processor time and 1 GB of memory. One that ends within
# them is moved to the target's slow-under-load/ folder, with the processor seconds it took in its
# name's .seconds file; it is no finding. One that runs out of processor time (or fails otherwise)
# is a confirmed finding: a timeout-* input (a slow unit is renamed so).
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: scripts/fuzz-confirm.sh [-j JOBS] [target...]" >&2; exit 2; }
jobs=$(nproc)
case "${1:-}" in
  -j) jobs=${2:-}; shift 2 || usage ;;
  -j*) jobs=${1#-j}; shift ;;
esac
case "$jobs" in '' | 0 | *[!0-9]*) usage ;; esac
source scripts/sanitizer-build.sh
dir=$sanitizer_dir
out=$PWD/$dir/fuzz
if [ $# -eq 0 ]; then
  set -- $(find "$out" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
fi
export QT_QPA_PLATFORM=offscreen LC_NUMERIC=C QT_QPA_FONTDIR=/usr/share/fonts/truetype/dejavu

confirm_one() {
  local t=$1 exe f status seconds
  exe=$(find "$dir" -type f -perm -u+x -name "$t" | head -n 1)
  [ -n "$exe" ] || return 0
  for f in "$out/$t"/timeout-* "$out/$t"/slow-unit-*; do
    [ -e "$f" ] || continue
    # processor time of the run (user and system) as bash's time keyword reports it; the wall
    # clock is held too, generously, in case the run waits on something
    status=0
    { TIMEFORMAT='%U %S'; time prlimit --cpu=10:11 timeout -k 10 300 "$exe" -rss_limit_mb=1024 \
      -malloc_limit_mb=1024 "$f" >/dev/null 2>&1; } 2>"$f.time" || status=$?
    seconds=$(tail -n 1 "$f.time" | awk '{ printf "%.1f", $1 + $2 }')
    rm -f "$f.time"
    if [ "$status" -eq 0 ]; then
      mkdir -p "$out/$t/slow-under-load"
      mv "$f" "$out/$t/slow-under-load/"
      echo "$seconds" >"$out/$t/slow-under-load/$(basename "$f").seconds"
      echo "$t: $(basename "$f") takes ${seconds} s of processor time alone: slow under load only"
    else
      # a slow unit (one that ended, after more than 10 s of the wall clock) that takes more than
      # 10 s of processor time alone is a timeout
      case "$(basename "$f")" in
        slow-unit-*) mv "$f" "$out/$t/timeout-$(basename "$f" | sed 's/^slow-unit-//')"; f=$out/$t/timeout-${f##*/slow-unit-} ;;
      esac
      echo "$t: $(basename "$f") confirmed (${seconds} s of processor time or more)"
    fi
  done
}
export -f confirm_one
export dir out
printf '%s\n' "$@" | xargs -P "$jobs" -I{} bash -c 'confirm_one {}'

#!/usr/bin/env bash
# Opening and drawing an enhanced metafile of 100,000 records at 1000 x 700 pixels: drawport's
# engine beside another renderer from the distribution (EMF → SVG → PNG), on the same file.
# Usage: scripts/bench-drawport.sh [build dir]   (default: a folder outside the source tree, one per tree)
# Each side runs on one core ($RUNS rounds in turn, 5), its elapsed and processor time printed.
# Installs the comparison renderer (emf2svg, librsvg2-bin) when missing and builds the benchmark.
# Both pictures are compared at the end: the share of inked pixels the other did not draw.
# Then the pictures of many large things (drawport_bench heavy: 333,333 far-reaching curves, 60,000
# fonts each used once, a text of 1,000,000 characters, a clip of 200,000 rectangles), each drawn
# $HEAVY_RUNS times (5) on one core within 1 GB of address space: the median and the range of the
# engine's times and its median processor time, the other renderer's time beside it (stopped after $PEER_LIMIT seconds, 60) and
# the share of inked pixels only one of them drew. Each picture is also opened $HEAVY_RUNS times in drawport's
# window (on the offscreen platform, within the same 1 GB), which shows it at the window's size and
# saves what it shows: the processor time of the whole program (start, open, paint, save, exit; the
# median and range) and its peak memory; "failed" where it did not end well or saved nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# the default folder is one per source tree: a folder configured from another worktree is refused by cmake
build=${1:-${TMPDIR:-/tmp}/quelm-bench-drawport-$(printf '%s' "$here" | md5sum | cut -c1-8)}

need=()
for p in emf2svg librsvg2-bin; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target drawport_bench drawport -j "$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
"$build/bin/drawport_bench" make "$work/many.emf" 100000
ms() { date +%s%N | awk '{ printf "%d", $1 / 1000000 }'; }
core=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')
# processor ms (user + system) of the command timed last
cpu_ms() { awk '{ printf "%d", ($1 + $2) * 1000 }' "$work/cpu"; }
for ((run = 1; run <= ${RUNS:-5}; run++)); do
  t0=$(ms)
  /usr/bin/time -f "%U %S" -o "$work/cpu" taskset -c "$core" \
    "$build/bin/drawport_bench" draw "$work/many.emf" "$work/ours.png" 1000 700 >/dev/null
  t1=$(ms); ours_cpu=$(cpu_ms)
  /usr/bin/time -f "%U %S" -o "$work/cpu" taskset -c "$core" emf2svg-conv -i "$work/many.emf" -o "$work/many.svg" >/dev/null 2>&1
  theirs_cpu=$(cpu_ms)
  /usr/bin/time -f "%U %S" -o "$work/cpu" taskset -c "$core" rsvg-convert -w 1000 -h 700 -o "$work/theirs.png" "$work/many.svg"
  t2=$(ms); theirs_cpu=$((theirs_cpu + $(cpu_ms)))
  echo "run $run: drawport engine $((t1 - t0)) ms ($ours_cpu ms processor, process total), emf2svg-conv + rsvg-convert $((t2 - t1)) ms ($theirs_cpu ms processor)"
done
echo "inked pixels drawn by only one of the two: $("$build/bin/drawport_bench" compare "$work/ours.png" "$work/theirs.png")"
echo "drawport engine, open and play only: $("$build/bin/drawport_bench" draw "$work/many.emf" "$work/ours.png" 1000 700) ms"

runs=${HEAVY_RUNS:-5}
limit=${PEER_LIMIT:-60}
echo
echo "pictures of many large things, 1000 x 700 pixels, core $core, $runs runs, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-7s %7s %9s %15s %7s %7s %11s %15s %9s %10s %s\n' picture "file MB" "ours ms" "(min..max)" "cpu ms" "peak MB" \
  "window cpu" "(min..max)" "window MB" "other ms" "ink apart"
# median_range <values...>: "median (min..max)" of whole numbers, or "failed" where one of them is
median_range() {
  case " $* " in *" failed "*) echo failed; return ;; esac
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
    printf "%d (%d..%d)", (NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)), v[1], v[NR] }'
}
for kind in curves fonts text clip; do
  "$build/bin/drawport_bench" heavy "$kind" "$work/$kind.emf" >/dev/null
  times=()
  cpus=()
  for ((run = 1; run <= runs; run++)); do
    # open and play, within 1 GB of address space; the process's peak resident set and processor
    # time (which the other work of a busy machine does not stretch) beside it
    t=$( (ulimit -v 1048576; /usr/bin/time -f "%M %U %S" -o "$work/peak" taskset -c "$core" \
      "$build/bin/drawport_bench" draw "$work/$kind.emf" "$work/$kind-ours.png" 1000 700) ) || t=failed
    times+=("$t")
    cpus+=("$(awk '{ printf "%d", ($2 + $3) * 1000 }' "$work/peak")")
  done
  cpu=$(printf '%s\n' "${cpus[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  # drawport's window: shown, the picture opened and painted, what it shows saved, the program ended
  wcpus=()
  wpeak=0
  for ((run = 1; run <= runs; run++)); do
    rm -f "$work/$kind-window.png"
    if (ulimit -v 1048576; DRAWPORT_GRAB="$work/$kind-window.png" /usr/bin/time -f "%M %U %S" -o "$work/wpeak" \
      taskset -c "$core" "$build/bin/drawport" "$work/$kind.emf" >/dev/null 2>&1) && [ -s "$work/$kind-window.png" ]; then
      wcpus+=("$(awk '{ printf "%d", ($2 + $3) * 1000 }' "$work/wpeak")")
      wpeak=$(awk -v p="$wpeak" '{ printf "%d", ($1 / 1024 > p ? $1 / 1024 : p) }' "$work/wpeak")
    else
      wcpus+=(failed)
    fi
  done
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  median=$(echo "$sorted" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)) }')
  range="($(echo "$sorted" | head -1)..$(echo "$sorted" | tail -1))"
  peak=$(awk '{ printf "%.0f", $1 / 1024 }' "$work/peak")
  t0=$(ms)
  if timeout "$limit" taskset -c "$core" emf2svg-conv -i "$work/$kind.emf" -o "$work/$kind.svg" >/dev/null 2>&1 &&
    timeout "$limit" taskset -c "$core" rsvg-convert -w 1000 -h 700 -o "$work/$kind-theirs.png" "$work/$kind.svg" 2>/dev/null; then
    other=$(($(ms) - t0))
    apart=$("$build/bin/drawport_bench" compare "$work/$kind-ours.png" "$work/$kind-theirs.png" || echo "-")
  else
    other="> ${limit}000"
    apart="-"
  fi
  wall_window=$(median_range "${wcpus[@]}")
  printf '%-7s %7s %9s %15s %7s %7s %11s %15s %9s %10s %s\n' "$kind" "$(du -m "$work/$kind.emf" | cut -f1)" "$median" "$range" \
    "$cpu" "$peak" "${wall_window%% *}" "$(echo "$wall_window" | sed 's/^[^ ]* *//')" "$wpeak" "$other" "$apart"
  rm -f "$work/$kind.svg"
done

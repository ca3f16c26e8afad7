#!/usr/bin/env bash
# Benchmark of drawport's engine opening and drawing enhanced metafiles at 1000 x 700 pixels beside
# another renderer from the distribution (emf2svg-conv, then rsvg-convert onto white: EMF -> SVG ->
# PNG; without a background its picture is transparent where nothing is drawn), as a
# sweep over the kinds of picture: text-heavy (short texts in a few fonts and colours), clip-heavy
# (a rectangle clipped anew each time), bitmap-heavy (small pictures stretched onto the page, 4,012
# of them by default), path-heavy (closed curved paths stroked and filled) and, in the full sweep,
# mixed (lines, rectangles, ellipses and texts in turn, 100,000 records: the other renderer fills
# their shapes black, so that cell prints "differ" and makes the script fail), each at a few sizes.
# Each cell runs both sides on one core ($BENCH_CPU, default the last core this script may use), in
# turn round after round ($RUNS rounds, 3): the median processor time (user +
# system, the figure to go by on a shared machine; the other side's is its two programs' together)
# and its ratio, the median wall times, and the peak memory (resident set; the other side's is the
# larger of its two programs) and its ratio. Both pictures are compared (the share of inked pixels
# drawn by only one of them, `drawport_bench compare`): a cell where more than $APART (0.10) of the
# ink is apart prints "differ" and makes the script fail. The table ends with the worst cell and the
# cells past the bound, at most 0.15x the other renderer's processor time and at most its memory
# (named; that does not fail the script). Beside the engine, each cell opens the picture in
# drawport's own window as a person does (on the offscreen platform: start, open, paint, what it
# shows saved, exit), $RUNS times: "prog cpu" is that whole program's median processor time and
# "prog r" its ratio to the other renderer's, the figure of what a user waits for (not bounded: it
# holds the toolkit's start, which the engine's figure leaves out).
#   scripts/bench-drawport.sh [--full] [build dir]
#     default: one size of each kind (a minute or two); --full: three sizes of each kind (ten times
#     fewer and ten times more records), then the pictures of many large things (below).
#     build dir: default a folder outside the source tree, one per tree
# The pictures of many large things (drawport_bench heavy: 333,333 far-reaching curves, 60,000
# fonts each used once, a text of 1,000,000 characters, a clip of 200,000 rectangles; with --full),
# each drawn $HEAVY_RUNS times (5) on one core within 1 GB of address space: the median and the
# range of the engine's times and its median processor time, the other renderer's time beside it
# (stopped after $PEER_LIMIT seconds, 60) and the share of inked pixels only one of them drew. Each
# picture is also opened $HEAVY_RUNS times in drawport's window (on the offscreen platform, within
# the same 1 GB), which shows it at the window's size and saves what it shows: the processor time of
# the whole program (start, open, paint, save, exit; the median and range) and its peak memory;
# "failed" where it did not end well or saved nothing.
# Installs the other renderer (emf2svg, librsvg2-bin) and time when missing and builds the benchmark.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
full=0
build=""
for arg in "$@"; do
  case $arg in
  --full) full=1 ;;
  -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  *) build=$arg ;;
  esac
done
# the default folder is one per source tree: a folder configured from another worktree is refused by cmake
build=${build:-${TMPDIR:-/tmp}/quelm-bench-drawport-$(printf '%s' "$here" | md5sum | cut -c1-8)}
runs=${RUNS:-3}
apart_limit=${APART:-0.10}

need=()
for p in emf2svg librsvg2-bin time; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
"$here/scripts/install-deps.sh"
[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target drawport_bench drawport -j 2 >/dev/null
bench=$build/bin/drawport_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work
core=${BENCH_CPU:-$(taskset -pc $$ | sed "s/.*: //" | tr "," "\n" | tail -1 | sed "s/.*-//")}

# timed <command...>: runs the command pinned to the core; "processor-ms peak-kB" of it, from the
# kernel's account of the ended process (to the microsecond: time(1) gives hundredths of a second,
# a step of 7 % of a cell of 0.14 s)
timed() {
  python3 - "$work/cpu" taskset -c "$core" "$@" >/dev/null 2>&1 <<'EOF' || return 1
import os, sys
pid = os.fork()
if pid == 0:
    os.execvp(sys.argv[2], sys.argv[2:])
_, status, use = os.wait4(pid, 0)
with open(sys.argv[1], "w") as out:
    out.write("%d %d\n" % (round((use.ru_utime + use.ru_stime) * 1000), use.ru_maxrss))
sys.exit(0 if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 else 1)
EOF
  cat "$work/cpu"
}
now_ms() { date +%s%N | awk '{ printf "%d", $1 / 1000000 }'; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# ---- the cells: kind and number of records -----------------------------------------------------
cells=("text 20000" "clip 20000" "bitmap 4012" "path 20000")
if [ "$full" = 1 ]; then
  cells=()
  for c in "text 20000" "clip 20000" "bitmap 4012" "path 20000" "mixed 100000"; do
    read -r kind n <<<"$c"
    for f in 0.1 1 10; do cells+=("$kind $(awk -v n="$n" -v f="$f" 'BEGIN { printf "%d", n * f }')"); done
  done
fi

echo "drawport's engine beside emf2svg-conv $(dpkg-query -W -f='${Version}' emf2svg) + rsvg-convert $(rsvg-convert --version | awk '{ print $NF }'), 1000 x 700 pixels,"
echo "median of $runs rounds in turn, both pinned to core $core ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')); load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-15s %8s %9s %9s %6s %8s %8s %6s %9s %9s %7s %9s %6s\n' cell "file MB" "ours cpu" "peer cpu" "cpu r" "ours MB" "peer MB" "mem r" \
  "ours ms" "peer ms" apart "prog cpu" "prog r"
failed=0
past=()
worst=0
worst_cell=""
for cell in "${cells[@]}"; do
  read -r kind n <<<"$cell"
  name="$kind-$n"
  file=$work/$name.emf
  if [ "$kind" = mixed ]; then "$bench" make "$file" "$n" >/dev/null 2>&1; else "$bench" sweep "$kind" "$n" "$file" >/dev/null; fi
  ours_cpu=() ours_wall=() peer_cpu=() peer_wall=()
  ours_peak=0 peer_peak=0 ok=1
  for ((run = 1; run <= runs; run++)); do
    t0=$(now_ms)
    if r=$(timed "$bench" draw "$file" "$work/ours.png" 1000 700); then
      read -r c m <<<"$r"; ours_cpu+=("$c"); ours_peak=$((m > ours_peak ? m : ours_peak))
    else ok=0; fi
    t1=$(now_ms)
    if r1=$(timed emf2svg-conv -i "$file" -o "$work/peer.svg") && r2=$(timed rsvg-convert -b white -w 1000 -h 700 -o "$work/peer.png" "$work/peer.svg"); then
      read -r c1 m1 <<<"$r1"; read -r c2 m2 <<<"$r2"
      peer_cpu+=($((c1 + c2)))
      peer_peak=$((m1 > peer_peak ? m1 : peer_peak)); peer_peak=$((m2 > peer_peak ? m2 : peer_peak))
    else ok=0; fi
    t2=$(now_ms)
    ours_wall+=($((t1 - t0))); peer_wall+=($((t2 - t1)))
  done
  prog_cpu=()
  for ((run = 1; run <= runs; run++)); do
    rm -f "$work/window.png"
    if r=$(DRAWPORT_GRAB="$work/window.png" timed "$build/bin/drawport" "$file") && [ -s "$work/window.png" ]; then
      read -r c m <<<"$r"; prog_cpu+=("$c")
    else ok=0; fi
  done
  apart=-
  if [ "$ok" = 1 ]; then apart=$("$bench" compare "$work/ours.png" "$work/peer.png" || echo -); fi
  oc=$(median "${ours_cpu[@]:-0}"); pc=$(median "${peer_cpu[@]:-0}")
  if [ "$ok" = 1 ] && [ "$apart" != - ] && awk -v a="$apart" -v l="$apart_limit" 'BEGIN { exit !(a <= l) }'; then
    cr=$(awk -v a="$oc" -v b="$pc" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
    mr=$(awk -v a="$ours_peak" -v b="$peer_peak" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    awk -v c="$cr" -v m="$mr" 'BEGIN { exit !(c > 0.15 || m > 1.0) }' && past+=("$name (processor ${cr}x, memory ${mr}x)")
    # the worst cell: the largest share of its bound
    share=$(awk -v c="$cr" -v m="$mr" 'BEGIN { c /= 0.15; print (c > m ? c : m) }')
    if awk -v s="$share" -v w="$worst" 'BEGIN { exit !(s > w) }'; then worst=$share; worst_cell="$name (processor ${cr}x, memory ${mr}x)"; fi
  else
    cr=differ mr=differ failed=1
  fi
  prc=$(median "${prog_cpu[@]:-0}")
  printf '%-15s %8s %9s %9s %6s %8s %8s %6s %9s %9s %7s %9s %6s\n' "$name" "$(du -m "$file" | cut -f1)" "$oc" "$pc" "$cr" \
    "$(awk -v k="$ours_peak" 'BEGIN { printf "%.1f", k / 1024 }')" "$(awk -v k="$peer_peak" 'BEGIN { printf "%.1f", k / 1024 }')" "$mr" \
    "$(median "${ours_wall[@]}")" "$(median "${peer_wall[@]}")" "$apart" "$prc" \
    "$(awk -v a="$prc" -v b="$pc" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')"
  rm -f "$file" "$work/peer.svg"
done
echo "(cpu: median processor ms, user + system; MB: peak resident set; ms: median wall ms; apart: share of ink drawn by one side only)"
echo "worst cell (the largest share of its bound): ${worst_cell:-none with equal pictures}"
if [ ${#past[@]} -eq 0 ]; then
  echo "bound (at most 0.15x the other renderer's processor time and at most its memory): holds on every cell"
else
  echo "bound (at most 0.15x the other renderer's processor time and at most its memory): DOES NOT hold on ${#past[@]} cells:"
  printf '  %s\n' "${past[@]}"
fi
[ "$full" = 1 ] || exit "$failed"

heavy_runs=${HEAVY_RUNS:-5}
limit=${PEER_LIMIT:-60}
echo
echo "pictures of many large things, 1000 x 700 pixels, core $core, $heavy_runs runs, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-7s %7s %9s %15s %7s %7s %11s %15s %9s %10s %s\n' picture "file MB" "ours ms" "(min..max)" "cpu ms" "peak MB" \
  "window cpu" "(min..max)" "window MB" "other ms" "ink apart"
# median_range <values...>: "median (min..max)" of whole numbers, or "failed" where one of them is
median_range() {
  case " $* " in *" failed "*) echo failed; return ;; esac
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
    printf "%d (%d..%d)", (NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)), v[1], v[NR] }'
}
for kind in curves fonts text clip; do
  "$bench" heavy "$kind" "$work/$kind.emf" >/dev/null
  times=()
  cpus=()
  for ((run = 1; run <= heavy_runs; run++)); do
    # open and play, within 1 GB of address space; the process's peak resident set and processor
    # time (which the other work of a busy machine does not stretch) beside it
    t=$( (ulimit -v 1048576; /usr/bin/time -f "%M %U %S" -o "$work/peak" taskset -c "$core" \
      "$bench" draw "$work/$kind.emf" "$work/$kind-ours.png" 1000 700) ) || t=failed
    times+=("$t")
    cpus+=("$(awk '{ printf "%d", ($2 + $3) * 1000 }' "$work/peak")")
  done
  cpu=$(median "${cpus[@]}")
  # drawport's window: shown, the picture opened and painted, what it shows saved, the program ended
  wcpus=()
  wpeak=0
  for ((run = 1; run <= heavy_runs; run++)); do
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
  med=$(echo "$sorted" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)) }')
  range="($(echo "$sorted" | head -1)..$(echo "$sorted" | tail -1))"
  peak=$(awk '{ printf "%.0f", $1 / 1024 }' "$work/peak")
  t0=$(now_ms)
  if timeout "$limit" taskset -c "$core" emf2svg-conv -i "$work/$kind.emf" -o "$work/$kind.svg" >/dev/null 2>&1 &&
    timeout "$limit" taskset -c "$core" rsvg-convert -b white -w 1000 -h 700 -o "$work/$kind-theirs.png" "$work/$kind.svg" 2>/dev/null; then
    other=$(($(now_ms) - t0))
    apart=$("$bench" compare "$work/$kind-ours.png" "$work/$kind-theirs.png" || echo "-")
  else
    other="> ${limit}000"
    apart="-"
  fi
  wall_window=$(median_range "${wcpus[@]}")
  printf '%-7s %7s %9s %15s %7s %7s %11s %15s %9s %10s %s\n' "$kind" "$(du -m "$work/$kind.emf" | cut -f1)" "$med" "$range" \
    "$cpu" "$peak" "${wall_window%% *}" "$(echo "$wall_window" | sed 's/^[^ ]* *//')" "$wpeak" "$other" "$apart"
  rm -f "$work/$kind.svg"
done
exit "$failed"

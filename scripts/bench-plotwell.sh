#!/usr/bin/env bash
# Benchmark of plotwell beside gnuplot drawing the same graphs, in one run, over three shapes of
# data: a small series (100,000 points of a noisy sine), a large one (a million points) and many
# series (20 series of 50,000 scattered points, each in its own band, as markers). The single
# series are drawn as a line, as markers (filled circles), as bars and as an area down to zero;
# every graph is written as a PNG picture, an enhanced metafile and a PostScript page, in colour
# on both sides. Every command runs pinned to one core and is timed from start to exit, the two
# sides in turn round after round: the median wall time with its minimum and maximum, and the
# median processor time (user + system) with its spread and its ratio; the peak memory (resident
# set) of each program is the largest of its runs, with its ratio, and the file sizes of the vector
# formats are shown beside. gnuplot's PNG time is the faster of its png and pngcairo terminals (a
# pngcairo run that outlasts png's best is stopped: it cannot be the faster). The bound, at most
# 1.0x gnuplot's processor time and peak memory on every row, is checked at the end (a row past it
# is named; that does not fail the script).
#
# Before a ratio is printed, both pictures are checked to show the same data: each is rasterised
# (metafiles by drawport's player, all of their records however long that takes, PostScript by
# Ghostscript) and the share of inked pixels inside the box of everything inked is compared; the
# graphs have the same axis ranges and no axis numbers or legend, so that box is the plot frame.
# Shares more than 15 % apart (35 % for lines, whose ink also depends on the pen: plotwell's is
# 1/36 inch wide on the picture, gnuplot's one pixel; on the small series, where the pen weighs
# more, 30 % and 60 % for lines) print "differ" instead of a ratio and make the script fail.
#
#   scripts/bench-plotwell.sh
#     BUILD_DIR=<folder>  release build folder (default: $TMPDIR/quelm-bench-plotwell, outside the
#                         source tree); SHAPES=<list> of small, large and series (all three);
#                         SMALL_POINTS=<n> (100000), POINTS=<n> points of the large shape (1000000),
#                         SERIES=<n> series (20) of SERIES_POINTS=<n> points (50000); RUNS=<n> rounds (5);
#                         BENCH_CPU=<n> the core to pin to (the last one the script may use); DATA_LINES=<n> and
#                         OLD_PLOTWELL=<program> for the settings of many DATA lines (below); DATA_LINES_ONLY=1
#                         times those alone
# Installs gnuplot-nox, ghostscript, imagemagick and time with apt-get when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-${TMPDIR:-/tmp}/quelm-bench-plotwell}
points=${POINTS:-1000000}
small_points=${SMALL_POINTS:-100000}
series=${SERIES:-20}
series_points=${SERIES_POINTS:-50000}
shapes=${SHAPES:-small large series}
runs=${RUNS:-5}
# (the last core this script may use: under taskset -c 6 that is core 6, where nproc counts one core)
cpu=${BENCH_CPU:-$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')}

need=()
command -v gnuplot >/dev/null 2>&1 || need+=(gnuplot-nox)
command -v gs >/dev/null 2>&1 || need+=(ghostscript)
# (a convert on the path need not be ImageMagick's own)
dpkg-query -W -f='${Status}' imagemagick 2>/dev/null | grep -q 'ok installed' || need+=(imagemagick)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
"$root/scripts/install-deps.sh"

# (a build folder of another source tree, another worktree's, is not used: it would time that tree)
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
  if [ -n "${BUILD_DIR:-}" ]; then
    echo "$build is the build folder of another source tree" >&2
    exit 2
  fi
  build=$build-$(printf '%s' "$root" | cksum | cut -d' ' -f1)
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target plotwell drawport_bench -j 2 >/dev/null
plotwell=$build/bin/plotwell
player=$(find "$build" -name drawport_bench -type f -perm -u+x | head -n 1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
mkdir win
export QUELM_WINDIR="$work/win" QT_QPA_PLATFORM=offscreen

# points <n>: n points of a noisy sine, two columns
noisy_sine() {
  awk -v n="$1" 'BEGIN { srand(1); for (i = 0; i < n; i++) { x = i * 100 / n;
    printf "%.5f %.5f\n", x, sin(x) + (rand() - 0.5) * 0.5 } }'
}
noisy_sine "$points" > points.xy
noisy_sine "$small_points" > small.xy
# many series: x in the first column, then one column a series, each series scattered in its own
# band of the y range -2..2
awk -v n="$series_points" -v s="$series" 'BEGIN { srand(2); for (i = 0; i < n; i++) {
  printf "%.5f", rand() * 100; for (k = 0; k < s; k++) printf " %.5f", -2 + (k + rand()) * 4 / s; printf "\n" } }' > series.xy

# the graphs: same axis ranges, no axis numbers, ticks or legend
common='XY_COLUMNS 1,2\nNO_LEGEND\nNO_AXIS\nX_AXIS 0 100\nY_AXIS -2 2\n'
printf "$common" > lines.set
# markers about as large as gnuplot's points of its default size
printf "${common}DRAW_MARKERS 7\nMARKER_SIZE 0.25\nDRAW_LINES 0\n" > markers.set
printf "${common}DRAW_BARS 1\nDRAW_LINES 0\n" > bars.set
printf "${common}DRAW_AREA 0 1\nDRAW_LINES 0\n" > areas.set
# the many series: one DATA line a series, markers of the same size for every series
{
  printf 'NO_LEGEND\nNO_AXIS\nX_AXIS 0 100\nY_AXIS -2 2\n'
  printf 'DRAW_MARKERS'; for _ in $(seq "$series"); do printf ' 7'; done; echo
  printf 'MARKER_SIZE'; for _ in $(seq "$series"); do printf ' 0.25'; done; echo
  printf 'DRAW_LINES'; for _ in $(seq "$series"); do printf ' 0'; done; echo
  for k in $(seq 2 $((series + 1))); do echo "DATA series.xy 1 $k"; done
} > series-markers.set
# gnuplot_plot <kind> <format>: gnuplot's commands for the graph. gnuplot's points are larger on its
# pngcairo, emf and postscript terminals than on png: there they are drawn at 0.45 of their size, so the
# markers of both programs are about as large in every format.
# gnuplot_plot <kind> <format> <data file>
gnuplot_plot() {
  echo "unset tics; unset key; set xrange [0:100]; set yrange [-2:2];"
  local points="" data=${3:-points.xy}
  [ "${2:-PNG}" != PNG ] && points=" ps 0.45"
  case $1 in
  lines) echo "plot '$data' with lines lc rgb 'red'" ;;
  markers) echo "plot '$data' with points pt 7$points lc rgb 'red'" ;;
  bars) echo "set style fill solid border lc rgb 'black'; plot '$data' with boxes lc rgb 'red'" ;;
  areas) echo "plot '$data' with filledcurves y=0 lc rgb 'red'" ;;
  series-markers) echo "plot for [k=2:$((series + 1))] '$data' using 1:k with points pt 7$points" ;;
  esac
}

# ms <command...>: milliseconds of one pinned run (its exit status ignored: the ink check tells a
# run that drew nothing); its peak resident set in kB, user and system seconds are
# left in rss.last
ms() {
  local start end
  start=$(date +%s%N)
  taskset -c "$cpu" /usr/bin/time -o rss.last -f "%M %U %S" "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
# interleaved <array name>...: runs the commands held in the named arrays in turn, $runs rounds;
# for each name sets wall[name] (median ms), range[name] ("min..max" ms), cpu[name] (median
# processor ms, user + system, which the other work of a busy machine does not stretch),
# cpu_range[name] ("min..max" processor ms) and peak[name] (the largest resident set in kB)
declare -A wall range cpu cpu_range peak
interleaved() {
  local name t r line
  declare -A walls cpus
  for name in "$@"; do walls[$name]=""; cpus[$name]=""; peak[$name]=0; done
  for _ in $(seq "$runs"); do
    for name in "$@"; do
      local -n command=$name
      t=$(ms "${command[@]}")
      line=$(tail -n 1 rss.last 2>/dev/null || echo "0 0 0")
      r=${line%% *}
      [[ $r =~ ^[0-9]+$ ]] || r=0
      [ "$r" -gt "${peak[$name]}" ] && peak[$name]=$r
      walls[$name]+="$t "
      cpus[$name]+="$(echo "$line" | awk 'NF == 3 { printf "%d", ($2 + $3) * 1000; next } { print 0 }') "
      unset -n command
    done
  done
  for name in "$@"; do
    wall[$name]=$(printf '%s\n' ${walls[$name]} | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    range[$name]=$(printf '%s\n' ${walls[$name]} | sort -n | awk '{ v[NR] = $1 } END { printf "%d..%d", v[1], v[NR] }')
    cpu[$name]=$(printf '%s\n' ${cpus[$name]} | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    cpu_range[$name]=$(printf '%s\n' ${cpus[$name]} | sort -n | awk '{ v[NR] = $1 } END { printf "%d..%d", v[1], v[NR] }')
  done
}
# raster <file> <png>: the picture of a PNG, metafile or PostScript file
raster() {
  case $1 in
  *.png) cp "$1" "$2" ;;
  # (the whole picture, however long it takes: a play cut short at its usual few seconds would
  # leave out a different part of a large file each time; a play that still stops counts as failed)
  *.emf) ! "$player" draw "$1" "$2" 1600 1200 3600 2>&1 >/dev/null | grep -q 'not all drawn' ;;
  *.ps) gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r100 -sOutputFile="$2" "$1" ;;
  esac
}
# ink <file>: the share of inked pixels within the box of all ink
ink() {
  raster "$1" "$1.check.png" 2>/dev/null || { echo 0; return; }
  convert "$1.check.png" -alpha off -colorspace gray -threshold 90% -negate -bordercolor black -border 1 \
    -trim -format '%[fx:mean]' info: 2>/dev/null || echo 0
}

echo "plotwell beside gnuplot, median (min..max) of $runs rounds in turn, pinned to core $cpu, both in colour"
echo "shapes: small = $small_points points, large = $points points, series = $series series of $series_points points"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 minutes) on $(getconf _NPROCESSORS_ONLN) cores"
failed=0
past_bound=()
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
rows=()
if [ "${DATA_LINES_ONLY:-0}" != 1 ]; then
  for shape in $shapes; do
    case $shape in
    small | large) for kind in lines markers bars areas; do rows+=("$shape:$kind"); done ;;
    series) rows+=("series:series-markers") ;;
    *) echo "unknown shape $shape" >&2; exit 2 ;;
    esac
  done
fi
[ ${#rows[@]} -gt 0 ] && printf '%-6s %-14s %-10s %19s %19s %6s %15s %15s %6s %8s %8s %5s %9s %9s   %s\n' shape kind format "ours ms" "gp ms" \
    ratio "ours cpu" "gp cpu" "cpu r" "ours MB" "gp MB" "mem r" "ours file" "gp file" "ink shares (plotwell, gnuplot; gnuplot terminal)"
for row in "${rows[@]}"; do
  shape=${row%%:*}
  kind=${row#*:}
  case $shape in
  small) data=small.xy ;;
  large) data=points.xy ;;
  series) data=series.xy ;;
  esac
  # (the many series name their data file in their settings)
  ours_data=("$data")
  [ "$shape" = series ] && ours_data=()
  for format in PNG EMF PostScript; do
    tag=$shape-$kind
    case $format in
    PNG)
      ours_cmd=("$plotwell" -c "$kind.set" "${ours_data[@]}" -@ "p-$tag.png,f24,1600,1200")
      ours_file=p-$tag.png
      theirs_cmd=(gnuplot -e "set terminal png size 1600,1200; set output 'g-$tag.png'; $(gnuplot_plot "$kind" PNG "$data")")
      cairo_cmd=(gnuplot -e "set terminal pngcairo size 1600,1200; set output 'c-$tag.png'; $(gnuplot_plot "$kind" pngcairo "$data")")
      theirs_file=g-$tag.png
      # pngcairo counts only where it is faster than png: a first run of it that outlasts png's is stopped
      png_once=$(ms "${theirs_cmd[@]}")
      if timeout $((png_once / 1000 + 1)) taskset -c "$cpu" "${cairo_cmd[@]}" >/dev/null 2>&1; then
        interleaved ours_cmd theirs_cmd cairo_cmd
        terminal="faster of png ${wall[theirs_cmd]} ms, pngcairo ${wall[cairo_cmd]} ms"
        if [ "${wall[cairo_cmd]}" -lt "${wall[theirs_cmd]}" ]; then
          wall[theirs_cmd]=${wall[cairo_cmd]}; range[theirs_cmd]=${range[cairo_cmd]}
          cpu[theirs_cmd]=${cpu[cairo_cmd]}; cpu_range[theirs_cmd]=${cpu_range[cairo_cmd]}
          peak[theirs_cmd]=${peak[cairo_cmd]}; theirs_file=c-$tag.png
        fi
      else
        interleaved ours_cmd theirs_cmd
        terminal="png; pngcairo stopped after $((png_once / 1000 + 1)) s"
      fi
      ;;
    EMF)
      ours_cmd=("$plotwell" -c "$kind.set" "${ours_data[@]}" -@ "p-$tag.emf,f24,1600,1200")
      ours_file=p-$tag.emf
      theirs_cmd=(gnuplot -e "set terminal emf color size 1600,1200; set output 'g-$tag.emf'; $(gnuplot_plot "$kind" EMF "$data")")
      theirs_file=g-$tag.emf
      terminal=emf
      interleaved ours_cmd theirs_cmd
      ;;
    PostScript)
      # -l: a landscape PostScript page, C: in colour
      ours_cmd=("$plotwell" -c "$kind.set" "${ours_data[@]}" -lC -S "p-$tag.ps" -@ "unused.png,f24,10,10")
      ours_file=p-$tag.ps
      theirs_cmd=(gnuplot -e "set terminal postscript landscape color; set output 'g-$tag.ps'; $(gnuplot_plot "$kind" PostScript "$data")")
      theirs_file=g-$tag.ps
      terminal=postscript
      interleaved ours_cmd theirs_cmd
      ;;
    esac
    ours=${wall[ours_cmd]}; theirs=${wall[theirs_cmd]}
    a=$(ink "$ours_file")
    b=$(ink "$theirs_file")
    tolerance=1.15
    [ "$kind" = lines ] && tolerance=1.35
    # (on the small series the pen and the markers' outline weigh more in the ink than the data)
    [ "$shape" = small ] && tolerance=1.3
    [ "$shape" = small ] && [ "$kind" = lines ] && tolerance=1.6
    if awk -v a="$a" -v b="$b" -v t="$tolerance" 'BEGIN { exit !(a > 0 && b > 0 && a / b < t && b / a < t) }'; then
      ratio=$(ratio_of "$ours" "$theirs")
      cpu_ratio=$(ratio_of "${cpu[ours_cmd]}" "${cpu[theirs_cmd]}")
      mem_ratio=$(ratio_of "${peak[ours_cmd]}" "${peak[theirs_cmd]}")
      if awk -v c="$cpu_ratio" -v m="$mem_ratio" 'BEGIN { exit !(c > 1.0 || m > 1.0) }'; then
        past_bound+=("$shape $kind $format (processor $cpu_ratio, memory $mem_ratio)")
      fi
    else
      ratio=differ
      cpu_ratio=differ
      mem_ratio=differ
      failed=1
    fi
    sizes=("-" "-")
    if [ "$format" != PNG ]; then
      sizes=("$(mb $(($(stat -c %s "$ours_file") / 1024)))" "$(mb $(($(stat -c %s "$theirs_file") / 1024)))")
    fi
    printf '%-6s %-14s %-10s %19s %19s %6s %15s %15s %6s %8s %8s %5s %9s %9s   %.3f, %.3f; %s\n' "$shape" "$kind" "$format" \
      "$ours (${range[ours_cmd]})" "$theirs (${range[theirs_cmd]})" "$ratio" "${cpu[ours_cmd]} (${cpu_range[ours_cmd]})" \
      "${cpu[theirs_cmd]} (${cpu_range[theirs_cmd]})" "$cpu_ratio" "$(mb "${peak[ours_cmd]}")" "$(mb "${peak[theirs_cmd]}")" "$mem_ratio" \
      "${sizes[0]}" "${sizes[1]}" "$a" "$b" "$terminal"
    rm -f ./*.check.png "$ours_file" "$theirs_file" c-"$tag".png
  done
done
if [ ${#rows[@]} -gt 0 ]; then
  echo "(cpu: median processor ms, user + system, with min..max; MB: peak resident set of the program, and the size of the file written, in MiB)"
  if [ ${#past_bound[@]} -eq 0 ]; then
    echo "bound (at most 1.0x gnuplot's processor time and peak memory): holds on every row"
  else
    echo "bound (at most 1.0x gnuplot's processor time and peak memory): DOES NOT hold on ${#past_bound[@]} rows:"
    printf '  %s\n' "${past_bound[@]}"
  fi
fi

# A settings file of $DATA_LINES DATA lines (1000000; the first 32 are drawn, the rest passed over),
# each naming a data file of 1,000 points: plotwell's time to a PNG picture, beside an earlier
# build's program when OLD_PLOTWELL names it (the two in turn round after round; the pictures'
# pixels compared), with the ratio of their median processor times.
data_lines=${DATA_LINES:-1000000}
head -n 1000 points.xy > few.xy
awk -v n="$data_lines" -v f="$work/few.xy" 'BEGIN { print "NO_LEGEND"; for (i = 0; i < n; i++) print "DATA " f " 1 2" }' > data-lines.set
data_new=("$plotwell" -c data-lines.set -@ "d-new.png,f24,1600,1200")
sides=(data_new)
if [ -n "${OLD_PLOTWELL:-}" ]; then
  data_old=("$OLD_PLOTWELL" -c data-lines.set -@ "d-old.png,f24,1600,1200")
  sides+=(data_old)
fi
interleaved "${sides[@]}"
data_line_times() { echo "${wall[$1]} ms (${range[$1]}), processor ${cpu[$1]} ms (${cpu_range[$1]}), $(mb "${peak[$1]}") MB"; }
echo "$data_lines DATA lines, $runs rounds in turn: plotwell $(data_line_times data_new)"
if [ -n "${OLD_PLOTWELL:-}" ]; then
  echo "$data_lines DATA lines: earlier plotwell ($OLD_PLOTWELL) $(data_line_times data_old)"
  awk -v a="${cpu[data_new]}" -v b="${cpu[data_old]}" 'BEGIN { r = (b > 0 ? a / b : 0)
    printf "processor time against the earlier build: %.2f (bound: at most a third, %s)\n", r, (r <= 1 / 3 ? "holds" : "DOES NOT hold") }'
  differing=$(compare -metric AE d-new.png d-old.png null: 2>&1 || true)
  if [ "$differing" = 0 ]; then echo "the two pictures have the same pixels"; else echo "the two pictures DIFFER ($differing pixels)"; failed=1; fi
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$failed"

#!/usr/bin/env bash
# Benchmark of plotwell beside gnuplot drawing the same graphs, in one run, as a sweep over the
# shapes of a graph: points a series (1,000 to 10,000,000), series (1 to 32), the kind of drawing
# (lines, markers, bars, labels; areas in the full sweep), linear or logarithmic axes (log: both
# axes logarithmic, for bars the value axis only) and every format (a PNG picture, an enhanced
# metafile, a PostScript page), in colour on both sides. Every graph is one a person makes: axes
# with their numbers, a title, the axes' texts and a legend entry for each series, and its texts
# and labels hold letters beyond ASCII: those of the Western code page, which plotwell's texts hold,
# Latin-1's and the punctuation and signs past it (– € „“ ‰), and Latin letters beyond it (Ł ő),
# which plotwell shows as their base letters (gnuplot reads the same UTF-8). The PNG pictures and
# metafiles are drawn at 1600 x 1200 and at 800 x 600 (SIZES), the PostScript page once. Each
# cell runs both programs pinned to one core, in turn
# round after round, timed from start to exit: the median processor time (user + system: the
# figure to go by on a shared machine) with its ratio, the median wall time, and the peak memory
# (resident set) of each program, the largest of its runs, with its ratio. gnuplot's PNG time is
# the faster of its png and pngcairo terminals (a pngcairo run that outlasts png's best is
# stopped: it cannot be the faster). The table ends with the worst cell (the largest of its
# processor and memory ratios) and the cells past the bound, at most 1.0x gnuplot's processor time
# and peak memory (a cell past it is named; that does not fail the script). The range of each
# side's processor times over the rounds ends the cell's line. plotwell's runs are the later runs
# of an account, as a person's are: an export keeps the font files it chose for its texts in the
# user's cache folder (~/.cache/quelm/font-files) and loads the font configuration only on the
# first run under one.
#
# Before a ratio is printed, both programs are checked to have drawn the same work. The texts: in
# the metafiles and PostScript pages, the text records or strings that are a legend entry, the
# title and (labels cells) a label are counted, one legend entry a series, one title and every
# label on both sides. The data: both programs draw the graph once more, untimed, without axis
# numbers, texts or legend, so that the box of everything inked is the plot frame (the same axis
# ranges); each picture is rasterised (metafiles by drawport's player, all of their records however
# long that takes, PostScript by Ghostscript) and the shares of inked pixels inside that box are
# compared. Shares more than 15 % apart (30 % for markers, whose outline and overlap weigh in the
# ink; 35 % for lines and labels, whose ink also depends on the pen and the font; 35 % and 60 % for
# lines on 1,000 points, where the pen weighs more), or texts not counted alike, print "differ"
# instead of a ratio and make the script fail. plotwell's pen is made about as wide as gnuplot's
# (LINE_WIDTH).
#
#   scripts/bench-plotwell.sh [--full] [cell pattern]
#     the default sweep: 1,000 and 100,000 points of one series and 32 series of 2,000 points, each
#     kind on both kinds of axes, 20,000 labels, a line of 1,000,000 points on log-log axes, and
#     random lines of 200,000 and 1,000,000 points with two pens (randomlines, randomwide: below)
#     (several minutes on a quiet core); --full: points 1e3, 1e4, 1e5, 1e6 and 1e7 by 1, 4 and 32
#     series (at most 1e7 points in all, labels at most 1e5), areas too (an hour or more).
#     A cell pattern (an extended regular expression) keeps only the cells whose name matches it,
#     e.g. 'lines-log-1e7' or 'bars.*x32'; a cell's name is kind-axes-points x series.
#     BUILD_DIR=<folder>  release build folder (default: $TMPDIR/quelm-bench-plotwell, outside the
#                         source tree); RUNS=<n> rounds (3); BENCH_CPU=<n> the core to pin to (the
#                         last one the script may use); FORMATS=<list> of PNG, EMF and PS (all
#                         three); SIZES=<list> of the pictures' sizes (1600x1200 800x600: a cell's
#                         name ends in @WxH past the first); OLD_PLOTWELL=<program>: an earlier
#                         build's plotwell, run in turn with the two in every cell (a line under
#                         the cell's: its processor time and peak with their ratios to gnuplot's,
#                         this build's ratios to it, and for PNG whether the pixels are the same:
#                         a picture that differs fails the script); DATA_LINES=<n> (with
#                         OLD_PLOTWELL beside it) adds the settings of n DATA lines (below);
#                         PERF=1: under each cell past the bound, where each side's processor time
#                         goes (perf's samples of PERF_RUNS runs, 10, by part: below)
# Installs gnuplot-nox, ghostscript, imagemagick and python3 with apt-get when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-${TMPDIR:-/tmp}/quelm-bench-plotwell}
full=0
pattern=.
for arg in "$@"; do
  case $arg in
  --full) full=1 ;;
  -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  *) pattern=$arg ;;
  esac
done
runs=${RUNS:-3}
# (the last core this script may use: under taskset -c 6 that is core 6, where nproc counts one core)
cpu=${BENCH_CPU:-$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')}

need=()
command -v gnuplot >/dev/null 2>&1 || need+=(gnuplot-nox)
command -v gs >/dev/null 2>&1 || need+=(ghostscript)
# (a convert on the path need not be ImageMagick's own)
dpkg-query -W -f='${Status}' imagemagick 2>/dev/null | grep -q 'ok installed' || need+=(imagemagick)
command -v python3 >/dev/null 2>&1 || need+=(python3)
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

# ---- the cells -------------------------------------------------------------------------------
# A cell is "kind axes points series": points a series, written 1e3 .. 1e7.
cells=()
add_cell() { cells+=("$1 $2 $3 $4"); }
if [ "$full" = 1 ]; then
  for points in 1e3 1e4 1e5 1e6 1e7; do
    for series in 1 4 32; do
      total=$(awk -v p="$points" -v s="$series" 'BEGIN { printf "%d", p * s }')
      [ "$total" -le 10000000 ] || continue
      for kind in lines markers bars areas labels; do
        # (labels: one series, at most 100,000)
        [ "$kind" = labels ] && { [ "$series" = 1 ] && [ "$total" -le 100000 ] || continue; }
        for axes in lin log; do add_cell "$kind" "$axes" "$points" "$series"; done
      done
    done
  done
  add_cell labels lin 2e4 1
  add_cell labels log 2e4 1
  add_cell bars log 2e3 32
  add_cell bars lin 2e3 32
else
  for kind in lines markers bars; do
    for axes in lin log; do
      add_cell "$kind" "$axes" 1e3 1
      add_cell "$kind" "$axes" 1e5 1
      add_cell "$kind" "$axes" 2e3 32
    done
  done
  add_cell labels lin 1e3 1
  add_cell labels lin 2e4 1
  add_cell labels log 2e4 1
  add_cell lines log 1e6 1
fi
# Random lines: x and y uniformly random, so that the line crosses the whole plot again and again
# (a data set without order drawn with lines, as a scatter joined up by mistake), with the sweep's
# pen (randomlines) and with plotwell's own pen, 5 pixels wide on these pictures (randomwide), each
# beside gnuplot's lines of its own width (gnuplot's png terminal takes minutes for 200,000 lines 5
# pixels wide: its own width is what its users draw with). Their data: random_data.
for points in 2e5 1e6; do
  add_cell randomlines lin "$points" 1
  add_cell randomwide lin "$points" 1
done
name_of() { echo "$1-$2-$3x$4"; }
selected=()
for cell in "${cells[@]}"; do
  # shellcheck disable=SC2086
  name=$(name_of $cell)
  [[ $name =~ $pattern ]] && selected+=("$cell")
done
[ ${#selected[@]} -gt 0 ] || { echo "no cell matches $pattern" >&2; exit 2; }

# ---- the data --------------------------------------------------------------------------------
# data <points> <series>: the file name of x and then one column a series, written once. x runs
# from 1 to 1000; series k lies in its own band of the y range 0.1 .. 100, evenly on a logarithmic
# axis (a noisy wave within the band), so that every value is positive for the logarithmic axes and
# the series do not cover each other. Labels: x, y and a short word beyond ASCII with a number (100
# different texts, as places or samples named in a field survey).
data() {
  case $kind in random*) random_data "$1"; return ;; esac
  local file="data-$1x$2.xy"
  if [ ! -f "$file" ]; then
    awk -v n="$(awk -v p="$1" 'BEGIN { printf "%d", p }')" -v s="$2" 'BEGIN { srand(1)
      for (i = 0; i < n; i++) { x = 1 + 999 * i / (n > 1 ? n - 1 : 1); printf "%.6g", x
        for (k = 0; k < s; k++) printf " %.5g", 10 ^ (-1 + 3 * (k + 0.5 + 0.3 * sin(x / 7 + k) + (rand() - 0.5) * 0.3) / s)
        printf "\n" } }' > "$file"
  fi
  echo "$file"
}
random_data() {
  local file="random-$1.xy"
  [ -f "$file" ] || awk -v n="$(awk -v p="$1" 'BEGIN { printf "%d", p }')" 'BEGIN { srand(5)
    for (i = 0; i < n; i++) printf "%.6g %.5g\n", 1 + 999 * rand(), 0.1 + 99.9 * rand() }' > "$file"
  echo "$file"
}
label_words="Düngung Größe Maß Café Señal"
label_pattern="(Düngung|Größe|Maß|Café|Señal)[0-9]+"
label_data() {
  local file="labels-$1.xy"
  if [ ! -f "$file" ]; then
    awk -v n="$(awk -v p="$1" 'BEGIN { printf "%d", p }')" -v words="$label_words" 'BEGIN { srand(3); split(words, w, " ")
      for (i = 0; i < n; i++) printf "%.6g %.5g %s%d\n", 1 + 999 * rand(), 10 ^ (-1 + 3 * rand()), w[i % 5 + 1], i % 20 }' > "$file"
  fi
  echo "$file"
}

# ---- the settings on both sides --------------------------------------------------------------
# The texts of every graph: a title, the axes' texts and a legend entry for each series, all with
# letters beyond ASCII: those the Western code page holds (plotwell's texts are in it), its
# punctuation and signs past Latin-1, and Latin letters beyond it, which plotwell shows as their
# base letters (ours_text)
title="Düngung – Konzentration „Sickerwasser“ in µg/L, 5 ‰ für 3 €"
x_text="Tage seit der Düngung in Łódź"
y_text="Konzentration µg/L (‰)"
legend_word="Meßstelle Erdős"
# ours_text <text>: the text as plotwell's pictures hold it
ours_text() { printf '%s' "$1" | sed 's/Ł/L/g; s/ź/z/g; s/ő/o/g'; }
# per_series <keyword> <value> <series>: the keyword with the value once for every series
per_series() { printf '%s' "$1"; for _ in $(seq "$3"); do printf ' %s' "$2"; done; echo; }
# plotwell_settings <kind> <axes> <series> <data file> <format> > file: the pen is made about as
# wide as gnuplot's (one pixel; plotwell's own is 1/36 inch on the picture)
plotwell_settings() {
  local kind=$1 axes=$2 series=$3 file=$4 xlog=0 ylog=0 pen=0.3
  [ "$axes" = log ] && { ylog=1; [ "$kind" = bars ] || xlog=1; }
  [ "$5" = PS ] && pen=0.6
  printf 'X_AXIS 1 1000 ! ! ! %d\nY_AXIS 0.1 100 ! ! ! %d\nLINE_WIDTH %s\n' "$xlog" "$ylog" "$pen"
  if [ "$bare" = 1 ]; then
    printf 'NO_LEGEND\nNO_AXIS\n'
  else
    printf 'TITLE_1 %s\nX_TEXT %s\nY_TEXT %s\n' "$title" "$x_text" "$y_text"
    printf 'LEGEND'; for k in $(seq "$series"); do printf " '%s %d'" "$legend_word" "$k"; done; echo
  fi
  case $kind in
  lines | randomlines) ;;
  randomwide) echo "LINE_WIDTH 1" ;;
  # markers about as large as gnuplot's points of its default size
  markers) per_series DRAW_MARKERS 7 "$series"; per_series MARKER_SIZE 0.25 "$series"; per_series DRAW_LINES 0 "$series" ;;
  bars) per_series DRAW_BARS 1 "$series"; per_series DRAW_LINES 0 "$series" ;;
  areas) echo "DRAW_AREA ALL"; per_series DRAW_LINES 0 "$series" ;;
  labels) echo "DRAW_LINES 0"; echo "DRAW_LABELS ! 1 2 3" ;;
  esac
  if [ "$series" = 1 ]; then
    echo "XY_COLUMNS 1,2"
  else
    for k in $(seq 2 $((series + 1))); do echo "DATA $file 1 $k"; done
  fi
}
# gnuplot_plot <kind> <axes> <series> <data file> <format>: gnuplot's commands for the graph.
# gnuplot's points are larger on its emf and postscript terminals than on png: there they are
# drawn at 0.45 of their size, on png at 1.4 and on pngcairo at 1.1, and its labels' font is 21
# points (9 on PostScript), so that the markers and labels of both programs are about as large in
# every format.
gnuplot_plot() {
  local kind=$1 axes=$2 series=$3 file=$4 format=$5 points=""
  if [ "$bare" = 1 ]; then
    echo "unset tics; unset key;"
  else
    echo "set encoding utf8; set title '$title'; set xlabel '$x_text'; set ylabel '$y_text'; set key above;"
  fi
  echo "set xrange [1:1000]; set yrange [0.1:100];"
  if [ "$axes" = log ]; then
    if [ "$kind" = bars ]; then echo "set logscale y;"; else echo "set logscale xy;"; fi
  fi
  local font=",21" size=0.45
  [ "$format" = PNG ] && size=1.4
  # (pngcairo's points at 0.45 held a third of the ink of png's and plotwell's on a picture of
  # 1600 x 1200: a markers cell differed in ink where pngcairo was the faster)
  [ "$format" = pngcairo ] && size=1.1
  # (the png and pngcairo terminals size their points, and those and the emf terminal their
  # fonts, apart from the picture's size: made as large beside the picture at every size as at
  # 1600 x 1200)
  if [ "$format" = PNG ] || [ "$format" = pngcairo ]; then
    size=$(awk -v w="$width" -v p="$size" 'BEGIN { printf "%.2f", p * w / 1600 }')
  fi
  font=",$(awk -v w="$width" 'BEGIN { printf "%d", 21 * w / 1600 + 0.5 }')"
  points=" ps $size"
  [ "$format" = PostScript ] && font=",9"
  local using="for [k=2:$((series + 1))] '$file' using 1:k title sprintf('$legend_word %d', k - 1)"
  case $kind in
  lines | random*) echo "plot $using with lines" ;;
  markers) echo "plot $using with points pt 7$points" ;;
  bars) echo "set style fill solid border lc rgb 'black'; plot $using with boxes" ;;
  areas) echo "plot $using with filledcurves y=0.1" ;;
  labels) echo "plot '$file' using 1:2:3 with labels font '$font' title '$legend_word 1'" ;;
  esac
}

# ---- timing ----------------------------------------------------------------------------------
# ms <command...>: milliseconds of one pinned run (its exit status ignored: the ink check tells a
# run that drew nothing); its peak resident set in kB, user and system seconds are left in rss.last
# (the kernel's own count of the run, wait4's, to the microsecond: /usr/bin/time rounds the times
# to 10 ms, as large as the differences between the programs on the cells of 1,000 points. The
# peak of a process forked from the wrapper starts at the wrapper's own, about 10 MB: every run of
# both programs here takes more, 15 MB at the least)
ms() {
  local start end
  start=$(date +%s%N)
  rm -f rss.last
  taskset -c "$cpu" python3 -c 'import os, sys
pid = os.fork()
if pid == 0:
    try:
        os.execvp(sys.argv[1], sys.argv[1:])
    finally:
        os._exit(127)
usage = os.wait4(pid, 0)[2]
with open("rss.last", "w") as out:
    out.write("%d %.6f %.6f\n" % (usage.ru_maxrss, usage.ru_utime, usage.ru_stime))' "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# interleaved <array name>...: runs the commands held in the named arrays in turn, $runs rounds;
# for each name sets wall[name] (median ms), cpu[name] (median processor ms, user + system),
# spread[name] (the least and the most processor ms, "least-most") and peak[name] (the largest
# resident set in kB)
declare -A wall cpu peak spread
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
    # shellcheck disable=SC2086
    wall[$name]=$(median ${walls[$name]})
    # shellcheck disable=SC2086
    cpu[$name]=$(median ${cpus[$name]})
    # shellcheck disable=SC2086
    spread[$name]=$(printf '%s\n' ${cpus[$name]} | sort -n | sed -n '1p;$p' | paste -sd-)
  done
}
# raster <file> <png>: the picture of a PNG, metafile or PostScript file
raster() {
  case $1 in
  *.png) cp "$1" "$2" ;;
  # (the whole picture, however long it takes: a play cut short at its usual few seconds would
  # leave out a different part of a large file each time; a play that still stops counts as failed)
  *.emf) ! "$player" draw "$1" "$2" "$width" "$height" 3600 2>&1 >/dev/null | grep -q 'not all drawn' ;;
  *.ps) gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r100 -sOutputFile="$2" "$1" ;;
  esac
}
# ink <file>: the share of inked pixels within the box of all ink
ink() {
  raster "$1" "$1.check.png" 2>/dev/null || { echo 0; return; }
  convert "$1.check.png" -alpha off -colorspace gray -threshold 90% -negate -bordercolor black -border 1 \
    -trim -format '%[fx:mean]' info: 2>/dev/null || echo 0
}
# text_count <file> <pattern>: the texts that are the whole of a text record of a metafile, or of a
# string of a PostScript page, matching the pattern (an extended regular expression)
text_count() {
  python3 -c 'import re, struct, sys
data = open(sys.argv[1], "rb").read()
pattern = re.compile(sys.argv[2])
if sys.argv[1].endswith(".emf"):
    texts, at = [], 0
    while at + 8 <= len(data):
        kind, size = struct.unpack_from("<II", data, at)
        if size < 8:
            break
        if kind in (83, 84) and size >= 76:  # the text records, of bytes and of UTF-16
            count, offset = struct.unpack_from("<II", data, at + 44)
            text = data[at + offset:at + offset + (2 * count if kind == 84 else count)]
            texts.append(text.decode("utf-16-le" if kind == 84 else "cp1252", "replace"))
        at += size
    print(sum(1 for t in texts if pattern.fullmatch(t)))
else:
    print(len(re.findall(r"\((?:%s)\)" % sys.argv[2], data.decode("latin-1"))))' "$1" "$2" 2>/dev/null || echo 0
}
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

gnuplot_version=$(gnuplot --version)
echo "plotwell beside $gnuplot_version: ${#selected[@]} cells, median of $runs rounds in turn, both pinned to core $cpu ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'))"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 minutes) on $(getconf _NPROCESSORS_ONLN) cores; processor times are the figures to go by"
printf '%-28s %-4s %9s %9s %6s %8s %8s %6s %8s %8s %8s   %s\n' cell fmt "ours cpu" "gp cpu" "cpu r" "ours MB" "gp MB" \
  "mem r" "ours ms" "gp ms" "file MB" "ink (plotwell, gnuplot; gnuplot terminal); cpu ranges"
# commands: the commands of the cell and format in hand (ours_cmd, theirs_cmd and, for PNG, cairo_cmd),
# the files they write (ours_file, theirs_file) and plotwell's settings file, as `bare` asks
commands() {
  tag=$name
  [ "$bare" = 1 ] && tag=$name-bare
  plotwell_settings "$kind" "$axes" "$series" "$file" "$format" > "$tag.set"
  case $format in
  PNG)
    ours_cmd=("$plotwell" -c "$tag.set" "${ours_data[@]}" -@ "p-$tag.png,f24,$width,$height")
    old_cmd=("${OLD_PLOTWELL:-}" -c "$tag.set" "${ours_data[@]}" -@ "o-$tag.png,f24,$width,$height")
    ours_file=p-$tag.png
    theirs_cmd=(gnuplot -e "set terminal png size $width,$height; set output 'g-$tag.png'; $(gnuplot_plot "$kind" "$axes" "$series" "$file" PNG)")
    cairo_cmd=(gnuplot -e "set terminal pngcairo size $width,$height; set output 'c-$tag.png'; $(gnuplot_plot "$kind" "$axes" "$series" "$file" pngcairo)")
    theirs_file=g-$tag.png
    ;;
  EMF)
    ours_cmd=("$plotwell" -c "$tag.set" "${ours_data[@]}" -@ "p-$tag.emf,f24,$width,$height")
    old_cmd=("${OLD_PLOTWELL:-}" -c "$tag.set" "${ours_data[@]}" -@ "o-$tag.emf,f24,$width,$height")
    ours_file=p-$tag.emf
    theirs_cmd=(gnuplot -e "set terminal emf color size $width,$height; set output 'g-$tag.emf'; $(gnuplot_plot "$kind" "$axes" "$series" "$file" EMF)")
    theirs_file=g-$tag.emf
    ;;
  PS)
    # -l: a landscape PostScript page, C: in colour
    ours_cmd=("$plotwell" -c "$tag.set" "${ours_data[@]}" -lC -S "p-$tag.ps" -@ "unused.png,f24,10,10")
    old_cmd=("${OLD_PLOTWELL:-}" -c "$tag.set" "${ours_data[@]}" -lC -S "o-$tag.ps" -@ "unused.png,f24,10,10")
    ours_file=p-$tag.ps
    theirs_cmd=(gnuplot -e "set terminal postscript landscape color; set output 'g-$tag.ps'; $(gnuplot_plot "$kind" "$axes" "$series" "$file" PostScript)")
    theirs_file=g-$tag.ps
    ;;
  esac
}
# profile_cell: where the processor time of the cell's timed runs goes on each side, by perf's
# samples (10,000 a second of processor time) of PERF_RUNS runs each, pinned as the timed runs are,
# summed by the part of the process they fall in: the kernel (the program's start, its page faults,
# its system calls), the loader (mapping and relocating the libraries), the C and C++ libraries, the
# program itself, the toolkit (plotwell's), the font and drawing libraries (gnuplot's libgd, cairo,
# pango, pixman; fontconfig, freetype, harfbuzz, expat on both), zlib and libpng, and the rest, in
# ms a run. (Sampling adds its own cost, more so on a virtual machine: the parts are to be read
# against each other, beside the timed medians above.)
profile_cell() {
  command -v perf >/dev/null 2>&1 || { echo "  (PERF: perf is not installed)"; return; }
  local side n=${PERF_RUNS:-10}
  for side in timed_ours_cmd timed_theirs_cmd; do
    local -n command=$side
    perf record -q -F 10000 -o "$side.perf" -- taskset -c "$cpu" bash -c \
      'for _ in $(seq "$1"); do "${@:2}" >/dev/null 2>&1; done' _ "$n" "${command[@]}" >/dev/null 2>&1 || true
    unset -n command
    perf report -i "$side.perf" --no-children --sort comm,dso --stdio -F sample,comm,dso 2>/dev/null |
      awk -v runs="$n" -v side="${side#timed_}" '/^#/ || NF < 3 || $2 !~ /^(plotwell|gnuplot)/ { next }
        { d = $3; c = "rest"
          if (d ~ /kernel/) c = "kernel"; else if (d ~ /^ld-linux/) c = "loader"
          else if (d ~ /^(libc|libm|libstdc\+\+|libgcc_s)\./) c = "C/C++ libraries"
          else if (d ~ /^(plotwell|gnuplot)/) c = "program"; else if (d ~ /^libQt6/) c = "toolkit"
          else if (d ~ /^lib(freetype|fontconfig|harfbuzz|expat|gd|cairo|pango|pixman|graphite2)/) c = "fonts/drawing"
          else if (d ~ /^lib(z|png)/) c = "zlib/png"
          part[c] += $1; all += $1 }
        END { printf "  perf %-6s %6.1f ms a run:", (side == "ours_cmd" ? "ours" : "gp"), all / 10 / runs
          n = split("kernel loader C/C++_libraries program toolkit fonts/drawing zlib/png rest", order, " ")
          for (i = 1; i <= n; i++) { c = order[i]; gsub("_", " ", c); if (c in part) printf " %s %.1f,", c, part[c] / 10 / runs }
          printf "\n" }'
    rm -f "$side.perf"
  done
}
failed=0
past_bound=()
worst_cell=""
worst=0
read -r -a sizes <<<"${SIZES:-1600x1200 800x600}"
# (the earlier build's runs, in turn with the others', where OLD_PLOTWELL names it)
old_side=()
[ -n "${OLD_PLOTWELL:-}" ] && old_side=(old_cmd)
for cell in "${selected[@]}"; do
  read -r kind axes points series <<<"$cell"
  if [ "$kind" = labels ]; then file=$(label_data "$points"); else file=$(data "$points" "$series"); fi
  ours_data=()
  [ "$series" = 1 ] && ours_data=("$file")
  for picture_size in "${sizes[@]}"; do
  width=${picture_size%x*} height=${picture_size#*x}
  name=$(name_of "$kind" "$axes" "$points" "$series")
  [ "$picture_size" = "${sizes[0]}" ] || name+="@$picture_size"
  for format in ${FORMATS:-PNG EMF PS}; do
    # (a PostScript page has no size of its own: drawn once)
    [ "$format" = PS ] && [ "$picture_size" != "${sizes[0]}" ] && continue
    bare=0
    commands
    case $format in
    PNG)
      # pngcairo counts only where it is faster than png: a first run of it that outlasts png's is stopped
      png_once=$(ms "${theirs_cmd[@]}")
      if timeout $((png_once / 1000 + 1)) taskset -c "$cpu" "${cairo_cmd[@]}" >/dev/null 2>&1; then
        interleaved ours_cmd theirs_cmd cairo_cmd "${old_side[@]}"
        terminal="png"
        if [ "${cpu[cairo_cmd]}" -lt "${cpu[theirs_cmd]}" ]; then
          wall[theirs_cmd]=${wall[cairo_cmd]}; cpu[theirs_cmd]=${cpu[cairo_cmd]}; spread[theirs_cmd]=${spread[cairo_cmd]}
          peak[theirs_cmd]=${peak[cairo_cmd]}; theirs_file=c-$tag.png; terminal=pngcairo
        fi
      else
        interleaved ours_cmd theirs_cmd "${old_side[@]}"
        terminal="png (pngcairo stopped)"
      fi
      ;;
    EMF) terminal=emf; interleaved ours_cmd theirs_cmd "${old_side[@]}" ;;
    PS) terminal=postscript; interleaved ours_cmd theirs_cmd "${old_side[@]}" ;;
    esac
    # The texts: as many legend entries as series and one title in both vector files, and in the
    # labels cells as many labels.
    same_texts=1
    texts_note=""
    if [ "$format" != PNG ]; then
      legend_ours="$(ours_text "$legend_word") [0-9]+" legend_theirs="$legend_word [0-9]+"
      title_ours=$(ours_text "$title") title_theirs=$title
      if [ "$format" = PS ]; then
        # (gnuplot's page shows a character past Latin-1 by its glyph's name, apart from the
        # strings around it: a text is counted by a string that holds a piece of it)
        legend_ours="${legend_word% *} Erd[^()]*" legend_theirs=$legend_ours
        title_ours="[^()]*Sickerwasser[^()]*" title_theirs=$title_ours
      fi
      la=$(text_count "$ours_file" "$legend_ours")/$(text_count "$ours_file" "$title_ours")
      lb=$(text_count "$theirs_file" "$legend_theirs")/$(text_count "$theirs_file" "$title_theirs")
      [ "$kind" = labels ] && la+=/$(text_count "$ours_file" "$label_pattern") && lb+=/$(text_count "$theirs_file" "$label_pattern")
      texts_note=" texts $la, $lb;"
      expected=$([ "$kind" = labels ] && echo "1/1/$(awk -v p="$points" 'BEGIN { printf "%d", p }')" || echo "$series/1")
      [ "$la" = "$expected" ] && [ "$lb" = "$expected" ] || same_texts=0
    fi
    # The data: both programs draw the graph once more, untimed, without axis numbers, texts and
    # legend, so that the box of all ink is the plot frame in both pictures (the same axis ranges)
    # and the shares of ink in it tell whether they drew the same data.
    timed_ours=$ours_file
    timed_ours_cmd=("${ours_cmd[@]}")
    timed_theirs_cmd=("${theirs_cmd[@]}")
    [ "$format" = PNG ] && [ "$terminal" = pngcairo ] && timed_theirs_cmd=("${cairo_cmd[@]}")
    timed_theirs=$theirs_file
    bare=1
    commands
    [ "$format" = PNG ] && [ "$terminal" = pngcairo ] && { theirs_cmd=("${cairo_cmd[@]}"); theirs_file=c-$tag.png; }
    ms "${ours_cmd[@]}" >/dev/null
    ms "${theirs_cmd[@]}" >/dev/null
    a=$(ink "$ours_file")
    b=$(ink "$theirs_file")
    tolerance=1.15
    case $kind in lines | labels | random*) tolerance=1.35 ;; markers) tolerance=1.3 ;; esac
    # (on 1,000 points the pen and the markers' outline weigh more in the ink than the data)
    [ "$points" = 1e3 ] && tolerance=1.35
    [ "$points" = 1e3 ] && [ "$kind" = lines ] && tolerance=1.6
    profile=""
    if [ "$same_texts" = 1 ] && awk -v a="$a" -v b="$b" -v t="$tolerance" 'BEGIN { exit !(a > 0 && b > 0 && a / b < t && b / a < t) }'; then
      cpu_ratio=$(ratio_of "${cpu[ours_cmd]}" "${cpu[theirs_cmd]}")
      mem_ratio=$(ratio_of "${peak[ours_cmd]}" "${peak[theirs_cmd]}")
      if awk -v c="$cpu_ratio" -v m="$mem_ratio" 'BEGIN { exit !(c > 1.0 || m > 1.0) }'; then
        past_bound+=("$name $format (processor ${cpu_ratio}x, memory ${mem_ratio}x)")
        profile=${PERF:-}
      fi
      if awk -v c="$cpu_ratio" -v m="$mem_ratio" -v w="$worst" 'BEGIN { exit !(c > w || m > w) }'; then
        worst=$(awk -v c="$cpu_ratio" -v m="$mem_ratio" 'BEGIN { print (c > m ? c : m) }')
        worst_cell="$name $format (processor ${cpu_ratio}x, memory ${mem_ratio}x)"
      fi
    else
      cpu_ratio=differ
      mem_ratio=differ
      failed=1
    fi
    size=-
    [ "$format" != PNG ] && size="$(mb $(($(stat -c %s "$timed_ours") / 1024)))/$(mb $(($(stat -c %s "$timed_theirs") / 1024)))"
    printf '%-28s %-4s %9s %9s %6s %8s %8s %6s %8s %8s %8s   %.3f, %.3f;%s; %s, %s\n' "$name" "$format" "${cpu[ours_cmd]}" \
      "${cpu[theirs_cmd]}" "$cpu_ratio" "$(mb "${peak[ours_cmd]}")" "$(mb "${peak[theirs_cmd]}")" "$mem_ratio" \
      "${wall[ours_cmd]}" "${wall[theirs_cmd]}" "$size" "$a" "$b" "$texts_note $terminal" "${spread[ours_cmd]}" "${spread[theirs_cmd]}"
    if [ -n "${OLD_PLOTWELL:-}" ]; then
      same_pixels=""
      if [ "$format" = PNG ]; then
        differing=$(compare -metric AE "$timed_ours" "o-${timed_ours#p-}" null: 2>&1 || true)
        if [ "$differing" = 0 ]; then same_pixels="; the same pixels"; else same_pixels="; pixels DIFFER ($differing)"; failed=1; fi
      fi
      printf '  earlier plotwell: cpu %s ms (%s), %sx gnuplot; %s MB, %sx; this build %sx its processor time, %sx its peak%s\n' \
        "${cpu[old_cmd]}" "${spread[old_cmd]}" "$(ratio_of "${cpu[old_cmd]}" "${cpu[theirs_cmd]}")" "$(mb "${peak[old_cmd]}")" \
        "$(ratio_of "${peak[old_cmd]}" "${peak[theirs_cmd]}")" "$(ratio_of "${cpu[ours_cmd]}" "${cpu[old_cmd]}")" \
        "$(ratio_of "${peak[ours_cmd]}" "${peak[old_cmd]}")" "$same_pixels"
    fi
    [ -n "$profile" ] && profile_cell
    rm -f ./*.check.png ./[pgco]-"$name".* ./[pgco]-"$name"-bare.*
  done
  done
done
echo "(cpu: median processor ms, user + system, with the least-most of plotwell's and gnuplot's at the line's end; ms: median wall ms; MB: peak resident set; file MB: the vector files, plotwell's/gnuplot's)"
echo "worst cell: ${worst_cell:-none with equal pictures}"
if [ ${#past_bound[@]} -eq 0 ]; then
  echo "bound (at most 1.0x gnuplot's processor time and peak memory): holds on every cell"
else
  echo "bound (at most 1.0x gnuplot's processor time and peak memory): DOES NOT hold on ${#past_bound[@]} cells:"
  printf '  %s\n' "${past_bound[@]}"
fi

# A settings file of $DATA_LINES DATA lines (the first 32 are drawn, the rest passed over), each
# naming a data file of 1,000 points: plotwell's time to a PNG picture, beside an earlier build's
# program when OLD_PLOTWELL names it (the two in turn round after round; the pictures' pixels
# compared), with the ratio of their median processor times.
if [ -n "${DATA_LINES:-}" ]; then
  few=$(data 1e3 1)
  awk -v n="$DATA_LINES" -v f="$work/$few" 'BEGIN { print "NO_LEGEND"; for (i = 0; i < n; i++) print "DATA " f " 1 2" }' > data-lines.set
  data_new=("$plotwell" -c data-lines.set -@ "d-new.png,f24,1600,1200")
  sides=(data_new)
  if [ -n "${OLD_PLOTWELL:-}" ]; then
    data_old=("$OLD_PLOTWELL" -c data-lines.set -@ "d-old.png,f24,1600,1200")
    sides+=(data_old)
  fi
  interleaved "${sides[@]}"
  echo "$DATA_LINES DATA lines, $runs rounds in turn: plotwell ${wall[data_new]} ms, processor ${cpu[data_new]} ms, $(mb "${peak[data_new]}") MB"
  if [ -n "${OLD_PLOTWELL:-}" ]; then
    echo "$DATA_LINES DATA lines: earlier plotwell ($OLD_PLOTWELL) ${wall[data_old]} ms, processor ${cpu[data_old]} ms, $(mb "${peak[data_old]}") MB"
    awk -v a="${cpu[data_new]}" -v b="${cpu[data_old]}" 'BEGIN { r = (b > 0 ? a / b : 0)
      printf "processor time against the earlier build: %.2f (bound: at most a third, %s)\n", r, (r <= 1 / 3 ? "holds" : "DOES NOT hold") }'
    differing=$(compare -metric AE d-new.png d-old.png null: 2>&1 || true)
    if [ "$differing" = 0 ]; then echo "the two pictures have the same pixels"; else echo "the two pictures DIFFER ($differing pixels)"; failed=1; fi
  fi
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$failed"

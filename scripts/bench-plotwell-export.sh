#!/usr/bin/env bash
# Benchmark of plotwell's picture export (batch export -@) over three shapes of data: a small
# line (100,000 points), a large line (1,000,000 points) and many series (20 series of 50,000
# scattered markers), each to a finished PNG file and to an EMF file, beside gnuplot's png,
# pngcairo and emf terminals on the same data, in one run. Prints for each the best wall time,
# the best processor time (user + system) and the largest peak memory (resident set) over the
# repeats, with the file size.
#   scripts/bench-plotwell-export.sh [build folder] [repeats]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
repeats=${2:-3}

need=()
command -v gnuplot >/dev/null 2>&1 || need+=(gnuplot-nox)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target plotwell -j 2 >/dev/null
plotwell=$(cd "$build/bin" && pwd)/plotwell

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir win
export QUELM_WINDIR="$work/win" QT_QPA_PLATFORM=offscreen

# noisy sines of 100,000 and 1,000,000 points, two columns
for n in 100000 1000000; do
  awk -v n="$n" 'BEGIN { srand(1); for (i = 0; i < n; i++) printf "%.4f %.5f\n", i * 100 / n, sin(i * 100 / n) + (rand() - 0.5) * 0.1 }' > "line-$n.xy"
done
# 20 series of 50,000 points, each scattered in its own band: x, then one column a series
awk 'BEGIN { srand(2); for (i = 0; i < 50000; i++) { printf "%.5f", rand() * 100
  for (k = 0; k < 20; k++) printf " %.5f", -2 + (k + rand()) * 0.2; printf "\n" } }' > series.xy
printf 'NO_LEGEND\nX_AXIS 0 100\nY_AXIS -2 2\n' > line.set
{
  printf 'NO_LEGEND\nX_AXIS 0 100\nY_AXIS -2 2\n'
  printf 'DRAW_MARKERS'; for _ in $(seq 20); do printf ' 7'; done; echo
  printf 'MARKER_SIZE'; for _ in $(seq 20); do printf ' 0.25'; done; echo
  printf 'DRAW_LINES'; for _ in $(seq 20); do printf ' 0'; done; echo
  for k in $(seq 2 21); do echo "DATA series.xy 1 $k"; done
} > series.set

# best <command...>: "best wall ms, best processor ms, largest peak kB" over the repeats
best() {
  local wall="" cpu="" peak=0
  for _ in $(seq "$repeats"); do
    local start end ms line c r
    start=$(date +%s%N)
    /usr/bin/time -o run.time -f "%M %U %S" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    line=$(tail -n 1 run.time)
    r=${line%% *}
    c=$(echo "$line" | awk '{ printf "%d", ($2 + $3) * 1000 }')
    if [ -z "$wall" ] || [ "$ms" -lt "$wall" ]; then wall=$ms; fi
    if [ -z "$cpu" ] || [ "$c" -lt "$cpu" ]; then cpu=$c; fi
    if [ "$r" -gt "$peak" ]; then peak=$r; fi
  done
  echo "$wall $cpu $peak"
}

row() {
  local label=$1 figures=$2 file=$3
  read -r w c p <<<"$figures"
  printf '%-34s %8s ms %8s ms cpu %8.1f MB   %s bytes\n' "$label" "$w" "$c" "$(awk -v k="$p" 'BEGIN { print k / 1024 }')" \
    "$(stat -c %s "$file")"
}

echo "1600 x 1200, best of $repeats (wall, processor; largest peak memory):"
for shape in small large series; do
  case $shape in
  small) data=line-100000.xy; ours=(-c line.set "$data"); plot="plot '$data' with lines notitle" ;;
  large) data=line-1000000.xy; ours=(-c line.set "$data"); plot="plot '$data' with lines notitle" ;;
  series) ours=(-c series.set); plot="plot for [k=2:21] 'series.xy' using 1:k with points pt 7 ps 0.45 notitle" ;;
  esac
  echo "$shape:"
  figures=$(best "$plotwell" "${ours[@]}" -@ "plotwell.png,f24,1600,1200") && row "  plotwell -@ PNG (24 bit)" "$figures" plotwell.png
  if figures=$(best "$plotwell" "${ours[@]}" -@ "plotwell.emf,f,1600,1200"); then
    row "  plotwell -@ EMF" "$figures" plotwell.emf
  else
    echo "  plotwell -@ EMF: failed"
  fi
  for term in "png size 1600,1200" "pngcairo size 1600,1200" "emf color size 1600,1200"; do
    name=$(echo "$term" | cut -d' ' -f1)
    ext=png
    [ "$name" = emf ] && ext=emf
    figures=$(best gnuplot -e "set xrange [0:100]; set yrange [-2:2]; set terminal $term; set output 'gnuplot-$name.$ext'; $plot")
    row "  gnuplot $name" "$figures" "gnuplot-$name.$ext"
  done
  rm -f plotwell.png plotwell.emf gnuplot-*
done

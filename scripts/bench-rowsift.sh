#!/usr/bin/env bash
# Benchmark of rowsift against the same selections written for mawk and gawk.
#   scripts/bench-rowsift.sh [rows] [rounds]   (default 1000000 rows of an id and ten numbers, 5 rounds)
# Builds rowsift as a release build (build folder $ROWSIFT_BENCH_BUILD, default build-bench/
# of the checkout, shared with the plotwell benchmark; or give the program in $ROWSIFT_EXE),
# installs mawk, gawk and GNU time when missing, and generates the data file in a temporary folder.
# Every program runs on the same one core, in the C locale, round after round in turn; each
# selection's output is checked to be the same bytes for all three. Printed: the median wall time
# of each selection (with its minimum and maximum) and its ratios, the same for the processor time (user + system, which other
# work on a busy machine does not stretch), the processor time of the start on a one-row file
# beside the awks, a C program doing the same selection and a program that does nothing (median,
# minimum and maximum of many runs; and whether the start loaded the window's toolkit), and
# rowsift's peak memory for the full file and a tenth of it (streaming: it should not grow).
#
# The selections, as rowsift settings lines and as an awk user writes them (fields printed as they
# are, OFS set to a tab, rows beginning with '*' passed over):
#   expression  data.txt 1 $3*2+$4 5 +50     NF >= 5 && $5 > 50 && !/^\*/ { print $1, $3*2+$4 }
#   columns     data.txt 1 3                  NF >= 3 && !/^\*/ { print $1, $3 }
#   merge       rowsift/bench/bench.set       rowsift/bench/bench.awk (four selections side by side, read
#                                             as a stream: two more readers of the file fetch the rows of
#                                             the two conditional selections as they are needed)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
rounds=${2:-5}
build=${ROWSIFT_BENCH_BUILD:-$PWD/build-bench}

need=()
for p in mawk gawk time; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

if [ -n "${ROWSIFT_EXE:-}" ]; then
  rowsift=$ROWSIFT_EXE   # an already built program
else
  command -v cmake >/dev/null 2>&1 && command -v ninja >/dev/null 2>&1 || scripts/install-deps.sh
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build" --target rowsift -j 3 >/dev/null 2>&1
  # the programs of the system are built into one program folder
  rowsift=$build/bin/rowsift
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mawk -v rows="$rows" -f rowsift/bench/generate-data.awk > "$work/data.txt"
mawk -v rows="$((rows / 10))" -f rowsift/bench/generate-data.awk > "$work/small.txt"
echo "1 2" > "$work/one.txt"
echo "data file: $rows rows, $(du -h "$work/data.txt" | cut -f1); $rounds rounds"

export QT_QPA_PLATFORM=offscreen ROWSIFT_NO_MESSAGE_BOX=1 TMP="$work" LC_ALL=C
# One core for every program: the last one of those this script may use.
core=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')
echo "core: $core"

d=$work/data.txt
printf '%s 1 $3*2+$4 5 +50\n' "$d" > "$work/expression.set"
printf '%s 1 3\n' "$d" > "$work/columns.set"
sed "s#\$ROWSIFT_BENCH_DATA#$d#" rowsift/bench/bench.set > "$work/merge.set"
printf '%s 1 2\n' "$work/one.txt" > "$work/start.set"
awk_expression='NF >= 5 && $5 > 50 && !/^\*/ { print $1, $3*2+$4 }'
awk_columns='NF >= 3 && !/^\*/ { print $1, $3 }'

# timed <label> <output> <command...>: runs the command on the core, appends its wall seconds and
# its processor seconds to $work/<label>.times.
timed() {
  local label=$1 out=$2; shift 2
  local t0=$EPOCHREALTIME
  /usr/bin/time -f "%U %S" -o "$work/cpu" taskset -c "$core" "$@" > "$out"
  local t1=$EPOCHREALTIME
  echo "$t0 $t1 $(cat "$work/cpu")" | awk '{ printf "%.6f %.2f\n", $2 - $1, $3 + $4 }' >> "$work/$label.times"
}

for ((round = 1; round <= rounds; round++)); do
  for s in expression columns merge; do
    timed "rowsift-$s" /dev/null "$rowsift" "$work/$s.set" -o "$work/rowsift-$s.out"
  done
  for a in mawk gawk; do
    timed "$a-expression" "$work/$a-expression.out" "$a" -v 'OFS=\t' "$awk_expression" "$d"
    timed "$a-columns" "$work/$a-columns.out" "$a" -v 'OFS=\t' "$awk_columns" "$d"
    timed "$a-merge" "$work/$a-merge.out" "$a" -f rowsift/bench/bench.awk "$d"
  done
done
# Starts are short: more rounds, each program in turn, their processor time counted in
# microseconds (cputime); a C program that does the same selection is the floor.
cc -O2 -o "$work/cputime" rowsift/bench/cputime.c
cc -O2 -o "$work/select" rowsift/bench/select.c
started() {
  local label=$1 out=$2; shift 2
  taskset -c "$core" "$work/cputime" "$work/cpu-us" "$@" > "$out"
  cat "$work/cpu-us" >> "$work/$label.us"
}
for ((round = 1; round <= 20 * rounds; round++)); do
  started rowsift-start "$work/rowsift-start.stdout" "$rowsift" "$work/start.set" -o "$work/rowsift-start.out"
  started mawk-start "$work/mawk-start.out" mawk -v 'OFS=\t' '{ print $1, $2 }' "$work/one.txt"
  started gawk-start "$work/gawk-start.out" gawk -v 'OFS=\t' '{ print $1, $2 }' "$work/one.txt"
  started c-start "$work/c-start.out" "$work/select" "$work/one.txt"
  started true-start /dev/null /bin/true
done

for s in expression columns merge; do
  for a in mawk gawk; do
    if cmp -s "$work/rowsift-$s.out" "$work/$a-$s.out"; then
      echo "output $s: rowsift and $a agree"
    else
      echo "output $s: rowsift and $a DIFFER"
    fi
  done
done
for p in rowsift mawk gawk c; do
  [ "$(cat "$work/$p-start.out")" = "$(printf '1\t2')" ] || echo "output start: $p DIFFERS"
done
# The start must not load the window's toolkit: the libraries the dynamic loader brings in.
qt=$(LD_DEBUG=libs "$rowsift" "$work/start.set" -o "$work/rowsift-start.out" 2>&1 | grep -c 'calling init:.*libQt' || true)
echo "toolkit libraries loaded by the start: $qt"

# median <label> <column>: the median of the label's wall (1) or processor (2) times
median() { awk -v c="$2" '{ print $c }' "$work/$1.times" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
# spread_of <label> <column>: "median (min..max)" of the label's times
spread_of() { awk -v c="$2" '{ print $c }' "$work/$1.times" | sort -n | awk '{ v[NR] = $1 } END {
  printf "%.3f (%.2f..%.2f)", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'; }
table() {
  local column=$1 title=$2; shift 2
  printf '\n%-12s %20s %20s %20s %14s %14s\n' "$title" rowsift mawk gawk rowsift/mawk rowsift/gawk
  for s in "$@"; do
    r=$(median "rowsift-$s" "$column"); m=$(median "mawk-$s" "$column"); g=$(median "gawk-$s" "$column")
    awk -v s="$s" -v r="$r" -v m="$m" -v g="$g" -v rs="$(spread_of "rowsift-$s" "$column")" \
      -v ms="$(spread_of "mawk-$s" "$column")" -v gs="$(spread_of "gawk-$s" "$column")" 'BEGIN {
      printf "%-12s %20s %20s %20s %14.2f %14.2f\n", s, rs, ms, gs, (m > 0 ? r / m : 0), (g > 0 ? r / g : 0) }'
  done
}
table 1 "wall (s)" expression columns merge
table 2 "cpu (s)" expression columns merge

# spread <label>: the median processor time of a start in ms, with its minimum and maximum
spread() { sort -n "$work/$1.us" | awk '{ v[NR] = $1 / 1000 } END {
  printf "%7.2f (%.2f..%.2f)", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'; }
echo
echo "start on a one-row file, processor ms, median (min..max) of $((20 * rounds)):"
for p in rowsift mawk gawk c true; do
  printf '  %-8s %s\n' "$p" "$(spread "$p-start")"
done
r=$(spread rowsift-start | awk '{ print $1 }'); g=$(spread gawk-start | awk '{ print $1 }')
awk -v r="$r" -v g="$g" 'BEGIN { printf "  rowsift - gawk: %+.2f ms (the bound: at most +10)\n", r - g }'

# Peak memory of the merge, on the full file and on a tenth of it.
sed "s#\$ROWSIFT_BENCH_DATA#$work/small.txt#" rowsift/bench/bench.set > "$work/merge-small.set"
/usr/bin/time -f "%M" -o "$work/full.kib" taskset -c "$core" "$rowsift" "$work/merge.set" -o "$work/peak.out"
/usr/bin/time -f "%M" -o "$work/small.kib" taskset -c "$core" "$rowsift" "$work/merge-small.set" -o "$work/peak.out"
echo
echo "rowsift peak memory (merge): $(cat "$work/full.kib") KiB on $rows rows, $(cat "$work/small.kib") KiB on $((rows / 10)) rows"
for a in mawk gawk; do
  /usr/bin/time -f "%M" -o "$work/$a.kib" taskset -c "$core" "$a" -f rowsift/bench/bench.awk "$d" > /dev/null
done
echo "awk peak memory (merge, read as a stream): mawk $(cat "$work/mawk.kib") KiB, gawk $(cat "$work/gawk.kib") KiB"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 minutes) on $(getconf _NPROCESSORS_ONLN) cores"

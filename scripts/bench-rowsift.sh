#!/usr/bin/env bash
# Benchmark of rowsift against the same selections written for mawk and gawk, one selection for
# every kind of expression and condition a settings line can hold, on data files of several sizes.
#   scripts/bench-rowsift.sh [sizes] [rounds]
#     sizes   rows of the data files, comma-separated (default 100000,1000000,10000000)
#     rounds  rounds of each selection on each file (default 3; the starts run 20 times as many)
# Builds rowsift as a release build (build folder $ROWSIFT_BENCH_BUILD, default build-bench/
# of the checkout, shared with the plotwell benchmark; or give the program in $ROWSIFT_EXE),
# installs mawk, gawk and GNU time when missing, and generates the data files (an id and ten
# numbers with four decimals a row, rowsift/bench/generate-data.awk) in a temporary folder.
# Every program runs on the same one core, in the C locale (the awks' fastest set-up: bytes, no
# multibyte characters), round after round in turn; each selection's output is checked to be the
# same bytes for all three. Printed for each file: the median processor time of each selection
# (user + system, which other work on a busy machine does not stretch) with its minimum and
# maximum, the same for the wall time, and rowsift's ratios to each awk; then the processor time
# of the start on a one-row file beside the awks, a C program doing the same selection and a
# program that does nothing (and whether the start loaded the window's toolkit), and rowsift's
# peak memory for the largest file and a tenth of it (streaming: it should not grow).
#
# The selections, as rowsift settings lines and as an awk user writes them (fields printed as they
# are, values with "%g", rows beginning with '*' passed over):
#   columns     D 1 3                          { print $1, $3 }
#   greater     D 1 3 4 +50                    $4 > 50 { print $1, $3 }
#   arithmetic  D 1 $3*2+$4 5 +50              $5 > 50 { printf "%s\t%g\n", $1, $3*2+$4 }
#   functions   D 1 SQRT($3)+ABS($4-50)        sqrt($3) and the absolute value written out
#   max         D 1 MAX($3,$4)                 ($3 > $4 ? $3 : $4)
#   min         D 1 MIN($3,$4)*2               ($3 < $4 ? $3 : $4) * 2
#   if          D 1 IF($3>50){$3}ELSE{$4*2}    ($3 > 50 ? $3 : $4 * 2)
#   sum         D 1 S=S+$3                     s += $3 (a running sum down the rows)
#   contains    D 1 3 2 ?12                    index($2, "12")
#   line        D 1 3 0 12.3                   index($0, "12.3") (a whole-line "contains")
#   divisible   D 1 3 1 %7                     $1 % 7 == 0
#   merge       rowsift/bench/bench.set        rowsift/bench/bench.awk (four selections side by
#                                              side, read as a stream: two more readers of the file
#                                              fetch the rows of the two conditional selections)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=${1:-100000,1000000,10000000}
rounds=${2:-3}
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
  cmake --build "$build" --target rowsift -j 2 >/dev/null 2>&1
  # the programs of the system are built into one program folder
  rowsift=$build/bin/rowsift
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen ROWSIFT_NO_MESSAGE_BOX=1 TMP="$work" LC_ALL=C
# One core for every program: the last one of those this script may use.
core=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')
echo "core: $core; $rounds rounds; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
cc -O2 -o "$work/cputime" rowsift/bench/cputime.c
cc -O2 -o "$work/select" rowsift/bench/select.c

names=(columns greater arithmetic functions max min if sum contains line divisible merge)
declare -A setting awk
setting[columns]='1 3';                   awk[columns]='{ print $1, $3 }'
setting[greater]='1 3 4 +50';             awk[greater]='$4 > 50 { print $1, $3 }'
setting[arithmetic]='1 $3*2+$4 5 +50';    awk[arithmetic]='$5 > 50 { printf "%s\t%g\n", $1, $3*2+$4 }'
setting[functions]='1 SQRT($3)+ABS($4-50)'
awk[functions]='{ d = $4 - 50; printf "%s\t%g\n", $1, sqrt($3) + (d < 0 ? -d : d) }'
setting[max]='1 MAX($3,$4)';              awk[max]='{ printf "%s\t%g\n", $1, ($3 > $4 ? $3 : $4) }'
setting[min]='1 MIN($3,$4)*2';            awk[min]='{ printf "%s\t%g\n", $1, ($3 < $4 ? $3 : $4) * 2 }'
setting[if]='1 IF($3>50){$3}ELSE{$4*2}';  awk[if]='{ printf "%s\t%g\n", $1, ($3 > 50 ? $3 : $4 * 2) }'
setting[sum]='1 S=S+$3';                  awk[sum]='{ s += $3; printf "%s\t%g\n", $1, s }'
setting[contains]='1 3 2 ?12';            awk[contains]='index($2, "12") { print $1, $3 }'
setting[line]='1 3 0 12.3';               awk[line]='index($0, "12.3") { print $1, $3 }'
setting[divisible]='1 3 1 %7';            awk[divisible]='$1 % 7 == 0 { print $1, $3 }'

# timed <label> <output> <command...>: runs the command on the core; appends its wall seconds and
# its processor seconds to $work/<label>.times.
timed() {
  local label=$1 out=$2; shift 2
  local t0=$EPOCHREALTIME
  taskset -c "$core" "$work/cputime" "$work/cpu-us" "$@" > "$out"
  local t1=$EPOCHREALTIME
  echo "$t0 $t1 $(cat "$work/cpu-us")" | awk '{ printf "%.6f %.6f\n", $2 - $1, $3 / 1e6 }' >> "$work/$label.times"
}
# spread_of <label> <column>: "median (min..max)" of the label's wall (1) or processor (2) times
spread_of() { awk -v c="$2" '{ print $c }' "$work/$1.times" | sort -n | awk '{ v[NR] = $1 } END {
  printf "%.3f (%.3f..%.3f)", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'; }
median_of() { spread_of "$1" "$2" | cut -d' ' -f1; }
table() {
  local size=$1 column=$2 title=$3
  printf '\n%-11s %24s %24s %24s %8s %8s\n' "$title" rowsift mawk gawk "/mawk" "/gawk"
  for s in "${names[@]}"; do
    local r m g
    r=$(median_of "$size-rowsift-$s" "$column"); m=$(median_of "$size-mawk-$s" "$column"); g=$(median_of "$size-gawk-$s" "$column")
    awk -v s="$s" -v r="$r" -v m="$m" -v g="$g" -v rs="$(spread_of "$size-rowsift-$s" "$column")" \
      -v ms="$(spread_of "$size-mawk-$s" "$column")" -v gs="$(spread_of "$size-gawk-$s" "$column")" 'BEGIN {
      printf "%-11s %24s %24s %24s %8.2f %8.2f\n", s, rs, ms, gs, (m > 0 ? r / m : 0), (g > 0 ? r / g : 0) }'
  done
}

largest=0
IFS=, read -r -a size_list <<< "$sizes"
for rows in "${size_list[@]}"; do
  d=$work/data-$rows.txt
  mawk -v rows="$rows" -f rowsift/bench/generate-data.awk > "$d"
  [ "$rows" -gt "$largest" ] && largest=$rows
  for s in "${names[@]}"; do
    if [ "$s" = merge ]; then
      sed "s#\$ROWSIFT_BENCH_DATA#$d#" rowsift/bench/bench.set > "$work/$s.set"
    else
      printf '%s %s\n' "$d" "${setting[$s]}" > "$work/$s.set"
    fi
  done
  for ((round = 1; round <= rounds; round++)); do
    for s in "${names[@]}"; do
      # The output of the round before is removed first, outside the timing, on both sides: freeing
      # a large file's pages takes milliseconds of system time, which the awks' redirection would
      # pay in the shell and rowsift (writing its table whole under another name and renaming it
      # into place) in the program.
      rm -f "$work/rowsift-$s.out" "$work/mawk-$s.out" "$work/gawk-$s.out"
      timed "$rows-rowsift-$s" /dev/null "$rowsift" "$work/$s.set" -o "$work/rowsift-$s.out"
      for a in mawk gawk; do
        if [ "$s" = merge ]; then
          timed "$rows-$a-$s" "$work/$a-$s.out" "$a" -f rowsift/bench/bench.awk "$d"
        else
          timed "$rows-$a-$s" "$work/$a-$s.out" "$a" -v 'OFS=\t' "/^\*/ { next } ${awk[$s]}" "$d"
        fi
      done
    done
  done
  echo
  echo "data file: $rows rows, $(du -h "$d" | cut -f1)"
  for s in "${names[@]}"; do
    for a in mawk gawk; do
      cmp -s "$work/rowsift-$s.out" "$work/$a-$s.out" || echo "output $s: rowsift and $a DIFFER"
    done
  done
  echo "outputs checked: every selection's output is the same bytes for rowsift, mawk and gawk unless said above"
  table "$rows" 2 "cpu (s)"
  table "$rows" 1 "wall (s)"
  [ "$rows" = "${size_list[-1]}" ] || rm -f "$d"
done

# Starts are short: more rounds, each program in turn, their processor time counted in
# microseconds; a C program that does the same selection is the floor.
echo "1 2" > "$work/one.txt"
printf '%s 1 2\n' "$work/one.txt" > "$work/start.set"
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
for p in rowsift mawk gawk c; do
  [ "$(cat "$work/$p-start.out")" = "$(printf '1\t2')" ] || echo "output start: $p DIFFERS"
done
# The start must not load the window's toolkit: the libraries the dynamic loader brings in.
qt=$(LD_DEBUG=libs "$rowsift" "$work/start.set" -o "$work/rowsift-start.out" 2>&1 | grep -c 'calling init:.*libQt' || true)
echo
echo "toolkit libraries loaded by the start: $qt"
spread() { sort -n "$work/$1.us" | awk '{ v[NR] = $1 / 1000 } END {
  printf "%7.2f (%.2f..%.2f)", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'; }
echo "start on a one-row file, processor ms, median (min..max) of $((20 * rounds)):"
for p in rowsift mawk gawk c true; do
  printf '  %-8s %s\n' "$p" "$(spread "$p-start")"
done
r=$(spread rowsift-start | awk '{ print $1 }'); g=$(spread gawk-start | awk '{ print $1 }')
awk -v r="$r" -v g="$g" 'BEGIN { printf "  rowsift - gawk: %+.2f ms (the bound: at most +10)\n", r - g }'

# Memory: streaming, so the peak does not grow with the file.
d=$work/data-$largest.txt
if [ -f "$d" ]; then
  printf '%s 1 3\n' "$d" > "$work/memory.set"
  head -n $((largest / 10)) "$d" > "$work/tenth.txt"
  printf '%s 1 3\n' "$work/tenth.txt" > "$work/memory-tenth.set"
  full=$(/usr/bin/time -f %M "$rowsift" "$work/memory.set" -o "$work/memory.out" 2>&1 >/dev/null | tail -1)
  tenth=$(/usr/bin/time -f %M "$rowsift" "$work/memory-tenth.set" -o "$work/memory.out" 2>&1 >/dev/null | tail -1)
  echo "rowsift peak memory: $full KB on $largest rows, $tenth KB on a tenth of them"
fi

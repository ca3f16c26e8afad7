#!/usr/bin/env bash
# Sweep of rowsift against mawk over the shapes of data and selections a user meets: rows, columns,
# numbers or text, how many output columns, "%g" values, conditions of each kind (numeric,
# divisible, contains, differs, whole-line contains), several selections side by side.
#   scripts/bench-rowsift.sh [--full] [sizes] [rounds]
#     --full  the whole sweep (the default sizes and rounds; the word may be left out)
#     sizes   rows of the data files, comma-separated (default 100000,1000000,10000000)
#     rounds  rounds of each cell (default 3; files below 1,000,000 rows run 5 times as many, the
#             starts 20 times as many)
#   ROWSIFT_BENCH_MAX_FIELDS   the largest file in fields (rows x columns, default 200000000): a
#                              wide shape runs only the sizes that stay within it
#   ROWSIFT_BENCH_CELLS        a regular expression: only the cells whose names match it
# Builds rowsift as a release build (build folder $ROWSIFT_BENCH_BUILD, default build-bench/ of the
# checkout; or give the program in $ROWSIFT_EXE), installs mawk, gawk and GNU time when missing,
# and generates the data files (rowsift/bench/generate-shape.awk) in a temporary folder.
#
# Each cell is one selection on one data file, written as rowsift settings lines and as the mawk
# program a user writes for it (fields printed as they are, values with "%g", rows beginning with
# '*' passed over). Both run on the same one core, in the C locale, in the same run, round after
# round in turn (the order swapped each round); each cell's output is checked to be the same bytes
# for both, and not empty. rowsift runs as in batch use, without a display (no progress window, no toolkit).
# Printed: one table of every cell with the median processor time (user + system) of each program
# and their ratio beside its bound (0.5 from 1,000,000 rows, 1.0 below), the peak memory of each
# and their ratio beside its bound (4.0), the rows each wrote, and the worst cell; then the start on a one-row file.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${1:-}" = --full ] && shift
sizes=${1:-100000,1000000,10000000}
rounds=${2:-3}
max_fields=${ROWSIFT_BENCH_MAX_FIELDS:-200000000}
only=${ROWSIFT_BENCH_CELLS:-.}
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
export ROWSIFT_NO_MESSAGE_BOX=1 TMP="$work" LC_ALL=C
# batch use: nobody sees a window
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
# One core for every program: the last one of those this script may use.
core=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')
model=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
echo "rowsift: $rowsift"
echo "mawk: $(mawk -W version 2>&1 | head -1)"
echo "core: $core ($model); $rounds rounds ($((5 * rounds)) below 1,000,000 rows); load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
cc -O2 -o "$work/cputime" rowsift/bench/cputime.c
cc -O2 -o "$work/select" rowsift/bench/select.c

# The cells: name, shape (columns and kind of the data file), rowsift settings lines (D stands for
# the data file; "|" separates lines) and the mawk program.
cells=()
cell() { cells+=("$1"); shape[$1]=$2; setting[$1]=$3; awk[$1]=$4; }
declare -A shape setting awk
# fields copied as they are
cell copy-3col        3:num    'D 1 3'                        '{ print $1, $3 }'
cell copy-11col       11:num   'D 1 3'                        '{ print $1, $3 }'
cell text-9col        10:text  'D ! 2|D ! 3|D ! 4|D ! 5|D ! 6|D ! 7|D ! 8|D ! 9|D ! 10' \
                               '{ print $2, $3, $4, $5, $6, $7, $8, $9, $10 }'
cell text-2col        10:text  'D 1 5'                        '{ print $1, $5 }'
cols120=""; awk120=""
for k in $(seq 6 6 120); do cols120+="${cols120:+|}D ! $k"; awk120+="${awk120:+, }\$$k"; done
cell copy-20of120     120:num  "$cols120"                     "{ print $awk120 }"
cols500=""; awk500=""
for k in $(seq 25 25 500); do cols500+="${cols500:+|}D ! $k"; awk500+="${awk500:+, }\$$k"; done
cell copy-20of500     500:num  "$cols500"                     "{ print $awk500 }"
# values written with "%g"
g10=""; awkg10=""
for k in $(seq 2 11); do g10+="${g10:+|}D ! \$$k*1"; awkg10+="${awkg10:+ \"\\t\" }sprintf(\"%g\", \$$k)"; done
cell g-10col          11:num   "$g10"                         "{ print $awkg10 }"
cell arithmetic       11:num   'D 1 $3*2+$4 5 +50'            '$5 > 50 { printf "%s\t%g\n", $1, $3*2+$4 }'
cell functions        11:num   'D 1 SQRT($3)+ABS($4-50)'      '{ d = $4 - 50; printf "%s\t%g\n", $1, sqrt($3) + (d < 0 ? -d : d) }'
cell max              11:num   'D 1 MAX($3,$4)'               '{ printf "%s\t%g\n", $1, ($3 > $4 ? $3 : $4) }'
cell if               11:num   'D 1 IF($3>50){$3}ELSE{$4*2}'  '{ printf "%s\t%g\n", $1, ($3 > 50 ? $3 : $4 * 2) }'
cell sum              11:num   'D 1 S=S+$3'                   '{ s += $3; printf "%s\t%g\n", $1, s }'
# conditions of each kind (the words of the text files take their letters in turn from a-e, h-l
# and o-s: "cho" is a word of about one row in a thousand and begins words on one line in eight)
cell greater          11:num   'D 1 3 4 +50'                  '$4 > 50 { print $1, $3 }'
cell divisible        11:num   'D 1 3 1 %7'                   '$1 % 7 == 0 { print $1, $3 }'
cell contains         11:num   'D 1 3 2 ?12'                  'index($2, "12") { print $1, $3 }'
cell line-contains    11:num   'D 1 3 0 12.3'                 'index($0, "12.3") { print $1, $3 }'
cell text-line        10:text  'D 1 2 0 cho'                  'index($0, "cho") { print $1, $2 }'
cell differs-contains 10:text  'D 1 2 3 !cho 4 ?ah'           '$3 != "cho" && index($4, "ah") { print $1, $2 }'
cell equals-text      10:text  'D 1 3 2 cho'                  '$2 == "cho" { print $1, $3 }'
cell three-of-120     120:num  'D 1 2 30 +50 60 -=25 90 ?12'  '$30 > 50 && $60 <= 25 && index($90, "12") { print $1, $2 }'
# several selections side by side on one file (rowsift/bench/bench.set and bench.awk)
cell merge            11:num   '@rowsift/bench/bench.set'     '@rowsift/bench/bench.awk'

# timed <label> <output> <command...>: runs the command on the core; appends its processor seconds
# and its peak memory in KB to $work/<label>.times.
timed() {
  local label=$1 out=$2; shift 2
  taskset -c "$core" "$work/cputime" "$work/cpu-us" "$@" > "$out"
  awk '{ printf "%.6f %d\n", $1 / 1e6, $2 }' "$work/cpu-us" >> "$work/$label.times"
}
median_of() { awk -v c="$2" '{ print $c }' "$work/$1.times" | sort -n | awk '{ v[NR] = $1 } END {
  printf "%.4f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

printf '%s\n' "cell|shape|rows|rowsift s|mawk s|time ratio|bound|rowsift MB|mawk MB|memory ratio|bound|within|rows out" > "$work/table"
IFS=, read -r -a size_list <<< "$sizes"
shapes=$(for c in "${cells[@]}"; do echo "${shape[$c]}"; done | sort -u)
for rows in "${size_list[@]}"; do
  for sh in $shapes; do
    cols=${sh%%:*}; kind=${sh##*:}
    [ $((rows * cols)) -le "$max_fields" ] || continue
    run=()
    for c in "${cells[@]}"; do
      [ "${shape[$c]}" = "$sh" ] && [[ $c =~ $only ]] && run+=("$c")
    done
    [ ${#run[@]} -gt 0 ] || continue
    d=$work/data.txt
    mawk -v rows="$rows" -v cols="$cols" -v kind="$kind" -f rowsift/bench/generate-shape.awk > "$d"
    for c in "${run[@]}"; do
      if [[ ${setting[$c]} == @* ]]; then
        sed "s#\$ROWSIFT_BENCH_DATA#$d#" "${setting[$c]#@}" > "$work/$c.set"
      else
        tr '|' '\n' <<< "${setting[$c]}" | sed "s#^D #$d #" > "$work/$c.set"
      fi
    done
    # A short file is mostly the start of both programs (loading, the first touch of each page),
    # where one start slowed by the machine moves a median of a few rounds: more rounds there.
    cell_rounds=$rounds; [ "$rows" -lt 1000000 ] && cell_rounds=$((5 * rounds))
    for ((round = 1; round <= cell_rounds; round++)); do
      for c in "${run[@]}"; do
        label=$rows-$c
        # The output of the round before is removed first, outside the timing, on both sides.
        rm -f "$work/rowsift.out" "$work/mawk.out"
        for p in $( ((round % 2)) && echo "rowsift mawk" || echo "mawk rowsift"); do
          if [ "$p" = rowsift ]; then
            timed "$label-rowsift" /dev/null "$rowsift" "$work/$c.set" -o "$work/rowsift.out"
          elif [[ ${awk[$c]} == @* ]]; then
            timed "$label-mawk" "$work/mawk.out" mawk -f "${awk[$c]#@}" "$d"
          else
            timed "$label-mawk" "$work/mawk.out" mawk -v 'OFS=\t' "/^\*/ { next } ${awk[$c]}" "$d"
          fi
        done
        if ! cmp -s "$work/rowsift.out" "$work/mawk.out"; then
          echo "output of $c on $rows rows: rowsift and mawk DIFFER"
          diff <(head -3 "$work/rowsift.out") <(head -3 "$work/mawk.out") || true
          touch "$work/$label.differs"
        elif [ ! -s "$work/mawk.out" ]; then
          # equal and empty: neither program wrote a row, the cell measures nothing
          echo "output of $c on $rows rows: EMPTY on both sides"
          touch "$work/$label.differs"
        fi
        wc -l < "$work/mawk.out" > "$work/$label.lines"
      done
    done
    for c in "${run[@]}"; do
      label=$rows-$c
      r=$(median_of "$label-rowsift" 1); m=$(median_of "$label-mawk" 1)
      rk=$(median_of "$label-rowsift" 2); mk=$(median_of "$label-mawk" 2)
      bound=1.0; [ "$rows" -ge 1000000 ] && bound=0.5
      same=yes; [ -f "$work/$label.differs" ] && same=DIFFERS
      awk -v c="$c" -v sh="$cols $kind" -v rows="$rows" -v r="$r" -v m="$m" -v rk="$rk" -v mk="$mk" -v b="$bound" \
          -v same="$same" -v lines="$(cat "$work/$label.lines")" 'BEGIN {
        t = (m > 0 ? r / m : 99); k = (mk > 0 ? rk / mk : 99)
        ok = (t <= b && k <= 4 && same == "yes") ? "yes" : (same == "yes" ? "NO" : "NO (outputs differ or empty)")
        printf "%s|%s|%d|%.3f|%.3f|%.2f|%.1f|%.1f|%.1f|%.2f|4.0|%s|%d\n", c, sh, rows, r, m, t, b, rk / 1024, mk / 1024, k, ok, lines
      }' >> "$work/table"
    done
    rm -f "$d"
  done
done

echo
column -t -s '|' "$work/table"
echo
awk -F'|' 'NR > 1 { s = $6 / $7; if ($10 / $11 > s) s = $10 / $11
  if (s > worst) { worst = s; name = $1 " (" $2 ", " $3 " rows): time " $6 "x, memory " $10 "x" }
  if ($12 != "yes") out++; n++ }
  END { printf "worst cell: %s (%.2f of its bound)\n%d of %d cells within their bounds\n", name, worst, n - out, n }' "$work/table"

# Starts are short: more rounds, each program in turn, their processor time counted in
# microseconds; a C program that does the same selection is the floor.
echo "1 2" > "$work/one.txt"
printf '%s 1 2\n' "$work/one.txt" > "$work/start.set"
started() {
  local label=$1 out=$2; shift 2
  taskset -c "$core" "$work/cputime" "$work/cpu-us" "$@" > "$out"
  cut -d' ' -f1 "$work/cpu-us" >> "$work/$label.us"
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

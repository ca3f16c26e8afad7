#!/usr/bin/env bash
# Writes plotwell/app/export_code_order.txt, the order in which the export program's functions are
# laid out when it links (lld only): the functions that export runs execute, grouped by the formats
# whose runs execute them (those of every format first), within a group those that most runs
# execute first. A run's pages of code then lie near each other instead of spread over the whole
# program, and fewer of them become resident (the kernel maps the neighbours of every page of a
# file that a run touches).
#
# The list is taken from the export runs under valgrind's callgrind: every kind of drawing (lines,
# markers, bars, areas, labels, a page of axes, a legend and texts in each font) on linear and
# logarithmic axes, each to a PNG picture, an enhanced metafile and a PostScript page. A function
# the list does not name (new code, or one renamed since) is laid out after the listed ones, as
# before: run this again when the export's code has changed much.
#
#   plotwell/app/bench/export-code-order.sh
#     BUILD_DIR=<folder>  release build folder (default: $TMPDIR/quelm-export-order)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${BUILD_DIR:-${TMPDIR:-/tmp}/quelm-export-order}
command -v valgrind >/dev/null 2>&1 || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 2; }
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target plotwell_export_program -j "$(nproc)" >/dev/null
program=$build/bin/plotwell_export

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
mkdir win
export QUELM_WINDIR="$work/win" QT_QPA_PLATFORM=offscreen

awk 'BEGIN { srand(3)
  for (i = 0; i < 2000; i++) printf "%.6g %.5g w%d\n", 1 + 999 * rand(), 10 ^ (-1 + 3 * rand()), i % 100 }' > data.xy
kinds=(lines markers bars areas labels page)
settings() { # settings <kind> <0 or 1: logarithmic axes>
  if [ "$1" != page ]; then
    printf 'NO_LEGEND\nNO_AXIS\nX_AXIS 1 1000 ! ! ! %d\nY_AXIS 0.1 100 ! ! ! %d\nXY_COLUMNS 1,2\n' "$2" "$2"
  fi
  case $1 in
  lines) ;;
  markers) printf 'DRAW_MARKERS 7\nMARKER_SIZE 0.25\nDRAW_LINES 0\n' ;;
  bars) printf 'DRAW_BARS 1\nDRAW_LINES 0\n' ;;
  areas) printf 'DRAW_AREA ALL\nDRAW_LINES 0\n' ;;
  labels) printf 'DRAW_LINES 0\nDRAW_LABELS ! 1 2 3\n' ;;
  page)
    printf 'X_AXIS 1 1000 ! ! ! %d\nY_AXIS 0.1 100 ! ! ! 1\nXY_COLUMNS 1,2\nLEGEND Runoff\n' "$2"
    printf 'X_TEXT Distance (km)\nY_TEXT Leaching (mm)\n'
    for font in HELVETICA "HELVETICA BOLD" TIMES_ROMAN "TIMES_ROMAN ITALIC" COURIER SYMBOL; do
      printf 'FONT %s\nTEXT %s 20,%d 3\n' "$font" "'Text x@P2@P'" $((20 + ${#font}))
    done
    ;;
  esac
}
profiles=()
for kind in "${kinds[@]}"; do
  for log in 0 1; do
    # (an area reaches down to 0, which a logarithmic axis does not hold)
    [ "$kind" = areas ] && [ "$log" = 1 ] && continue
    settings "$kind" "$log" > "$kind-$log.set"
    for format in emf png ps; do
      case $format in
      ps) out=(-lC -S "out.ps" -@ "unused.png,f24,10,10") ;;
      *) out=(-@ "out.$format,f24,1600,1200") ;;
      esac
      profile=$kind-$log-$format.callgrind
      valgrind --tool=callgrind --demangle=no --callgrind-out-file="$profile" \
        "$program" -c "$kind-$log.set" data.xy "${out[@]}" >"$profile.log" 2>&1 || {
        cat "$profile.log" >&2
        echo "the export of $kind ($format) failed" >&2
        exit 1
      }
      profiles+=("$profile")
    done
  done
done

python3 - "$root/scripts" "$program" "$root/plotwell/app/export_code_order.txt" "${profiles[@]}" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from callgrind_functions import executed
program, target, profiles = sys.argv[2], sys.argv[3], sys.argv[4:]
runs = {}     # function: the number of runs that executed it
formats = {}  # function: the formats of the runs that executed it
for path in profiles:
    fmt = path.rsplit('-', 1)[1].split('.')[0]
    for name in executed(path, program):
        runs[name] = runs.get(name, 0) + 1
        formats.setdefault(name, set()).add(fmt)
# The functions of all formats first, then those of the metafile and the picture, the metafile's
# own, those of the metafile and the page, the page's own, those of the page and the picture and
# the picture's own: the functions of each format lie in one stretch or two. Within a group, those
# that most runs executed first, then by name (the profiles list functions in no fixed order).
groups = [{'emf', 'png', 'ps'}, {'emf', 'png'}, {'emf'}, {'emf', 'ps'}, {'ps'}, {'png', 'ps'}, {'png'}]
order = sorted(runs, key=lambda name: (groups.index(formats[name]), -runs[name], name))
with open(target, 'w') as out:
    out.write('# The export program\'s functions in the order they are laid out in it (lld); made by\n')
    out.write('# plotwell/app/bench/export-code-order.sh from %d export runs.\n' % len(profiles))
    out.write('\n'.join(order) + '\n')
print('%d functions from %d runs written to %s' % (len(order), len(profiles), target))
EOF

#!/usr/bin/env bash
# Writes components/grid/demo/grid_demo_code_order.txt, the order in which grid_demo's functions are
# laid out when it links (lld only): the functions that its runs on a CSV file execute (the window
# opened on the file, a click on column 1's header, page-downs), those that every run executes
# first, then those of fewer runs, and last those that only the sample data (no file) executes. A
# run's pages of code then lie near each other instead of spread over the whole program, and fewer
# of them become resident (the kernel maps the neighbours of every page of a file that a run
# touches).
#
# The list is taken from runs under valgrind's callgrind on small files of the benchmark's
# generator (grid_stringgrid_sweep_bench make), one for each kind of column 1, a wide one, and one
# as long as the benchmark's (200,000 rows, read a stretch at a time where it is mapped), paged down
# as the benchmark pages it. A function the list does not name (new code, or one renamed since) is
# laid out after the listed ones, as before: run this again when the grid's code has changed much.
#
#   components/grid/bench/grid-demo-code-order.sh
#     BUILD_DIR=<folder>  optimised build folder (default: $TMPDIR/quelm-grid-demo-order)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${BUILD_DIR:-${TMPDIR:-/tmp}/quelm-grid-demo-order}
command -v valgrind >/dev/null 2>&1 || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 2; }
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target grid_demo grid_stringgrid_sweep_bench quelm_journey_driver -j "$(nproc)" >/dev/null
find_program() { find "$build" -name "$1" -type f -perm -u+x | head -n 1; }
demo=$(find_program grid_demo)
maker=$(find_program grid_stringgrid_sweep_bench)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
export HOME=$work XDG_RUNTIME_DIR=$work QT_PLUGIN_PATH=$build/journey_plugins QT_QPA_GENERIC_PLUGINS=quelmjourney
export QT_QPA_PLATFORM=offscreen:configfile=$root/tests/screens/desk-1280x1024.json QUELM_JOURNEY_OUT=$work/out
# the window idle on the file (its status line reads the rows), a click on column 1's header (left of
# its filter button), page-downs
cat > file.journey <<'EOF'
timeout 120000
window ^String grid:
text name=Status is ^Rows shown: \d
click name=Grid at 70,10
text name=Status is ^Rows shown: \d+ of \d+; cell 1,1:
key PgDown PgDown PgDown PgDown PgDown PgDown PgDown PgDown PgDown PgDown
text name=Status is ; cell 1,\d\d+:
close
EOF
printf 'timeout 120000\nwindow ^String grid:\nclose\n' > sample.journey
# the benchmark's page-down step: page-downs on the idle window, no click before them
grep -v '^click\|cell 1,1:' file.journey > pagedown.journey

profiles=()
profile() { # profile <name> <journey> [file]
  QUELM_JOURNEY_SCRIPT=$work/$2 valgrind --tool=callgrind --demangle=no --callgrind-out-file="$1.callgrind" \
    "$demo" "${@:3}" >"$1.log" 2>&1 || { cat "$1.log" >&2; echo "the run $1 failed" >&2; exit 1; }
  profiles+=("$1.callgrind")
}
mixed=(date name comma multi int)
for kind in int dec comma date name multi notes sparse codes; do
  kinds=$kind
  for k in "${mixed[@]}"; do [ "$k" = "$kind" ] || kinds+=,$k; done
  "$maker" make "$kind.csv" 3000 10 "$kinds"
  profile "file-$kind" file.journey "$kind.csv"
done
"$maker" make wide.csv 20 2000 date,name,comma,multi,int
profile file-wide file.journey wide.csv
"$maker" make long.csv 200000 10 int,date,name,comma,multi
profile file-long pagedown.journey long.csv
profile sample sample.journey

python3 - "$root/scripts" "$demo" "$root/components/grid/demo/grid_demo_code_order.txt" "${profiles[@]}" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from callgrind_functions import executed
program, target, profiles = sys.argv[2], sys.argv[3], sys.argv[4:]
runs = {}      # function: the number of file runs that executed it
sample = set() # the functions the sample run executed
for path in profiles:
    seen = executed(path, program, skipped=('0x', '('))
    if path.startswith('sample'):
        sample = seen
    else:
        for name in seen:
            runs[name] = runs.get(name, 0) + 1
# The file runs' functions, those of most runs first (then by name: the profiles list functions in
# no fixed order), then those the sample data alone executes.
order = sorted(runs, key=lambda name: (-runs[name], name)) + sorted(sample - set(runs))
with open(target, 'w') as out:
    out.write('# grid_demo\'s functions in the order they are laid out in it (lld); made by\n')
    out.write('# components/grid/bench/grid-demo-code-order.sh from %d runs.\n' % len(profiles))
    out.write('\n'.join(order) + '\n')
print('%d functions from %d runs written to %s' % (len(order), len(profiles), target))
EOF

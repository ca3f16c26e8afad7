#!/usr/bin/env bash
# Benchmark of the string grid beside a plain Qt program, in two parts.
#
# The sweep (the default): CSV files of a fixed-seed generator (grid_stringgrid_sweep_bench make) along
# the shapes that matter: 10 to 50 columns, 200,000 to 1,000,000 rows, column 1 (the one sorted
# by) of each kind: whole numbers, decimals with a full stop, decimals with a comma, dd/mm/yyyy
# dates, names with letters beyond ASCII, notes quoted over two lines in 30 % of the rows, long
# notes, half-empty repeating depths and repeating station codes (the other columns take the kinds
# in turn). Each file is opened from the command line in grid_demo and in the plain Qt program
# (grid_stringgrid_sweep_bench view: the file read where it lies, mapped, with the row starts and
# each cell's end, four bytes a cell, quoted fields with doubled quotes unescaped into a side
# buffer; a QTableView without word wrap or elision and with rows of one height; no QVariant or
# string object a cell, no proxy; numbers read as the grid reads a typed number; a stable sort of
# row numbers over keys read once), both driven as a person drives them by the journey driver on
# the offscreen platform: the window shown and idle (its status line reads the rows), a click on
# column 1's header (the status line reads the first row's cell), 100 page-downs. The status lines
# of the two must read the same after each step (the rows, the current cell and its text: the
# grid's own reading, taken first, is what the plain program must show), or the cell prints
# "differ" and the script fails. The click sorts both sides alike: by column 1, then rows equal
# there by the columns after it in turn (the grid's default); before the timed runs each side
# writes the whole order it shows after the click (a hash of every row's cells, grid_demo --order
# and the plain program's third argument), and a cell whose two orders differ fails. Every run is
# pinned to one core, the two sides in turn, each run opening the file and taking one step: the
# processor time to the idle window, and the step's own, read from the scheduler's count of the
# program's threads when the script marks the step's start and end (median, least and most of
# $REPS runs, 3), with the peak memory of each program. Each line says PASS or FAIL against the
# bound: at most 0.7x the plain program's processor time and at most its memory, for the open and
# each step; the table ends with the worst cell and the cells past the bound. The script fails
# (exit status 1) where a cell is past the bound, as where the two sides differ or a status line
# cannot be read.
#
# The methods (--methods, and in --full): grid_stringgrid_bench, the grid against Qt's views and
# models operation by operation through the grid's methods (fill, sorts, filters, paint, scroll,
# jump), on its shapes (table, half-empty, long-text, mixed, open); see its source.
#
#   scripts/bench-stringgrid.sh [--full] [--methods | --sweep] [--steps=LIST] [cell pattern]
#     default: the sweep's default cells (50 columns x 200,000 rows sorted by a date, a whole number
#     and a name, with the window opened and 100 page-downs; 10 columns x 1,000,000 rows sorted by
#     half-empty depths and long notes, and by half-empty depths whose ties the decimal commas
#     after them break, numbers and texts among them: "10x1000000-sparse-comma"): a few minutes on
#     a quiet core. --full: every kind of
#     column 1 on 10 x 200,000, 50 x 200,000, 20 x 500,000 and 10 x 1,000,000, and a wide file of
#     20,000 columns x 100 rows, then the methods.
#     --sweep: the sweep alone (no methods after --full). --steps=LIST: the cells' steps kept
#     (comma-separated: sort, pagedown; the window is opened in each).
#     A cell pattern (an extended regular expression) keeps the cells whose name matches it; a
#     cell's name is columns x rows, then column 1's kind ("50x200000-date").
#   scripts/bench-stringgrid.sh ROWS [REPETITIONS] [SHAPE...]   the methods alone, as before
#     (default 1000000 rows, 3 repetitions, every shape; STRINGGRID_BENCH_OPEN_ROWS and
#     STRINGGRID_BENCH_OPEN_REPS for the "open" shape, default 10,000,000 rows and 1 repetition)
# Builds the programs as an optimised build in $STRINGGRID_BENCH_BUILD (default build-bench/ of the
# checkout); the sides run on core $BENCH_CPUS (default the last core this script may use).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${STRINGGRID_BENCH_BUILD:-$PWD/build-bench}
full=0 methods=0 sweep=1 pattern=. steps=sort,pagedown
method_args=()
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  sweep=0 methods=1 method_args=("$@")
else
  for arg in "$@"; do
    case $arg in
    --full) full=1 methods=1 ;;
    --methods) methods=1 sweep=0 ;;
    --sweep) sweep_only=1 ;;
    --steps=*) steps=${arg#--steps=} ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) pattern=$arg ;;
    esac
  done
  [ -z "${sweep_only:-}" ] || methods=0 sweep=1
fi
core=${BENCH_CPUS:-$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')}

command -v cmake >/dev/null 2>&1 && command -v ninja >/dev/null 2>&1 || scripts/install-deps.sh
[ -x /usr/bin/time ] || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time; }
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target grid_stringgrid_bench grid_stringgrid_sweep_bench grid_demo quelm_journey_driver -j 2 >/dev/null
find_program() { find "$build" -name "$1" -type f -perm -u+x | head -n 1; }
status=0

if [ "$sweep" = 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  GRID_DEMO=$(find_program grid_demo) GRID_SWEEP=$(find_program grid_stringgrid_sweep_bench) \
    JOURNEY_PLUGINS=$build/journey_plugins SCREEN=$root/tests/screens/desk-1280x1024.json \
    WORK=$work CORE=$core FULL=$full PATTERN=$pattern STEPS=$steps REPS=${REPS:-3} python3 - <<'PY' || status=1
import os, re, statistics, subprocess, sys, time

env = os.environ
work, core, reps = env["WORK"], env["CORE"], int(env["REPS"])
demo, peer = env["GRID_DEMO"], env["GRID_SWEEP"]

# the cells: (columns, rows, kinds of the columns in turn, steps, the end of the cell's name)
mixed = ["date", "name", "comma", "multi", "int"]
sparse = ["sparse", "notes", "codes", "sparse", "sparse", "int", "sparse", "dec", "sparse", "name"]
kinds = ["int", "dec", "comma", "date", "name", "multi", "notes", "sparse", "codes"]
def with_first(kind, others):
    return [kind] + [k for k in others if k != kind]
cells = []
if env["FULL"] == "1":
    for cols, rows in [(10, 200000), (50, 200000), (20, 500000), (10, 1000000)]:
        for kind in kinds:
            cells.append((cols, rows, with_first(kind, mixed if rows < 1000000 else sparse), ["sort", "pagedown"], ""))
else:
    cells.append((50, 200000, mixed, ["sort", "pagedown"], ""))
    cells.append((50, 200000, with_first("int", mixed), ["sort"], ""))
    cells.append((50, 200000, with_first("name", mixed), ["sort"], ""))
    cells.append((10, 1000000, sparse, ["sort"], ""))
    cells.append((10, 1000000, with_first("notes", sparse), ["sort"], ""))
# half-empty depths whose ties a column of numbers and texts breaks: decimal commas, of which the
# grid reads those grouped by threes as numbers ("12,500") and the others as texts ("1234,567",
# "0,125": a first group beginning with 0 groups no thousands)
cells.append((10, 1000000, ["sparse", "comma", "name", "date", "multi", "int"], ["sort"], "-comma"))
if env["FULL"] == "1":
    # a wide file: 2,000,000 fields over a hundred lines
    cells.append((20000, 100, mixed, ["sort"], ""))
cells = [c for c in cells if re.search(env["PATTERN"], "%dx%d-%s%s" % (c[0], c[1], c[2][0], c[4]))]
kept = env["STEPS"].split(",")
cells = [(c[0], c[1], c[2], [s for s in c[3] if s in kept], c[4]) for c in cells]
cells = [c for c in cells if c[3]]

def escape(text):
    # a pattern that matches the text alone (a status line can hold a line break)
    return "^" + re.escape(text).replace("\\\n", "\\n") + "$"

def task_cpu_ms(pid):
    """The processor time of a running process, all its threads, in ms (from the scheduler's ns)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            total += int(open("/proc/%d/task/%s/schedstat" % (pid, task)).read().split()[0])
        except (OSError, ValueError):
            pass
    return total / 1e6

def run(program, args, steps, name):
    """Runs one side under the journey driver pinned to the core. A "touch MARK" step of the script
    reads the process's processor time when it is made. Returns ({mark: processor ms}, peak kB, ok,
    stderr)."""
    script = os.path.join(work, name + ".journey")
    marks = [s.split(" ", 1)[1] for s in steps if s.startswith("touch ")]
    for m in marks:
        if os.path.exists(m):
            os.remove(m)
    with open(script, "w", encoding="utf-8") as f:
        f.write("\n".join(steps) + "\n")
    e = dict(env)
    e.update({"HOME": work, "QT_QPA_PLATFORM": "offscreen:configfile=" + env["SCREEN"],
              "QT_PLUGIN_PATH": env["JOURNEY_PLUGINS"], "QT_QPA_GENERIC_PLUGINS": "quelmjourney",
              "QUELM_JOURNEY_SCRIPT": script, "QUELM_JOURNEY_OUT": os.path.join(work, "out"),
              "XDG_RUNTIME_DIR": work})
    err_file = os.path.join(work, "stderr")
    with open(err_file, "wb") as err:
        p = subprocess.Popen(["taskset", "-c", core, program] + args, env=e, stdout=subprocess.DEVNULL, stderr=err)
    at, waiting = {}, list(marks)
    while True:
        while waiting and os.path.exists(waiting[0]):
            at[waiting.pop(0)] = task_cpu_ms(p.pid)
        pid, status, usage = os.wait4(p.pid, os.WNOHANG)
        if pid:
            break
        time.sleep(0.0005)
    p.returncode = os.waitstatus_to_exitcode(status)
    return at, usage.ru_maxrss, p.returncode == 0 and len(at) == len(marks), open(err_file, encoding="utf-8", errors="replace").read()

def reads(stderr):
    m = re.search(r'\(it reads "(.*?)"\)\n', stderr, re.S)
    return m.group(1) if m else None

clicks = {"grid": "click name=Grid at 100,10", "plain": "click in=GridHeader name=qt_scrollarea_viewport at 12,10"}
programs = {"grid": (demo, []), "plain": (peer, ["view"])}
step_keys = {"sort": lambda side: [clicks[side]], "pagedown": lambda side: ["key " + " ".join(["PgDown"] * 100)]}

print("the string grid in grid_demo beside a plain Qt program (QTableView over the file mapped in place: 4 bytes a cell,")
print("no proxy), Qt %s, both pinned to core %s (%s), driven by the journey driver (offscreen), %d runs each, in turn;" % (
    subprocess.run(["qmake6", "-query", "QT_VERSION"], capture_output=True, text=True).stdout.strip() or "6",
    core, open("/proc/cpuinfo").read().split("model name")[1].split(":")[1].split("\n")[0].strip(), reps))
print("load %s on %d cores; processor times are the figures to go by" % (
    " ".join(open("/proc/loadavg").read().split()[:3]), os.cpu_count()))
CPU_BOUND, MEMORY_BOUND = 0.7, 1.0
print("%-26s %-9s %15s %15s %6s %8s %8s %6s %-6s %s" % ("cell", "step", "grid cpu", "Qt cpu", "cpu r", "grid MB", "Qt MB", "mem r", "bound", "status line after the step"))
failed, past, worst = False, [], (0, "")
for cols, rows, kind_list, steps, label in cells:
    name = "%dx%d-%s%s" % (cols, rows, kind_list[0], label)
    csv = os.path.join(work, name + ".csv")
    subprocess.run([peer, "make", csv, str(rows), str(cols), ",".join(kind_list)], check=True)
    files = [csv]
    # the grid's readings: the status line once the window is idle, then after each step
    base = ["timeout 120000", r"window ^String grid:", r"text name=Status is ^Rows shown: \d"]
    unread = {}
    def probe(step, extra, args=[]):
        """The grid's status line once the steps are done: the journey waits for a reading it never
        shows, and its failure tells what the line reads."""
        err = run(demo, files + args, base + extra + ["timeout 3000", "text name=Status is ^\\x{1}$"], name + "-probe")[3]
        got = reads(err)
        if got is None:
            unread[step] = " | ".join(err.strip().splitlines()[:4])[:300]
        return got
    opened = probe("open", [])
    expected = {"open": opened}
    orders = {side: os.path.join(work, "order-" + side) for side in programs}
    for o in orders.values():
        if os.path.exists(o):
            os.remove(o)
    for step in steps:
        if step == "sort":
            # after the sort the grid writes the whole order it shows (every row's cells, hashed):
            # the sort is done when that file is there, whether or not the status line reads
            # otherwise than before it (a first row blank before and after)
            args, done = ["--order", orders["grid"]], ["file " + orders["grid"]]
        else:
            args, done = [], ["text name=Status is ^(?!%s)" % escape(opened)[1:]]
        expected[step] = probe(step, step_keys[step]("grid") + done, args)
    if any(v is None for v in expected.values()):
        print("%-26s FAIL: the grid's status line could not be read: %s" % (name, expected))
        for step, why in unread.items():
            print("%-26s   %s: %s" % ("", step, why))
        failed = True
        continue
    if "sort" in steps:
        # the plain program's whole order after the same click must be the grid's, not only its
        # first row: both sides did the same work
        run(peer, ["view", csv, orders["plain"]], base + step_keys["sort"]("plain") +
            ["text name=Status is " + escape(expected["sort"]), "file " + orders["plain"], "close"], name + "-order")
        got = [open(o).read().strip() if os.path.exists(o) else "none" for o in (orders["grid"], orders["plain"])]
        if got[0] != got[1]:
            print("%-26s sort      FAIL: the orders differ: the grid's %s, the plain program's %s" % (name, got[0], got[1]))
            failed = True
            continue
        print("%-26s sort      same order on both sides: %s" % (name, got[0]))
    # each run opens the file, then takes one step: the processor time to the idle window, and the
    # step's own between the marks around it
    before, after = os.path.join(work, "before"), os.path.join(work, "after")
    timed = {}
    for rep in range(reps):
        for step in steps:
            for side in ["grid", "plain"]:
                program, args = programs[side]
                script = base[:1] + [r"window ^String grid:", "text name=Status is " + escape(opened), "touch " + before] + \
                         step_keys[step](side) + ["text name=Status is " + escape(expected[step]), "touch " + after, "close"]
                at, peak, ok, err = run(program, args + files, script, "%s-%s-%s" % (name, step, side))
                for key, cpu in [("open", at.get(before)), (step, at.get(after, 0) - at.get(before, 0))]:
                    t = timed.setdefault((key, side), {"cpu": [], "peak": 0, "ok": True, "err": ""})
                    t["cpu"].append(cpu or 0)
                    t["peak"] = max(t["peak"], peak)
                    if not ok:
                        t["ok"], t["err"] = False, err
    for step in ["open"] + steps:
        g, q = timed[(step, "grid")], timed[(step, "plain")]
        gc, qc = statistics.median(g["cpu"]), statistics.median(q["cpu"])
        spread = lambda t, m: "%5.0f %4.0f-%-4.0f" % (m, min(t["cpu"]), max(t["cpu"]))
        shown = expected[step].replace("\n", "\\n")
        if len(shown) > 50:
            shown = shown[:47] + "..."
        if g["ok"] and q["ok"]:
            cr = gc / qc if qc > 0 else float("inf")
            mr = g["peak"] / q["peak"] if q["peak"] else 0
            text, mtext = "%6.2f" % cr, "%6.2f" % mr
            verdict = "PASS" if cr <= CPU_BOUND and mr <= MEMORY_BOUND else "FAIL"
            if verdict == "FAIL":
                past.append("%s %s (processor %.2fx, memory %.2fx)" % (name, step, cr, mr))
            share = max(cr / CPU_BOUND, mr / MEMORY_BOUND)
            if share > worst[0]:
                worst = (share, "%s %s (processor %.2fx, memory %.2fx)" % (name, step, cr, mr))
        else:
            text = mtext = "differ"
            verdict = "FAIL"
            failed = True
            bad = g if not g["ok"] else q
            shown += " / failed: " + (reads(bad["err"]) or bad["err"].strip().splitlines()[-1:] and bad["err"].strip().splitlines()[-1] or "?").replace("\n", "\\n")[:80]
        print("%-26s %-9s %15s %15s %s %8.1f %8.1f %s %-6s %s" % (name, step, spread(g, gc), spread(q, qc), text, g["peak"] / 1024,
                                                               q["peak"] / 1024, mtext, verdict, shown))
    sys.stdout.flush()
    os.remove(csv)
print("(cpu: median and min-max processor ms of the runs: open, from the start to the idle window; a step, its own;")
print(" MB: peak resident set of the runs; bound: at most %.1fx the plain program's processor time and %.1fx its memory)" % (
    CPU_BOUND, MEMORY_BOUND))
print("worst cell (the largest share of its bound): " + (worst[1] or "none with equal status lines"))
if past:
    print("bound DOES NOT hold on %d cells:" % len(past))
    for p in past:
        print("  " + p)
elif not failed:
    print("bound holds on every cell")
if failed:
    print("FAIL: a cell's two sides differ or could not be read (see above)")
sys.exit(1 if failed or past else 0)
PY
fi

if [ "$methods" = 1 ]; then
  bench=$(find_program grid_stringgrid_bench)
  # (the program picks its platform: offscreen, on a screen that holds its windows whole)
  unset QT_QPA_PLATFORM
  run=(taskset -c "$core" "$bench")
  if [ ${#method_args[@]} -gt 0 ]; then
    rows=${method_args[0]}
    reps=${method_args[1]:-3}
    shapes=("${method_args[@]:2}")
  else
    rows=1000000 reps=3 shapes=()
  fi
  [ ${#shapes[@]} -gt 0 ] || shapes=(table half-empty long-text mixed open)
  for shape in "${shapes[@]}"; do
    echo
    if [ "$shape" = open ]; then
      "${run[@]}" "${STRINGGRID_BENCH_OPEN_ROWS:-10000000}" "${STRINGGRID_BENCH_OPEN_REPS:-1}" open 2>/dev/null || status=1
    else
      "${run[@]}" "$rows" "$reps" "$shape" 2>/dev/null || status=1
    fi
  done
fi
exit $status

#!/usr/bin/env bash
# Benchmark of one header click on a large CSV file in grid_demo: files of 10 columns x ROWS rows
# (default 2,000,000, some 250-520 MB) written under a temporary folder and removed at the end, in
# these shapes: ASCII words, words with letters beyond ASCII (UTF-8), decimal numbers (two places)
# and dates (dd/mm/yyyy), each with every row once and with every row ten times over (in a
# shuffled order: the rows then tie in column 1 and in each column after it, so the sort builds
# every column's keys). Each file is opened from the command line and its column 1 sorted by a
# click on its header, as a person does it, by the journey driver on the offscreen platform,
# pinned to one core ($BENCH_CPUS, default the last core this script may use), $BENCH_ROUNDS times
# (default 3). The driver touches a sign file once the file is open and once the rows are sorted,
# and waits there while this script reads the program's processor time (user + system) and peak
# resident set from /proc: the click's own processor time is the difference, its memory the peak
# after it; the table gives the medians, the click's range and the largest peak. A shape past the
# bound (at most 10 s of processor time for the click, median, and 1 GB of peak memory) is named
# and makes the script fail.
#   scripts/bench-grid-large-sort.sh [ROWS [SHAPE...]]
# Builds grid_demo and the journey driver as an optimised build in $STRINGGRID_BENCH_BUILD (default
# build-bench/ of the checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${STRINGGRID_BENCH_BUILD:-$PWD/build-bench}
rows=${1:-2000000}
shift $(( $# > 0 ? 1 : 0 ))
shapes="$*"
core=${BENCH_CPUS:-$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')}
command -v cmake >/dev/null 2>&1 && command -v ninja >/dev/null 2>&1 || scripts/install-deps.sh
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target grid_demo quelm_journey_driver -j 2 >/dev/null
demo=$(find "$build" -name grid_demo -type f -perm -u+x | head -n 1)
work=$(mktemp -d)
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT

DEMO=$demo PLUGINS=$build/journey_plugins SCREEN=$root/tests/screens/desk-1280x1024.json WORK=$work CORE=$core \
  ROWS=$rows ROUNDS=${BENCH_ROUNDS:-3} SHAPES="$shapes" python3 - <<'PY'
import os, random, re, statistics, subprocess, sys, time

env = os.environ
work, rows = env["WORK"], int(env["ROWS"])

def write(path, field, repeat):
    """10 columns of field(rnd); each distinct row `repeat` times, shuffled."""
    rnd = random.Random(7)
    distinct = max(rows // repeat, 1)
    base = [",".join(field(rnd) for _ in range(10)) for _ in range(distinct)]
    order = [i % distinct for i in range(rows)]
    rnd.shuffle(order)
    with open(path, "w", encoding="utf-8") as f:
        f.write(",".join("c%d" % i for i in range(10)) + "\n")
        for i in order:
            f.write(base[i] + "\n")
    return base[order[0]].split(",")[0]

def words(letters):
    return lambda rnd: "".join(rnd.choices(letters, k=rnd.randint(19, 23)))

def number(rnd):
    return "%d.%02d" % (rnd.randint(-9999999, 9999999), rnd.randint(0, 99))

def date(rnd):
    return "%02d/%02d/%04d" % (rnd.randint(1, 28), rnd.randint(1, 12), rnd.randint(1900, 2099))

def cpu_and_peak(pid):
    """The process's processor seconds (user + system) and peak resident set (MB) so far."""
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    peak = [l for l in open("/proc/%d/status" % pid) if l.startswith("VmHWM:")][0].split()[1]
    return cpu, int(peak) / 1024

def run(csv, first):
    """One open and click: (ran to its end, open cpu, peak MB after the open, click cpu, peak MB)."""
    script = os.path.join(work, "j.journey")
    sign = lambda name: os.path.join(work, name)
    # the driver touches a sign once the file is open and once it is sorted, and waits there until
    # this script has read the program's processor time
    steps = ["timeout 600000", r"window ^String grid:", r"text name=Status is ^Rows shown: \d",
             "touch " + sign("opened"), "file " + sign("go"), "click name=Grid at 100,10",
             # (the status line reads row 1's cell: another text once the rows are sorted)
             r"text name=Status is ^Rows shown: \d+ of \d+; cell \d+,\d+: (?!\Q%s\E$)" % first,
             "touch " + sign("sorted"), "file " + sign("go-on"), "close"]
    open(script, "w").write("\n".join(steps) + "\n")
    for name in ("opened", "go", "sorted", "go-on"):
        if os.path.exists(sign(name)):
            os.remove(sign(name))
    e = dict(env)
    e.update({"HOME": work, "XDG_RUNTIME_DIR": work, "QT_QPA_PLATFORM": "offscreen:configfile=" + env["SCREEN"],
              "QT_PLUGIN_PATH": env["PLUGINS"], "QT_QPA_GENERIC_PLUGINS": "quelmjourney",
              "QUELM_JOURNEY_SCRIPT": script, "QUELM_JOURNEY_OUT": os.path.join(work, "out")})
    # (taskset runs the program in its own process)
    p = subprocess.Popen(["taskset", "-c", env["CORE"], env["DEMO"], csv], env=e,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seen = []
    for name, answer in (("opened", "go"), ("sorted", "go-on")):
        while not os.path.exists(sign(name)) and p.poll() is None:
            time.sleep(0.005)
        if p.poll() is not None:
            break
        seen.append(cpu_and_peak(p.pid))
        open(sign(answer), "w").close()
    ok = p.wait() == 0 and len(seen) == 2
    if not ok:
        return False, 0, 0, 0, 0
    return True, seen[0][0], seen[0][1], seen[1][0] - seen[0][0], seen[1][1]

ascii_letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
beyond = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZäöüéèàçñÄÖÜÉ"
print("grid_demo, one header click on column 1 of a CSV of 10 columns x %d rows, pinned to core %s" % (rows, env["CORE"]))
rounds = int(env["ROUNDS"])
print("%-22s %5s %9s %8s %-18s %8s  %s" % ("shape", "MB", "open cpu", "open MB", "click cpu (range)", "peak MB",
                                           "bound"))
past = []
shapes = [("ascii", words(ascii_letters)), ("beyond-ascii", words(beyond)), ("numbers", number), ("dates", date)]
chosen = env["SHAPES"].split()
for name, field, repeat in [(n + r, f, k) for n, f in shapes for r, k in [("", 1), ("-repeating", 10)]]:
    if chosen and name not in chosen:
        continue
    csv = os.path.join(work, name + ".csv")
    first = write(csv, field, repeat)
    runs = [run(csv, first) for _ in range(rounds)]
    ok = all(r[0] for r in runs)
    if ok:
        open_cpu = statistics.median(r[1] for r in runs)
        open_mb = max(r[2] for r in runs)
        clicks = [r[3] for r in runs]
        click = statistics.median(clicks)
        peak = max(r[4] for r in runs)
    else:
        open_cpu = open_mb = click = peak = 0
        clicks = [0]
    held = ok and click <= 10 and peak <= 1024
    if not held:
        past.append(name)
    spread = "%.2f (%.2f-%.2f)" % (click, min(clicks), max(clicks))
    print("%-22s %5.0f %9.2f %8.0f %-18s %8.0f  %s" % (name, os.path.getsize(csv) / 1e6, open_cpu, open_mb, spread,
                                                       peak, "holds" if held else ("FAILED RUN" if not ok else "PAST")))
    sys.stdout.flush()
    os.remove(csv)
print("(cpu: processor seconds, user + system, read from the program when the file is open and when it is sorted;")
print(" medians of %d runs, the click's range in brackets; MB: the largest peak resident set of the runs)" % rounds)
print("bound (at most 10 s of processor time for the click, 1 GB of peak memory): " +
      ("holds on every shape" if not past else "DOES NOT hold on " + ", ".join(past)))
sys.exit(1 if past else 0)
PY

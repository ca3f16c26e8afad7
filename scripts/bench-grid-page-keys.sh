#!/usr/bin/env bash
# Benchmark of the string grid's page keys against a plain Qt program, driven by real X key events.
#
# CSV files of the sweep's fixed-seed generator (grid_stringgrid_sweep_bench make) in six shapes
# (10x200000-date, 50x200000-date, 50x200000-notes, 20x500000-name, 10x1000000-date,
# 10x1000000-notes: columns x rows, then column 1's kind) are opened from the command line in
# grid_demo and in the plain Qt program (grid_stringgrid_sweep_bench view: a QTableView over one
# block of the file's bytes) on a virtual X server (Xvfb). Each program's window is given the X
# input focus, then xdotool sends it key runs through the X server as a keyboard does: $KEYS
# Page_Down (default 100), then as many Page_Up back to the top, at each pace of $PACES (default
# "12 40 0": a press and release every 12 ms, as a fast typist or a held key; every 40 ms; and all
# of them at once). After each run the script waits until the program is idle (its processor time
# under 3 ms in 300 ms, its main thread never found waiting for a processor) and shows what it
# must show; the run's processor time is the program's, all threads, from the scheduler's count
# (/proc/PID/task/*/schedstat) between the first key sent and the idle window. Keys go to a window
# once its table has the focus.
#
# What each side must show is checked before the timed runs, once a shape: the grid's status line
# (the current cell and its text) after the Page_Downs is read, and each side, driven by the same
# keys under the journey driver, must read the same after the Page_Downs and read as when opened
# after the Page_Ups; the picture of its window is kept at each point. In the timed runs (no
# driver loaded) the window must show those pictures again, pixel for pixel, once idle: the last
# state is painted, and both sides did the same work. A side that does not is a "differ" cell.
#
# $ROUNDS rounds (default 5), each a launch of every side, in turn (the order alternates between
# rounds); every launch pinned to core $BENCH_CPUS (default the last core this script may use).
# The table gives min/median/max of each side's milliseconds and the ratio of the medians; the
# bound is the grid at most 0.7x the plain program's processor time, median, in every cell. The
# script exits 1 where a cell is past the bound or differs.
#
# BEFORE=/path/to/an/older/grid_demo adds it as a third side (its ratio to the plain program in
# its own column; not held to the bound).
#
#   scripts/bench-grid-page-keys.sh [cell pattern]
#     a pattern (an extended regular expression) keeps the shapes whose name matches it
# Builds the programs as an optimised build in $STRINGGRID_BENCH_BUILD (default build-bench/ of
# the checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${STRINGGRID_BENCH_BUILD:-$PWD/build-bench}
pattern=${1:-.}
case $pattern in -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;; esac
core=${BENCH_CPUS:-$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')}

command -v cmake >/dev/null 2>&1 && command -v ninja >/dev/null 2>&1 || scripts/install-deps.sh
command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 || scripts/install-deps.sh
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target grid_stringgrid_sweep_bench grid_demo quelm_journey_driver -j 2 >/dev/null
find_program() { find "$build" -name "$1" -type f -perm -u+x | head -n 1; }

work=$(mktemp -d)
chmod 700 "$work"
xvfb_pid=
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# a display of our own, its screen kept in a file the script reads the windows' pixels from
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
mkdir "$work/fb"
Xvfb ":$display" -screen 0 1280x1024x24 -fbdir "$work/fb" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done

status=0
DISPLAY=":$display" GRID_DEMO=$(find_program grid_demo) GRID_SWEEP=$(find_program grid_stringgrid_sweep_bench) \
  BEFORE=${BEFORE:-} JOURNEY_PLUGINS=$build/journey_plugins WORK=$work CORE=$core PATTERN=$pattern \
  ROUNDS=${ROUNDS:-5} KEYS=${KEYS:-100} PACES=${PACES:-12 40 0} python3 - <<'PY' || status=1
import mmap, os, re, signal, statistics, struct, subprocess, sys, time

env = os.environ
work, core = env["WORK"], env["CORE"]
rounds, keys = int(env["ROUNDS"]), int(env["KEYS"])
paces = [int(p) for p in env["PACES"].split()]
peer = env["GRID_SWEEP"]
sides = {"grid": [env["GRID_DEMO"]], "plain": [peer, "view"]}
if env["BEFORE"]:
    sides["before"] = [env["BEFORE"]]

mixed = ["date", "name", "comma", "multi", "int"]
sparse = ["sparse", "notes", "codes", "sparse", "sparse", "int", "sparse", "dec", "sparse", "name"]
def with_first(kind, others):
    return [kind] + [k for k in others if k != kind]
shapes = [(10, 200000, "date"), (50, 200000, "date"), (50, 200000, "notes"), (20, 500000, "name"),
          (10, 1000000, "date"), (10, 1000000, "notes")]
shapes = [s for s in shapes if re.search(env["PATTERN"], "%dx%d-%s" % s)]
# the key runs of a launch, in order: (X key name, pace in ms, the state it ends in)
runs = []
for pace in paces:
    runs += [("Page_Down", pace, "down"), ("Page_Up", pace, "top")]

def run_name(run):
    return "%s %s" % ("PgDn" if run[0] == "Page_Down" else "PgUp", "@%dms" % run[1] if run[1] else "at once")

# ---------------------------------------------------------------- the X side

def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True, timeout=120).stdout

def screen():
    """The X server's screen: (pixels, bytes a line) over the frame buffer file (XWD)."""
    f = open(os.path.join(work, "fb", "Xvfb_screen0"), "rb")
    m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    for order in (">", "<"):
        head = struct.unpack(order + "25I", m[:100])
        if head[1] == 7:  # the XWD file version
            break
    header_size, bytes_per_line, ncolors = head[0], head[12], head[19]
    return m, header_size + 12 * ncolors, bytes_per_line

fb = None

def picture(window):
    """The pixels of the window as shown (its rectangle of the screen)."""
    global fb
    if fb is None:
        fb = screen()
    m, start, line = fb
    g = dict(l.split("=", 1) for l in xdotool("getwindowgeometry", "--shell", window).split())
    x, y, w, h = int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])
    return b"".join(m[start + (y + r) * line + 4 * x:start + (y + r) * line + 4 * (x + w)] for r in range(h))

# ---------------------------------------------------------------- a program

def task_cpu_ms(pid):
    """The processor time of a running process, all its threads, in ms (from the scheduler's ns)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            total += int(open("/proc/%d/task/%s/schedstat" % (pid, task)).read().split()[0])
        except (OSError, ValueError):
            pass
    return total / 1e6

def runnable(pid):
    """Whether the program's main thread runs or waits for a processor (on a busy machine a
    program held off the processor spends no time, yet is not idle)."""
    try:
        return open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[0] == "R"
    except OSError:
        return False

def idle(p, hold=0.3, deadline=120, strict=True):
    """Waits until the process's processor time has stood still (under 3 ms: a status line's
    polls, a driver's) for `hold` seconds and, `strict`, its main thread was never found runnable
    (not so under the journey driver, which wakes every 5 ms); returns its processor time then
    (None: the process ended, or the deadline passed)."""
    seen = []
    end = time.time() + deadline
    busy = time.time()
    while time.time() < end:
        if p.poll() is not None:
            return None
        now, cpu = time.time(), task_cpu_ms(p.pid)
        if strict and runnable(p.pid):
            busy = now
        seen.append((now, cpu))
        while len(seen) > 1 and seen[1][0] <= now - hold:
            seen.pop(0)
        if seen[0][0] <= now - hold and busy <= now - hold and cpu - seen[0][1] < 3.0:
            return cpu
        time.sleep(0.01)
    return None

def start(side, csv, script=None):
    e = dict(env)
    for k in ("QT_QPA_PLATFORM", "QT_QPA_GENERIC_PLUGINS", "QUELM_JOURNEY_SCRIPT"):
        e.pop(k, None)
    e.update({"HOME": work, "XDG_RUNTIME_DIR": work, "QT_QPA_PLATFORM": "xcb"})
    if script:
        e.update({"QT_PLUGIN_PATH": env["JOURNEY_PLUGINS"], "QT_QPA_GENERIC_PLUGINS": "quelmjourney",
                  "QUELM_JOURNEY_SCRIPT": script, "QUELM_JOURNEY_OUT": os.path.join(work, "out")})
    err = open(os.path.join(work, "stderr"), "wb")
    return subprocess.Popen(["taskset", "-c", core] + sides[side] + [csv], env=e, stdout=subprocess.DEVNULL, stderr=err)

def stop(p):
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()

def stderr_text():
    return open(os.path.join(work, "stderr"), encoding="utf-8", errors="replace").read()

def window_of(csv, p):
    """The program's shown window (its title names the file), given the X input focus."""
    end = time.time() + 120
    while time.time() < end and p.poll() is None:
        found = xdotool("search", "--onlyvisible", "--pid", str(p.pid), "--name", "^String grid: ").split()
        if found:
            w = found[0]
            xdotool("windowfocus", "--sync", w)
            xdotool("mousemove", "1275", "1019")
            return w
        time.sleep(0.05)
    return None

def send(run):
    xdotool("key", "--delay", str(run[1]), *([run[0]] * keys))

def wait_file(path, p, deadline=120):
    end = time.time() + deadline
    while time.time() < end and p.poll() is None:
        if os.path.exists(path):
            return True
        time.sleep(0.01)
    return False

def reads(stderr):
    m = re.search(r'\(it reads "(.*?)"\)\n', stderr, re.S)
    return m.group(1) if m else None

def escape(text):
    return "^" + re.escape(text).replace("\\\n", "\\n") + "$"

def journey(name, steps):
    script = os.path.join(work, name + ".journey")
    with open(script, "w", encoding="utf-8") as f:
        f.write("\n".join(["timeout 300000", r"window ^String grid:"] + steps) + "\n")
    return script

def sign(name):
    path = os.path.join(work, name)
    if os.path.exists(path):
        os.remove(path)
    return path

def probe(csv, keyed):
    """The grid's status line once opened, or after the Page_Downs (read from the driver's report
    of a wait that cannot end)."""
    go, ready = sign("go"), sign("ready")
    # (the status line is read when the wait after "go" gives up, 3 s later)
    steps = [r"text name=Status is ^Rows shown: \d", "focused name=Grid", "touch " + ready, "file " + go,
             "timeout 3000", r"text name=Status is ^\x{1}$"]
    p = start("grid", csv, journey("probe", steps))
    w = window_of(csv, p)
    if w and wait_file(ready, p) and idle(p, strict=False) is not None and keyed:
        send(("Page_Down", 0, "down"))
        idle(p, strict=False)
    open(go, "w").close()
    p.wait()
    return reads(stderr_text())

def check(side, csv, opened, down):
    """One launch under the driver: the side's status line must read as the grid's after the
    Page_Downs and as when opened after the Page_Ups. Returns {state: picture} or an error."""
    s = {n: sign(n) for n in ("ready", "go1", "ok1", "go2", "ok2", "end")}
    steps = ["text name=Status is " + escape(opened), "focused name=Grid", "touch " + s["ready"], "file " + s["go1"],
             "text name=Status is " + escape(down), "touch " + s["ok1"], "file " + s["go2"],
             "text name=Status is " + escape(opened), "touch " + s["ok2"], "file " + s["end"], "close"]
    p = start(side, csv, journey("check-" + side, steps))
    pictures = {}
    try:
        w = window_of(csv, p)
        for run, gone, ok in [(None, None, "ready"), (("Page_Down", 0, "down"), "go1", "ok1"), (("Page_Up", 0, "top"), "go2", "ok2")]:
            if run:
                send(run)
                open(s[gone], "w").close()
            shown = settled(p, w) if w and wait_file(s[ok], p) else None
            if shown is None:
                return "the status line does not read as the grid's: " + (reads(stderr_text()) or stderr_text().strip()[-200:])
            pictures[run[2] if run else "open"] = shown
        open(s["end"], "w").close()
        p.wait(60)
    finally:
        stop(p)
    # (the picture at the top may differ from the one opened: a focus rectangle shows once a key
    # has been used)
    return pictures

def settled(p, w):
    """The window's picture once idle and the same half a second later (None: the process ended)."""
    last = None
    for _ in range(40):
        if idle(p, strict=False) is None:
            return None
        now = picture(w)
        if now == last:
            return now
        last = now
        time.sleep(0.5)
    return None

def timed(side, csv, pictures):
    """One launch: the processor ms of each key run, or an error."""
    p = start(side, csv)
    try:
        w = window_of(csv, p)
        if not w or not shows(p, w, pictures["open"]):
            return "the window did not show the file as opened"
        spent = []
        for run in runs:
            before = task_cpu_ms(p.pid)
            send(run)
            after = shows(p, w, pictures[run[2]])
            if after is None:
                return "after %s the window does not show what it showed under the driver" % run_name(run)
            spent.append(after - before)
        return spent
    finally:
        stop(p)

def shows(p, w, want, deadline=20):
    """Waits until the process is idle with its window showing `want`; its processor time then."""
    end = time.time() + deadline
    while time.time() < end:
        cpu = idle(p)
        if cpu is None:
            return None
        if picture(w) == want:
            return cpu
        time.sleep(0.05)
    return None

# ---------------------------------------------------------------- the table

qt = subprocess.run(["qmake6", "-query", "QT_VERSION"], capture_output=True, text=True).stdout.strip() or "6"
model = open("/proc/cpuinfo").read().split("model name")[1].split(":")[1].split("\n")[0].strip()
print("the string grid's page keys in grid_demo beside a plain Qt program (QTableView over one block of the file's")
print("bytes), Qt %s on Xvfb, keys from xdotool %s; each launch pinned to core %s (%s), %d cores;" % (
    qt, (xdotool("version").split() or ["?"])[-1], core, model, os.cpu_count()))
print("%d rounds, sides in turn; %d keys a run; load at the start %s" % (
    rounds, keys, " ".join(open("/proc/loadavg").read().split()[:3])))
before_cols = "  %-22s %7s" % ("before ms min/med/max", "b ratio") if "before" in sides else ""
print("%-18s %-12s %-22s %-22s %7s%s" % ("shape", "keys", "grid ms min/med/max", "Qt ms min/med/max", "ratio", before_cols))
failed, past, worst = False, [], (0, "")
def spread(values):
    return "%.0f/%.0f/%.0f" % (min(values), statistics.median(values), max(values))
for cols, rows, kind in shapes:
    name = "%dx%d-%s" % (cols, rows, kind)
    csv = os.path.join(work, name + ".csv")
    subprocess.run([peer, "make", csv, str(rows), str(cols), ",".join(with_first(kind, mixed if rows < 1000000 else sparse))], check=True)
    opened, down = probe(csv, False), probe(csv, True)
    if opened is None or down is None or opened == down:
        print("%-18s the grid's status line could not be read (opened %r, after the keys %r)" % (name, opened, down))
        failed = True
        os.remove(csv)
        continue
    pictures, trouble = {}, []
    for side in sides:
        got = check(side, csv, opened, down)
        if isinstance(got, str):
            trouble.append("%s: %s" % (side, got))
        else:
            pictures[side] = got
    if trouble:
        print("%-18s differ: %s" % (name, "; ".join(trouble)))
        failed = True
        os.remove(csv)
        continue
    ms = {side: [[] for _ in runs] for side in sides}
    errors = {}
    for r in range(rounds):
        order = list(sides) if r % 2 == 0 else list(reversed(list(sides)))
        for side in order:
            got = timed(side, csv, pictures[side])
            if isinstance(got, str):
                errors.setdefault(side, got)
                continue
            for i, v in enumerate(got):
                ms[side][i].append(v)
    for i, run in enumerate(runs):
        if errors or not all(ms[s][i] for s in sides):
            print("%-18s %-12s differ: %s" % (name, run_name(run), "; ".join("%s: %s" % e for e in errors.items())))
            failed = True
            continue
        g, q = statistics.median(ms["grid"][i]), statistics.median(ms["plain"][i])
        ratio = g / q if q > 0 else float("inf")
        extra = ""
        if "before" in sides:
            b = statistics.median(ms["before"][i])
            extra = "  %-22s %7.2f" % (spread(ms["before"][i]), b / q if q > 0 else float("inf"))
        mark = "" if ratio <= 0.7 else "  past"
        print("%-18s %-12s %-22s %-22s %7.2f%s%s" % (name, run_name(run), spread(ms["grid"][i]), spread(ms["plain"][i]), ratio, extra, mark))
        if ratio > 0.7:
            past.append("%s %s (%.2fx)" % (name, run_name(run), ratio))
        if ratio > worst[0]:
            worst = (ratio, "%s %s (%.2fx)" % (name, run_name(run), ratio))
    sys.stdout.flush()
    os.remove(csv)
print("(ms: processor time of the program, all threads, from the first key sent to the idle window showing the")
print(" expected rows; min/median/max over the rounds; ratio: the grid's median over the plain program's)")
print("load at the end %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
print("worst cell: " + (worst[1] or "none"))
if past:
    print("bound (the grid at most 0.7x the plain program's processor time): DOES NOT hold on %d cells:" % len(past))
    for p in past:
        print("  " + p)
else:
    print("bound (the grid at most 0.7x the plain program's processor time): " + ("holds on every cell" if not failed else "not known: cells differ"))
sys.exit(1 if failed or past else 0)
PY
exit $status

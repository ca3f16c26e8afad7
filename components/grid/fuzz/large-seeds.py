#!/usr/bin/env python3
"""Writes structured inputs for the grid's reader fuzz targets: text cell streams and filter
conditions built around the numbers people paste and import (the ends of the double range,
hexadecimal, "inf" and "nan", decimal commas, signs, blanks, letters beyond ASCII in the code page),
many cells, wide and far cell positions and deep groups of conditions.

    components/grid/fuzz/large-seeds.py TARGET FOLDER [--random N [SEED]]

The same interface as scripts/fuzz-large-seeds.py: the inputs go into FOLDER as large-*. These
targets read short inputs (a cell stream up to 4 KB, a filter condition with its cell up to 512
bytes), so each input stays within its target's limit. --random N adds N inputs mixing the shapes at
random (default 40, from SEED, default the number of files already in FOLDER, so each run differs).
"""
import os
import random
import sys

NUMBERS = ["0x10", "1e99999", "-1e99999", "1e-99999", "inf", "nan", "-inf", "1,5", "+5", " 7 ", "1.5e308",
           "-1.7976931348623157e308", "4.9e-324", "9" * 400, "0." + "0" * 300 + "1", "(12.5)", "$ 12",
           "12abc", "1.2.3", "-", "", "2147483648", "-2147483649", "5\xb0", "\xb2", "\xbd", "1e", "e5", "--1",
           "1 000", "0,5e3", "1.000,5"]
LIMITS = {"grid_cellstream_fuzzer": 4096, "grid_filtermatch_fuzzer": 512}


def code_page(text):
    return text.encode("cp1252", "replace")


# ------------------------------------------------------------------ text cell streams

def stream(cols, rows, widths, cells):
    """cols,rows / cw col,width lines / col,row,text lines, as the text cell stream writes them."""
    lines = ["%s,%s" % (cols, rows)] + ["cw %s,%s" % w for w in widths] + ["%s,%s,%s" % c for c in cells]
    return code_page("\r\n".join(lines) + "\r\n")


def stream_numbers():
    return stream(4, len(NUMBERS), [(0, 40), (1, 60)],
                  [(i % 4, i, n) for i, n in enumerate(NUMBERS)])


def stream_odd_sizes():
    sizes = ["2147483647", "2147483648", "-1", "0", "1e3", "0x10", "99999999999999999999", " 3", "+3"]
    out = []
    for a in sizes:
        out.append(stream(a, sizes[(len(out) * 3) % len(sizes)], [(a, "1e99999"), ("0", a)],
                          [(a, a, "x"), ("1", "1", a)]))
    return out


def stream_many_cells():
    return stream(9, 300, [], [(i % 9, i // 9, NUMBERS[i % len(NUMBERS)]) for i in range(400)])


def stream_far_cells():
    return stream(3, 3, [(65535, 10), (2 ** 31 - 1, 10)],
                  [(65535, 9999999, "far"), (2 ** 31 - 1, 0, "1e99999"), (0, 2 ** 31 - 1, "-0")])


# ------------------------------------------------------------------ filter conditions

def condition(flags, cond, text):
    return bytes([flags]) + code_page(cond) + b"\0" + code_page(text)


def conditions_numbers():
    out = []
    ops = [">", "<", ">=", "<=", "=", "<>", "!"]
    for i, n in enumerate(NUMBERS):
        other = NUMBERS[(i * 7 + 3) % len(NUMBERS)]
        out.append(condition(i % 4, ops[i % len(ops)] + n.strip(), other))
        out.append(condition((i + 1) % 4, ">%s & <%s" % (n.strip() or "0", other.strip() or "1"), n))
    return out


def conditions_deep(depth=120):
    return condition(0, "(" * depth + ">1e99999|<-1e99999" + ")" * depth, "1e99999")


def conditions_long_or():
    return condition(2, "|".join(">%s" % n.strip() for n in NUMBERS if n.strip())[:400], "1,5")


def random_inputs(target, count, seed):
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        if target == "grid_cellstream_fuzzer":
            cols, rows = rnd.choice(["3", "65536", "2147483647", "0", rnd.choice(NUMBERS)]), rnd.choice(["5", "1e5", "100000"])
            cells = [(rnd.randrange(0, 70000) if rnd.random() < 0.2 else rnd.randrange(0, 9),
                      rnd.randrange(0, 10 ** rnd.randrange(1, 10)), rnd.choice(NUMBERS))
                     for _ in range(rnd.randrange(1, 120))]
            widths = [(rnd.randrange(0, 12), rnd.choice(NUMBERS + ["64", "0", "-5"])) for _ in range(rnd.randrange(0, 6))]
            out.append(stream(cols, rows, widths, cells))
        else:
            depth = rnd.randrange(0, 60)
            terms = [rnd.choice([">", "<", ">=", "<=", "!", "="]) + rnd.choice(NUMBERS).strip()
                     for _ in range(rnd.randrange(1, 12))]
            joined = "".join(t + rnd.choice(["&", "|", " & ", ";"]) for t in terms[:-1]) + terms[-1]
            out.append(condition(rnd.randrange(0, 4), "(" * depth + joined + ")" * depth, rnd.choice(NUMBERS)))
    return out


GENERATORS = {
    "grid_cellstream_fuzzer": lambda: [stream_numbers(), stream_many_cells(), stream_far_cells()] + stream_odd_sizes(),
    "grid_filtermatch_fuzzer": lambda: conditions_numbers() + [conditions_deep(), conditions_long_or()],
}


def main():
    args = sys.argv[1:]
    count, seed = 40, None
    if "--random" in args:
        at = args.index("--random")
        count = int(args[at + 1])
        if len(args) > at + 2:
            seed = int(args[at + 2])
        args = args[:at]
    if len(args) != 2:
        sys.exit("usage: components/grid/fuzz/large-seeds.py TARGET FOLDER [--random N [SEED]]")
    target, folder = args
    if target not in GENERATORS:
        return
    os.makedirs(folder, exist_ok=True)
    if seed is None:
        seed = len(os.listdir(folder))
    inputs = GENERATORS[target]() + random_inputs(target, count, seed)
    for i, data in enumerate(inputs):
        with open(os.path.join(folder, "large-%03d" % i), "wb") as f:
            f.write(data[:LIMITS[target]])


if __name__ == "__main__":
    main()

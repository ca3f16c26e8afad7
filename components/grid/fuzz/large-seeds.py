#!/usr/bin/env python3
"""Writes structured inputs for the grid's reader fuzz targets: text cell streams and filter
conditions built around the numbers people paste and import (the ends of the double range,
hexadecimal, "inf" and "nan", decimal commas, signs, blanks, letters beyond ASCII in the code page),
many cells, wide and far cell positions and deep groups of conditions; and CSV files of the shapes
that make a reader take records for lines: quoted fields of many lines under a title of one field,
zero and other control bytes in fields, UTF-16 and UTF-32 with and without their byte order mark,
records of thousands of fields and fields of hundreds of kilobytes.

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
LIMITS = {"grid_cellstream_fuzzer": 4096, "grid_filtermatch_fuzzer": 512, "grid_csv_fuzzer": 1 << 20}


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


# ------------------------------------------------------------------ CSV files
# (the target's first two bytes are the reading's settings, csv_fuzzer.cpp: delimiter 4 the comma,
# 0 found by the reader; the rest is the file)

CSV_AUTO, CSV_COMMA = 0, 4
CSV_CONTROL = "".join(chr(c) for c in range(32) if c not in (10, 13)) + "\x7f"


def csv_input(text, how=CSV_AUTO, more=0, encoding="cp1252", mark=b""):
    data = text.encode(encoding, "replace") if encoding else text.encode("latin-1")
    return bytes([how, more]) + mark + data


def csv_quoted(lines, word="line"):
    return '"' + "\n".join("%s %d,%d;\"\"" % (word, k, k) for k in range(lines)) + '"'


def csv_over_lines_under_title(fields=200, lines=200):
    """A title of one field over records whose quoted fields each run over many lines."""
    return "title\n" + "\n".join(",".join(csv_quoted(lines) for _ in range(2)) for _ in range(fields // 2)) + "\n"


def csv_control_fields(rows=3000):
    out = ["a,b,c"]
    for r in range(rows):
        ctl = CSV_CONTROL[r % len(CSV_CONTROL)]
        out.append('x%sy,"%s,%s",%s' % (ctl, ctl * (r % 5), "\0" * (r % 3), ctl))
    return "\n".join(out) + "\n"


def csv_wide(columns=30000, rows=2):
    return "\n".join(",".join("%d" % ((c * 7 + r) % 1000) for c in range(columns)) for r in range(rows)) + "\n"


def csv_long_field(size=600000):
    return 'a,b\n"' + ("long field " * (size // 11)) + '\r\nend",x\n1,2\n'


def csv_text_sample():
    return 'Z\u00fcrich,"a\r\nb",\u20ac\n' + csv_over_lines_under_title(10, 20) + "1,2\n"


def csv_encodings():
    """The same records in UTF-16 and UTF-32 of both byte orders, with and without their mark."""
    text, out = csv_text_sample(), []
    for codec, mark in (("utf-16-le", b"\xff\xfe"), ("utf-16-be", b"\xfe\xff"),
                        ("utf-32-le", b"\xff\xfe\0\0"), ("utf-32-be", b"\0\0\xfe\xff")):
        out.append(csv_input(text * 20, encoding=codec, mark=mark))
        out.append(csv_input(text * 20, encoding=codec))
    out.append(csv_input(text * 20, encoding="utf-8", mark=b"\xef\xbb\xbf"))
    return out


def csv_inputs():
    return [csv_input(csv_over_lines_under_title()), csv_input(csv_over_lines_under_title(), CSV_COMMA),
            csv_input(csv_over_lines_under_title(2, 20000)), csv_input(csv_control_fields()),
            csv_input(csv_control_fields(), 8), csv_input(csv_wide()), csv_input(csv_wide(2000, 200), CSV_COMMA),
            csv_input(csv_long_field()), csv_input(csv_long_field(), CSV_COMMA, 1 | 2)] + csv_encodings()


def csv_random(rnd):
    parts = []
    for _ in range(rnd.randrange(1, 40)):
        shape = rnd.randrange(6)
        if shape == 0:
            parts.append(csv_quoted(rnd.randrange(1, 400), rnd.choice(["x", "a,b", "\u00e9", ";"])))
        elif shape == 1:
            parts.append(rnd.choice(CSV_CONTROL) * rnd.randrange(1, 20))
        elif shape == 2:
            parts.append(",".join(rnd.choice(NUMBERS) for _ in range(rnd.randrange(1, 3000))))
        elif shape == 3:
            parts.append("y" * rnd.randrange(1, 100000))
        elif shape == 4:
            parts.append(rnd.choice(["\n", "\r\n", "\r", "\n\n", '"', '""', "~", "\x0b"]))
        else:
            parts.append(rnd.choice(["title", "h", "a;b", "a\tb", "a|b"]))
        parts.append(rnd.choice([",", "\n", ";", "", "\r\n"]))
    codec, mark = rnd.choice([("cp1252", b""), ("utf-8", b""), ("utf-8", b"\xef\xbb\xbf"), ("utf-16-le", b"\xff\xfe"),
                              ("utf-16-le", b""), ("utf-32-be", b"\0\0\xfe\xff"), ("utf-32-le", b"")])
    return csv_input("".join(parts), rnd.randrange(64), rnd.randrange(256), codec, mark)


def random_inputs(target, count, seed):
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        if target == "grid_csv_fuzzer":
            out.append(csv_random(rnd))
        elif target == "grid_cellstream_fuzzer":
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
    "grid_csv_fuzzer": csv_inputs,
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

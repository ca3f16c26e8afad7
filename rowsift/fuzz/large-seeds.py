#!/usr/bin/env python3
"""Writes structured large inputs for rowsift's fuzz targets: expressions and data rows of the shapes
that cost work (deep nesting, long expressions, wide and long lines, numbers at the ends of the range).

    rowsift/fuzz/large-seeds.py TARGET FOLDER

The same interface as scripts/fuzz-large-seeds.py: the inputs go into FOLDER as large-*, each under
the fuzzers' length limit (1 MB); a target without large inputs of its own gets none. Every input
must be read within the work budget (10 s of processor time, see work_budget.h).

fuzz_expression_evaluator: the first line is an expression, the words after it the fields of its
$n references. fuzz_data_rows: the input is a data file.
"""
import os
import sys

LIMIT = 1 << 20
FIELDS = "\n1 -2.5 0x10 1e99999 -0 .5 3e-5"


def expression(text, fields=FIELDS):
    return (text + fields).encode()


def nested_if(depth):
    # IF(X>0){IF(X>1){...X...}ELSE{0}}ELSE{1}: each level's branch is the next level
    return "".join("IF($%d>%d){" % (1 + i % 7, i % 5) for i in range(depth)) + "$2" + \
        "".join("}ELSE{%d}" % i for i in range(depth))


def nested_brackets(depth):
    return "(" * depth + "$1" + ")" * depth


def long_sum(terms):
    ops = "+-*/"
    return "".join("$%d%s%d.5" % (1 + i % 7, ops[i % 4], i % 13 + 1) + ("+" if i + 1 < terms else "")
                   for i in range(terms))


def nested_calls(depth, name="MAX"):
    return "".join("%s($%d," % (name if i % 2 else ("MIN" if name == "MAX" else "MAX"), 1 + i % 7)
                   for i in range(depth)) + "1" + ")" * depth


def many_calls(count):
    return "+".join("MAX($%d,MIN($%d,%d))" % (1 + i % 7, 1 + (i + 3) % 7, i % 9) for i in range(count))


def assignments(count):
    return "+".join("(%s=%s+$%d)" % (chr(65 + i % 26), chr(65 + (i + 1) % 26), 1 + i % 7) for i in range(count))


def long_numbers():
    return "+".join(["1" * 400, "0x" + "f" * 300, "1e99999", "1E-99999", "." + "9" * 500, "0x1p99999"] * 200)


def data_wide_line(fields):
    return (" ".join(("%d.%d" % (i, i % 7)) if i % 5 else "'a b %d'" % i for i in range(fields)) + "\n").encode()


def data_long_field(length):
    return ("1 " + "7" * length + " 3\n2 x" + "y" * length + " 4\n").encode()


def data_numbers(rows):
    words = ["0x10", "0x1p99999", "1e99999", "-1e400", "1e-99999", "4.9e-324", "1.7976931348623157e308",
             "9" * 400, "-.5e1", "12abc", "+-1", ".", "inf", "nan", "-0"]
    return "".join("%d %s %s\n" % (i, words[i % len(words)], words[(i * 7) % len(words)])
                   for i in range(rows)).encode()


def data_line_ends(rows):
    ends = ["\n", "\r\n", "\r", "\n\n", "\0\n"]
    return "".join("%d %g%s" % (i, i * 0.5, ends[i % len(ends)]) for i in range(rows)).encode()


GENERATORS = {
    "fuzz_expression_evaluator": {
        "nested-if-20000.txt": lambda: expression(nested_if(20000)),
        "brackets-100000.txt": lambda: expression(nested_brackets(100000)),
        "brackets-399.txt": lambda: expression(nested_brackets(399)),
        "long-sum.txt": lambda: expression(long_sum(40000)),
        "nested-calls-399.txt": lambda: expression(nested_calls(399)),
        "nested-calls-2000.txt": lambda: expression(nested_calls(2000)),
        "many-calls.txt": lambda: expression(many_calls(3000)),
        "assignments.txt": lambda: expression(assignments(20000)),
        "long-numbers.txt": lambda: expression(long_numbers()),
        "wide-fields.txt": lambda: expression(long_sum(2000), "\n" + " ".join("%d.25" % i for i in range(20000))),
        # a long field in many references: a text of gigabytes if the fields were put in place
        "long-field-references.txt": lambda: expression("+".join("$%d" % (1 + i % 3) for i in range(27000)),
                                                        "\n1" + "x" * 90000 + " " + "9" * 90000 + " 2"),
    },
    "fuzz_data_rows": {
        "wide-line.dat": lambda: data_wide_line(60000),
        "long-field.dat": lambda: data_long_field(400000),
        "numbers.dat": lambda: data_numbers(30000),
        "line-ends.dat": lambda: data_line_ends(40000),
    },
}


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: rowsift/fuzz/large-seeds.py TARGET FOLDER")
    target, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    for name, make in GENERATORS.get(target, {}).items():
        with open(os.path.join(folder, "large-" + name), "wb") as f:
            f.write(make()[:LIMIT])


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""How the programs and LibreOffice Calc read the same typed numbers, side by side.

    python3 scripts/calc-typed-numbers.py [--build BUILD] [TEXT ...]

For each text (the texts below, or those given) it prints one row of a table:

- the reading of quelmgui's number fields (the run-time library's reader of typed numbers, as a
  paste brings the text in: the minus signs of other programs as "-", the rest in the code page)
  for a person of en_US (decimal separator ".") and one of de_DE (decimal separator ","): the
  value stored, or "refused" with the reader's reason;
- LibreOffice Calc's reading of the text as a cell's input under en-US and de-DE: the text is
  imported from a CSV file whose import language is that locale, with special numbers detected
  (Calc's input recognition of a typed cell: scientific notation, grouping, dates), and the cell
  is a number (its value) or stays a text ("text").

The reader is compiled from the tree against the build's run-time library (BUILD, default
build/, made by scripts/test.sh or `cmake --build build`). Calc needs the Debian package
libreoffice-calc-nogui (not among the packages scripts/install-deps.sh installs: only this
comparison uses it); it runs with a profile of its own in a temporary folder, so that a Calc the
person has open does not take the conversion over (which made every conversion fail with "source
file could not be loaded", as did a machine without Calc).
"""

import argparse
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The generator's texts: decimals, groupings (a group after the separator of one, three or four
# digits, a first group beginning with 0), the minus signs and blanks other programs write,
# exponents past both ends of the doubles, magnitudes past 2^31 and 2^63.
TEXTS = [
    "0,125", "2,500", "1,5", "0,5", "1,0000", "1,000", "01,000", "1,000,000.25", "1.234,5", "1.000",
    "0.004", "8.125", "0.125", ".5", "5.", "+3", "-3", "\u22123", "\u20133", " 7 ", "1\u00a0000", "1 000",
    "1e5", "2.5E-3", "1e-400", "1e400", "3000000000", "9223372036854775808", "1e18", "12 kg", "0x10",
]

READER = r'''
#include "platform/rtl/TypedNumbers.h"
#include <cstdio>
#include <iostream>
#include <string>
// One line a text, UTF-8: the reading for a person of "." and one of ",", tab-separated.
int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        WideString wide;
        for (size_t i = 0; i < line.size();) {
            const unsigned char lead = static_cast<unsigned char>(line[i]);
            char32_t c = lead;
            int n = 1;
            if (lead >= 0xF0) c = lead & 7, n = 4;
            else if (lead >= 0xE0) c = lead & 15, n = 3;
            else if (lead >= 0xC0) c = lead & 31, n = 2;
            for (int k = 1; k < n && i + size_t(k) < line.size(); ++k)
                c = (c << 6) | (static_cast<unsigned char>(line[i + size_t(k)]) & 63);
            i += size_t(n);
            if (c >= 0x10000) {
                c -= 0x10000;
                wide += char16_t(0xD800 + (c >> 10));
                wide += char16_t(0xDC00 + (c & 0x3FF));
            } else {
                wide += char16_t(c);
            }
        }
        const String text = TypedNumberText(wide);
        for (const char person : {'.', ','}) {
            double value = 0;
            String why;
            std::printf("%s", person == '.' ? "" : "\t");
            if (ReadTypedNumber(text, value, &why, TNumberSeparators{'.', ',', person == ','}) == NumberRead::Ok)
                std::printf("%.17g", value);
            else
                std::printf("refused: %s", why.c_str());
        }
        std::printf("\n");
    }
}
'''


def shown(text):
    """The text with its characters beyond ASCII named, as the table shows it."""
    names = {"\u2212": "U+2212", "\u2013": "U+2013", "\u00a0": "NBSP"}
    out = "".join("<%s>" % names.get(c, "U+%04X" % ord(c)) if ord(c) > 126 else c for c in text)
    return '"%s"' % out


def number(value):
    """A value as the table writes it: the shortest text that reads back as it."""
    v = float(value)
    return repr(v).replace(".0e", "e") if v != int(v) or abs(v) >= 1e16 else str(int(v))


def our_readings(build, texts, work):
    library = os.path.join(build, "platform", "rtl", "libplatform_rtl_base.a")
    if not os.path.exists(library):
        sys.exit("%s is missing: build the tree first (cmake --build %s)" % (library, build))
    source = os.path.join(work, "reading.cpp")
    program = os.path.join(work, "reading")
    with open(source, "w") as f:
        f.write(READER)
    subprocess.run([os.environ.get("CXX", "g++"), "-std=c++20", "-I", ROOT, source, library, "-o", program], check=True)
    result = subprocess.run([program], input="\n".join(texts).encode() + b"\n", capture_output=True, check=True)
    rows = []
    for line in result.stdout.decode("cp1252").splitlines():
        rows.append([number(cell) if not cell.startswith("refused") else cell for cell in line.split("\t")])
    return rows


def calc_readings(texts, locale_id, work):
    """Calc's reading of each text as input under the locale (a LCID: 1033 en-US, 1031 de-DE)."""
    folder = os.path.join(work, "calc-%d" % locale_id)
    os.makedirs(folder)
    source = os.path.join(folder, "typed.csv")
    with open(source, "w", encoding="utf-8") as f:
        for text in texts:
            f.write(text + "\n")
    # field separator tab, text delimiter '"', UTF-8, from line 1, no column formats, the
    # language, quoted fields not as text, special numbers detected
    options = "9,34,76,1,,%d,false,true" % locale_id
    profile = "file://" + os.path.join(work, "calc-profile")
    run = subprocess.run(["soffice", "--headless", "-env:UserInstallation=" + profile,
                          "--infilter=Text - txt - csv (StarCalc):" + options, "--convert-to", "fods",
                          "--outdir", folder, source], capture_output=True, text=True)
    converted = os.path.join(folder, "typed.fods")
    if not os.path.exists(converted):
        sys.exit("Calc converted nothing (%s): is libreoffice-calc-nogui installed?\n%s%s"
                 % (" ".join(run.args), run.stdout, run.stderr))
    with open(converted, encoding="utf-8") as f:
        document = f.read()
    readings = []
    for row in re.finditer(r"<table:table-row[^>]*>(.*?)</table:table-row>", document, re.S):
        cell = re.search(r"<table:table-cell([^>]*?)(/>|>(.*?)</table:table-cell>)", row.group(1), re.S)
        attributes = cell.group(1) if cell else ""
        kind = re.search(r'office:value-type="([^"]+)"', attributes)
        value = re.search(r'office:value="([^"]+)"', attributes)
        if kind and kind.group(1) in ("float", "percentage", "currency") and value:
            readings.append(number(value.group(1)))
        elif kind:
            readings.append(kind.group(1) if kind.group(1) != "string" else "text")
        else:
            readings.append("empty")
    return readings[:len(texts)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("texts", nargs="*")
    args = parser.parse_args()
    texts = args.texts or TEXTS
    if not shutil.which("soffice"):
        sys.exit("soffice is missing: install libreoffice-calc-nogui")
    with tempfile.TemporaryDirectory(prefix="calc-typed-numbers-") as work:
        ours = our_readings(args.build, texts, work)
        calc = {lcid: calc_readings(texts, lcid, work) for lcid in (1033, 1031)}
    print("| text | quelmgui en_US | quelmgui de_DE | Calc en-US | Calc de-DE |")
    print("|---|---|---|---|---|")
    for i, text in enumerate(texts):
        print("| %s | %s | %s | %s | %s |" % (shown(text), ours[i][0], ours[i][1], calc[1033][i], calc[1031][i]))


if __name__ == "__main__":
    main()

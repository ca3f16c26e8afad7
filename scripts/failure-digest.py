#!/usr/bin/env python3
"""Prints, after a failed test run, what each failing test said went wrong: its failed checks and
the sanitizers' reports, from the run's log (Testing/Temporary/LastTest.log of the build folder
given). A failing test's whole output can run to thousands of lines, and a log read from its two
ends shows neither; this digest comes last, where it is read.

  scripts/failure-digest.py BUILD_FOLDER"""
import re
import sys
from pathlib import Path

# the first line of a part worth showing, and how many lines after it belong to it
STARTS = [
    (re.compile(r': Failure$|^Failure$'), 40),                   # a failed check and its values
    (re.compile(r'^\[  FAILED  \] \S+ \(\d+ ms\)$'), 0),        # each failed test of a program
    (re.compile(r'==\d+==ERROR: |runtime error: '), 12),        # a sanitizer's report, its first frames
    (re.compile(r'^SUMMARY: '), 0),
    (re.compile(r'did not end within|Segmentation fault|Aborted|terminate called'), 2),
]
# a test program's own lines, which end a failed check's part
END = re.compile(r'^\[ *(RUN|OK|FAILED) *\] ')
LINES_PER_TEST = 120


def blocks(log_text):
    """Yields (test name, its output lines) of each test in the log."""
    name, lines, inside = None, [], False
    for line in log_text.splitlines():
        m = re.match(r'^\d+/\d+ Testing: (\S+)$', line)
        if m:
            name, lines, inside = m.group(1), [], False
        elif line == 'Output:':
            inside = True
        elif line == '<end of output>':
            inside = False
            if name:
                yield name, lines
        elif inside:
            lines.append(line)


def digest(lines):
    shown, keep = [], 0
    for line in lines:
        if keep and END.match(line):
            keep = 0
        for pattern, after in STARTS:
            if pattern.search(line):
                keep = max(keep, after + 1)
                break
        if keep:
            shown.append(line)
            keep -= 1
            if len(shown) >= LINES_PER_TEST:
                shown.append('[... more in Testing/Temporary/LastTest.log]')
                break
    return shown


def main():
    folder = Path(sys.argv[1]) / 'Testing' / 'Temporary'
    failed_list = folder / 'LastTestsFailed.log'
    if not failed_list.exists():
        return
    failed = {line.split(':', 1)[1].strip() for line in failed_list.read_text().splitlines() if ':' in line}
    log = (folder / 'LastTest.log').read_text(errors='replace')
    for name, lines in blocks(log):
        if name not in failed:
            continue
        print(f'=== What {name} said went wrong:')
        shown = digest(lines)
        print('\n'.join(shown) if shown else '(no failed check or sanitizer report; the last lines:)\n'
              + '\n'.join(lines[-15:]))


if __name__ == '__main__':
    main()

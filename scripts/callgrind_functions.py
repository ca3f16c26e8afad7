"""The functions of one program that a callgrind profile shows it executed (for the code-order
scripts, which lay out together the functions a program's runs execute)."""
import re


def executed(path, program, skipped=("0x",)):
    """The names of the functions of `program` (the object's path as the profile names it) that
    the profile at `path` lists, less those whose names start with one of `skipped`."""
    objects, names, seen, current = {}, {}, set(), None
    with open(path) as profile:
        for line in profile:
            m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line)
            if m:
                if m.group(3):
                    objects[m.group(2)] = m.group(3)
                if m.group(1) == "ob":
                    current = objects.get(m.group(2))
                continue
            m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
            if not m:
                continue
            if m.group(3):
                names[m.group(2)] = m.group(3)
            if m.group(1) != "fn" or current != program:
                continue
            name = names[m.group(2)].split("'")[0]  # (a recursion's depth is marked after a quote)
            if not name.startswith(skipped):
                seen.add(name)
    return seen

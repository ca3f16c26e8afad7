#!/usr/bin/env python3
"""Writes inputs that stand for the large files people bring, for a fuzz target's corpus.

    scripts/fuzz-large-seeds.py TARGET FOLDER

The checked-in seeds are small (the fixed fuzz run of CI starts from them); scripts/fuzz.sh calls
this at the start of a fresh run, so the fuzzers also start from inputs of many records: enhanced
metafiles of many curves, fonts, long texts and large clip regions, 16-bit metafiles of many records,
data files of many rows (line ends LF, CR LF and CR alone), and enhanced metafiles that ask for
much work from few bytes (scripts/fuzz-work-seeds.py). Each stays under the fuzzers' length
limit (1 MB). A target without large inputs of its own gets none.
"""
import importlib.util
import os
import struct
import sys

LIMIT = 1 << 20


# ------------------------------------------------------------------ enhanced metafiles

def emf_record(kind, body):
    size = 8 + len(body)
    pad = (-size) % 4
    return struct.pack("<II", kind, size + pad) + body + b"\0" * pad


def emf(records, width=2000, height=1500):
    body = b"".join(records)
    eof = emf_record(14, struct.pack("<III", 0, 16, 20))
    count = len(records) + 2
    header_size = 108
    total = header_size + len(body) + len(eof)
    header = struct.pack(
        "<II4i4iIIIIHHIIIiiii",
        1, header_size,
        0, 0, width, height,               # bounds (device units)
        0, 0, width * 26, height * 26,     # frame (0.01 mm)
        0x464D4520, 0x10000, total, count,
        64, 0,                             # handles, reserved
        0, 0, 0,                           # description, its offset, palette entries
        1024, 768, 270, 203)               # device size in pixels and millimetres
    header += struct.pack("<III", 0, 0, 0) + struct.pack("<ii", 270000, 203000)
    assert len(header) == header_size
    return header + body + eof


def rect16(l, t, r, b):
    return struct.pack("<4i", l, t, r, b)


def emf_curves(n=6000):
    out = []
    for i in range(n):
        pts = [(i * 7 % 2000, i * 13 % 1500), ((i * 31) % 2000, (i * 17) % 1500),
               ((i * 11) % 2000, (i * 29) % 1500), ((i * 3) % 2000, (i * 23) % 1500)]
        body = rect16(0, 0, 2000, 1500) + struct.pack("<I", len(pts)) + b"".join(struct.pack("<hh", *p) for p in pts)
        out.append(emf_record(85, body))  # 16-bit Bézier curve
    return emf(out)


def logfont(height, face):
    name = face.encode("utf-16-le")[:62].ljust(64, b"\0")
    return struct.pack("<5i8B", height, 0, (height * 10) % 3600, 0, 400 + (height % 5) * 100,
                       height % 2, 0, 0, 0, 0, 0, 0, 0) + name


def emf_fonts(n=3000):
    out = []
    faces = ["DejaVu Sans", "Arial", "Times New Roman", "Courier New", "Symbol", "Wingdings", "Ünïcödé Face"]
    for i in range(n):
        handle = 1 + i % 60
        out.append(emf_record(82, struct.pack("<I", handle) + logfont(6 + i % 90, faces[i % len(faces)])))
        out.append(emf_record(37, struct.pack("<I", handle)))  # select it
        out.append(emf_text(i % 1900, (i * 7) % 1400, "Ag%d" % i))
        out.append(emf_record(40, struct.pack("<I", handle)))  # delete it
    return emf(out)


def emf_text(x, y, text, dx=True):
    chars = text.encode("utf-16-le")
    n = len(text)
    fixed = 8 + 16 + 12 + 40
    off_string = fixed
    string = chars + b"\0" * ((-len(chars)) % 4)
    off_dx = off_string + len(string) if dx else 0
    emrtext = struct.pack("<iiIII4iI", x, y, n, off_string, 0, 0, 0, 0, 0, off_dx)
    body = rect16(0, 0, -1, -1) + struct.pack("<Iff", 1, 1.0, 1.0) + emrtext + string
    if dx:
        body += struct.pack("<%di" % n, *[(7 + k % 5) for k in range(n)])
    return emf_record(84, body)


def emf_long_texts(n=40, length=4000):
    word = "Lorem ipsum dolor sit amet, Grüße, Ωμέγα, "
    text = (word * (length // len(word) + 1))[:length]
    return emf([emf_text(10, 20 + 30 * i, text, dx=i % 2 == 0) for i in range(n)])


def emf_clip_regions(n=4, rects=8000):
    out = []
    for k in range(n):
        boxes = []
        for i in range(rects):
            x, y = (i * 37 + k) % 1990, (i * 53 + k) % 1490
            boxes.append(struct.pack("<4i", x, y, x + 1 + i % 9, y + 1 + i % 7))
        data = struct.pack("<IIII4i", 32, 1, rects, 16 * rects, 0, 0, 2000, 1500) + b"".join(boxes)
        out.append(emf_record(75, struct.pack("<II", len(data), 5 if k == 0 else 1 + k % 4) + data))
        out.append(emf_record(27, struct.pack("<ii", 0, 0)))  # move to
        out.append(emf_record(54, struct.pack("<ii", 2000, 1500)))  # line to, through the region
    return emf(out)


# ------------------------------------------------------------------ 16-bit metafiles

def wmf_record(function, words):
    params = b"".join(struct.pack("<h", w) for w in words)
    return struct.pack("<IH", 3 + len(words), function) + params


def wmf(records, objects=64):
    body = b"".join(records) + wmf_record(0, [])
    words = (18 + len(body)) // 2
    largest = max(len(r) // 2 for r in records) if records else 3
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, words, objects, largest, 0)
    return header + body


def wmf_many(n=20000):
    out = [wmf_record(0x020C, [1500, 2000]), wmf_record(0x020B, [0, 0])]  # extent, origin
    for i in range(n):
        kind = i % 4
        if kind == 0:
            pts = [((i * 7 + k * 131) % 2000, (i * 11 + k * 97) % 1500) for k in range(8)]
            out.append(wmf_record(0x0325, [len(pts)] + [c for p in pts for c in p]))  # polyline
        elif kind == 1:
            face = [ord(c) for c in "DejaVu Sans\0"]
            packed = [face[j] | (face[j + 1] << 8) if j + 1 < len(face) else face[j] for j in range(0, len(face), 2)]
            out.append(wmf_record(0x02FB, [-(8 + i % 60), 0, 0, 0, 400, 0, 0, 0, 0] + packed))  # font
            out.append(wmf_record(0x012D, [0]))  # select it
        elif kind == 2:
            text = b"Text %d" % i
            text += b"\0" * (len(text) % 2)
            chars = [text[j] | (text[j + 1] << 8) for j in range(0, len(text), 2)]
            out.append(wmf_record(0x0521, [len(text)] + chars + [(i * 3) % 1500, (i * 5) % 2000]))
        else:
            out.append(wmf_record(0x01F0, [0]))  # delete the font
    return wmf(out)


# ------------------------------------------------------------------ data files

def data_rows(rows, end):
    lines = []
    for i in range(rows):
        lines.append("%d %.6g %.3e %d" % (i, i * 0.25, (i % 97) * 1.5e-3, (i * 7919) % 100000))
    return ("* a data file of many rows" + end + "x y z n" + end + end.join(lines) + end).encode()


def fit(data):
    return data[:LIMIT]


GENERATORS = {
    "emf": {"many-curves.emf": emf_curves, "many-fonts.emf": emf_fonts, "long-texts.emf": emf_long_texts,
            "large-clip-regions.emf": emf_clip_regions},
    "wmf": {"many-records.wmf": wmf_many},
    "rows": {"many-rows-lf.dat": lambda: data_rows(20000, "\n"), "many-rows-crlf.dat": lambda: data_rows(20000, "\r\n"),
             "many-rows-cr.dat": lambda: data_rows(20000, "\r")},
}

TARGETS = {
    "fuzz_emf_reader": ["emf"],
    "fuzz_emf_player": ["emf"],
    "fuzz_wmf_reader": ["wmf"],
    "fuzz_metafile_converters": ["emf", "wmf"],
    "fuzz_data_rows": ["rows"],
}


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: scripts/fuzz-large-seeds.py TARGET FOLDER")
    target, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    for kind in TARGETS.get(target, []):
        for name, make in GENERATORS[kind].items():
            with open(os.path.join(folder, "large-" + name), "wb") as f:
                f.write(fit(make()))
    if "emf" in TARGETS.get(target, []):
        # and pictures that ask for much work from few bytes, the known ones and structured
        # random ones (fuzz-work-seeds.py), each named large-work-*
        work = importlib.util.spec_from_file_location("work_seeds", os.path.join(os.path.dirname(__file__),
                                                                                 "fuzz-work-seeds.py"))
        seeds = importlib.util.module_from_spec(work)
        work.loader.exec_module(seeds)
        seeds.write_seeds(folder, "large-work-", random_count=40, seed=len(os.listdir(folder)))


if __name__ == "__main__":
    main()

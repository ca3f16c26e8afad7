#!/usr/bin/env python3
"""Writes enhanced metafiles that ask a player for much work from few bytes.

    scripts/fuzz-work-seeds.py FOLDER [--full] [--random N [SEED]]

Each case is a small file whose records make a player do a great deal: a clip path of thousands
of points zig-zagging far beyond the picture, deep runs of saved states each moving a complex clip,
millions of saved states, many short texts clipped inside a clip of thousands of rectangles, a
picture of 8000 x 8000 pixels in a few hundred kilobytes, a path of many points stroked with a wide
pen, fonts of many distinct unknown face names, a thin line of long segments under a clip of
many overlapping rectangles, gradient fills of rectangles (across and down) and of triangles
reaching billions of units beyond the picture, many run-length pictures of 2000 x 2000 pixels in a
few kilobytes each, see-through pictures blended on, texts inside path brackets chosen as the
clip, filled or stroked, one polygon record of many points whose edges cross the whole picture,
many polygons of one poly-polygon record reaching far beyond it, EMF+ fills in comments (one
polygon of many points, many half-transparent rectangles), a run-length picture larger than a
scanned page, and a header that counts fewer bytes than its records hold. Without --full each stays under the fuzzers'
length limit (1 MB) and is a seed of the metafile targets (scripts/fuzz-large-seeds.py adds them);
with --full the cases take the sizes people met (up to 24 MB), for timing a player by hand.
--random N adds N structured pictures mixing these shapes at random sizes (nesting of saved states,
many records, geometry far beyond the device), from SEED (default 1).
"""
import importlib.util
import os
import random
import struct
import sys
import zlib

_here = os.path.dirname(os.path.abspath(__file__))
_found = importlib.util.spec_from_file_location("large_seeds", os.path.join(_here, "fuzz-large-seeds.py"))
_seeds = importlib.util.module_from_spec(_found)
_found.loader.exec_module(_seeds)
emf, emf_record, emf_text, logfont = _seeds.emf, _seeds.emf_record, _seeds.emf_text, _seeds.logfont

LIMIT = 1 << 20

# record types
MOVETOEX, SAVEDC, RESTOREDC, OFFSETCLIPRGN, SELECTOBJECT = 27, 33, 34, 26, 37
BEGINPATH, ENDPATH, STROKEANDFILLPATH, SELECTCLIPPATH = 59, 60, 63, 67
EXTSELECTCLIPRGN, STRETCHDIBITS, EXTCREATEFONTINDIRECTW, POLYLINE16, POLYLINETO16, EXTCREATEPEN = 75, 81, 82, 87, 89, 95
CREATEBRUSHINDIRECT, RECTANGLE = 39, 43
FILLPATH, STROKEPATH, ALPHABLEND, GRADIENTFILL, EXTTEXTOUTW = 62, 64, 114, 118, 84
POLYGON16, POLYPOLYGON16, GDICOMMENT = 86, 91, 70


def bounds():
    return struct.pack("<4i", 0, 0, 2000, 1500)


def polyline_to16(points):
    return emf_record(POLYLINETO16, bounds() + struct.pack("<I", len(points)) +
                      b"".join(struct.pack("<hh", x, y) for x, y in points))


def zigzag_path(points, reach=30000):
    """A closed path of `points` points crossing the whole picture and far beyond, back and forth."""
    pts = [((i * 7919) % (2 * reach) - reach, -reach if i % 2 else reach) for i in range(points)]
    return [emf_record(BEGINPATH, b""), emf_record(MOVETOEX, struct.pack("<ii", *pts[0])),
            polyline_to16(pts[1:]), emf_record(ENDPATH, b"")]


def clip_path(points=2000, mode=5):
    """A zig-zag path chosen as the clip, then a fill under it."""
    return emf(zigzag_path(points) + [emf_record(SELECTCLIPPATH, struct.pack("<I", mode)),
                                      emf_record(RECTANGLE, struct.pack("<4i", 0, 0, 2000, 1500))])


def region(rects, width=2000, height=1500):
    """A clip region of `rects` small rectangles spread over the picture."""
    boxes = []
    for i in range(rects):
        x, y = (i * 37) % (width - 10), (i * 53) % (height - 10)
        boxes.append(struct.pack("<4i", x, y, x + 1 + i % 9, y + 1 + i % 7))
    data = struct.pack("<IIII4i", 32, 1, rects, 16 * rects, 0, 0, width, height) + b"".join(boxes)
    return emf_record(EXTSELECTCLIPRGN, struct.pack("<II", len(data), 5) + data)


def saved_offset_clips(rects=10000, pairs=100000):
    """A complex clip, then pairs of a saved state and a move of the clip."""
    pair = emf_record(SAVEDC, b"") + emf_record(OFFSETCLIPRGN, struct.pack("<ii", 1, 0))
    return emf([region(rects), pair * pairs, emf_record(RECTANGLE, struct.pack("<4i", 0, 0, 2000, 1500))])


def many_saved_states(count=3000000):
    return emf([emf_record(SAVEDC, b"") * count])


def clipped_texts(rects=7000, texts=2000):
    """One-letter texts, each clipped to its own box, inside a clip of many rectangles."""
    out = [region(rects)]
    for i in range(texts):
        x, y = (i * 41) % 1950, (i * 23) % 1450
        chars = "A".encode("utf-16-le") + b"\0\0"
        emrtext = struct.pack("<iiIII4iI", x, y, 1, 76, 6, x, y, x + 30, y + 30, 0)  # opaque, clipped
        out.append(emf_record(84, struct.pack("<4i", 0, 0, -1, -1) + struct.pack("<Iff", 1, 1.0, 1.0) + emrtext + chars))
    return emf(out)


def png(width, height):
    """A PNG of one grey level, 8 bits a pixel: a few hundred kilobytes for 8000 x 8000."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    row = b"\0" + bytes([0x80]) * width
    raw = zlib.compress(row * height, 9)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def stretched_picture(size=8000, dest=(0, 0, 2000, 1500)):
    """A STRETCHDIBITS record of a size x size PNG shown in `dest`."""
    data = png(size, size)
    bmi = struct.pack("<IiiHHIIiiII", 40, size, -size, 0, 0, 5, len(data), 0, 0, 0, 0)  # BI_PNG
    fixed = 8 + 72
    body = (bounds() + struct.pack("<6i", dest[0], dest[1], 0, 0, size, size) +
            struct.pack("<IIIIII", fixed, len(bmi), fixed + len(bmi), len(data), 0, 0x00CC0020) +
            struct.pack("<ii", dest[2] - dest[0], dest[3] - dest[1]) + bmi + data)
    return emf_record(STRETCHDIBITS, body)


def large_pictures(count=1, size=8000):
    return emf([stretched_picture(size, (i * 40, i * 30, 1000 + i * 40, 750 + i * 30)) for i in range(count)])


def wide_pen_path(points=1000000):
    """A path of many points, stroked with a pen 40 units wide and filled."""
    pen = struct.pack("<11I", 1, 0, 0, 0, 0, 0x00010000, 40, 0, 0x0000FF, 0, 0)  # geometric, round ends
    pts = [((i * 37) % 2000, (i * 91) % 1500) for i in range(points)]
    return emf([emf_record(EXTCREATEPEN, pen), emf_record(SELECTOBJECT, struct.pack("<I", 1)),
                emf_record(BEGINPATH, b""), emf_record(MOVETOEX, struct.pack("<ii", 0, 0)),
                polyline_to16(pts), emf_record(ENDPATH, b""),
                emf_record(STROKEANDFILLPATH, bounds())])


def unknown_faces(count=60000):
    """Fonts of many distinct face names no system has, each chosen for one short text."""
    out = []
    for i in range(count):
        out.append(emf_record(EXTCREATEFONTINDIRECTW, struct.pack("<I", 1) + logfont(12, "Qz%05dface" % i)))
        out.append(emf_record(SELECTOBJECT, struct.pack("<I", 1)))
        out.append(emf_text((i * 13) % 1900, (i * 7) % 1400, "a", dx=False))
    return emf(out)


def thin_line_in_clip(rects=3000, points=20000, seed=7):
    """A thin line of long segments reaching far beyond the picture, under a clip of many
    overlapping rectangles."""
    rng = random.Random(seed)
    pts = [(rng.randint(-32000, 32000), rng.randint(-32000, 32000)) for _ in range(points)]
    return emf([region(rects), polyline16(pts)])


def polyline16(points):
    return emf_record(POLYLINE16, bounds() + struct.pack("<I", len(points)) +
                      b"".join(struct.pack("<hh", x, y) for x, y in points))


def gradient_fill(shapes, mode, reach=2000000000, rng=None):
    """One GRADIENTFILL record of `shapes` rectangles (mode 0 across, 1 down) or triangles (mode 2),
    their corners reaching `reach` units beyond the picture."""
    rng = rng or random.Random(shapes * 3 + mode)
    corners = 3 if mode == 2 else 2
    count = max(corners, min(shapes * corners, 3000))
    vertices = b"".join(struct.pack("<iiHHHH", rng.randint(-reach, reach), rng.randint(-reach, reach),
                                    rng.randrange(65536), rng.randrange(65536), rng.randrange(65536), 0)
                        for _ in range(count))
    indexes = b"".join(struct.pack("<%dI" % corners, *[rng.randrange(count) for _ in range(corners)])
                       for _ in range(shapes))
    return emf_record(GRADIENTFILL, bounds() + struct.pack("<III", count, shapes, mode) + vertices + indexes)


def run_length_rows(side, seed=0):
    """8-bit run-length rows of a side x side picture: runs of up to 255 pixels in bands."""
    out = bytearray()
    for row in range(side):
        at = 0
        while at < side:
            n = min(255, side - at)
            out += bytes([n, (row // 50 + at // 255 + seed) % 16])
            at += n
        out += b"\0\0"
    return bytes(out + b"\0\1")


def run_length_picture(side, dest):
    """A STRETCHDIBITS record of 8-bit run-length rows (a few kilobytes for millions of pixels)."""
    rows = run_length_rows(side, dest[0])
    table = b"".join(struct.pack("<BBBB", (i * 40) % 256, (i * 90) % 256, (i * 150) % 256, 0) for i in range(16))
    bmi = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 8, 1, len(rows), 0, 0, 16, 0) + table
    fixed = 80
    return emf_record(STRETCHDIBITS, bounds() + struct.pack("<6i", dest[0], dest[1], 0, 0, side, side) +
                      struct.pack("<IIIIII", fixed, len(bmi), fixed + len(bmi), len(rows), 0, 0x00CC0020) +
                      struct.pack("<ii", dest[2] - dest[0], dest[3] - dest[1]) + bmi + rows)


def run_length_pictures(count=300, side=2000):
    return emf([run_length_picture(side, ((i * 37) % 1000, (i * 23) % 700, 1000 + (i * 37) % 1000, 800 + (i * 23) % 700))
                for i in range(count)])


def alpha_blend(width, height, alpha=128, dest=(100, 100, 400, 300)):
    """An ALPHABLEND record of a 32-bit picture of see-through red, its constant alpha `alpha`."""
    pixels = struct.pack("<BBBB", 0, 0, 128, 128) * (width * height)
    bmi = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(pixels), 0, 0, 0, 0)
    fixed = 108
    blend = 0 | (alpha << 16) | (1 << 24)  # source over, constant alpha, the source's own alpha
    body = (bounds() + struct.pack("<4i", dest[0], dest[1], dest[2] - dest[0], dest[3] - dest[1]) +
            struct.pack("<Iii", blend, 0, 0) + struct.pack("<6f", 1, 0, 0, 1, 0, 0) + struct.pack("<II", 0, 0) +
            struct.pack("<IIII", fixed, len(bmi), fixed + len(bmi), len(pixels)) + struct.pack("<ii", width, height) +
            bmi + pixels)
    return emf_record(ALPHABLEND, body)


def text_in_path(texts=1, close=SELECTCLIPPATH, length=40):
    """Texts inside a path bracket, the path then chosen as the clip (or filled, or stroked)."""
    out = [emf_record(BEGINPATH, b"")]
    for i in range(texts):
        out.append(emf_text((i * 97) % 1800, 100 + (i * 41) % 1300, ("Wq\u05e9\u0644\u0627" * length)[:length]))
    out.append(emf_record(ENDPATH, b""))
    out.append(emf_record(close, struct.pack("<I", 5) if close == SELECTCLIPPATH else bounds()))
    out.append(emf_record(RECTANGLE, struct.pack("<4i", 0, 0, 2000, 1500)))
    return out


def zigzag_polygon(points, height=1500, width=2000):
    """One POLYGON16 record whose every edge crosses the whole height of the picture."""
    pts = [((i * 7919) % (width - 1), -10 if i % 2 else height + 10) for i in range(points)]
    return emf_record(POLYGON16, bounds() + struct.pack("<I", len(pts)) +
                      b"".join(struct.pack("<hh", x, y) for x, y in pts))


def far_polypolygon(polygons, corners=4, reach=30000, seed=3):
    """One POLYPOLYGON16 record of many small polygons, each reaching far beyond the picture."""
    rng = random.Random(seed)
    pts = [(rng.randint(-reach, reach), rng.randint(-reach, reach)) for _ in range(polygons * corners)]
    return emf_record(POLYPOLYGON16, bounds() + struct.pack("<II", polygons, len(pts)) +
                      struct.pack("<%dI" % polygons, *[corners] * polygons) +
                      b"".join(struct.pack("<hh", x, y) for x, y in pts))


def plus_comment(records):
    """A comment of EMF+ records (each a type, flags and data), opened by an EMF+ header."""
    def plus(kind, flags, data):
        return struct.pack("<HHII", kind, flags, 12 + len(data), len(data)) + data
    body = plus(0x4001, 0, struct.pack("<IIII", 0xDBC01002, 0, 96, 96))
    body += b"".join(plus(*r) for r in records)
    return emf_record(GDICOMMENT, struct.pack("<II", 4 + len(body), 0x2B464D45) + body)


def plus_fill_polygon(points, argb=0x80FF0000, height=1500, width=2000):
    """An EMF+ FillPolygon of a solid colour, its edges across the whole height, 16-bit points."""
    pts = [((i * 7919) % (width - 1), -10 if i % 2 else height + 10) for i in range(points)]
    data = struct.pack("<II", argb, points) + b"".join(struct.pack("<hh", x, y) for x, y in pts)
    return plus_comment([(0x400C, 0x8000 | 0x4000, data)])


def plus_fill_rects(count, argb=0x800000FF, width=2000, height=1500):
    """EMF+ FillRects of half-transparent rectangles, each over most of the picture, 16-bit."""
    data = struct.pack("<II", argb, count) + b"".join(
        struct.pack("<4h", (i * 7) % 200, (i * 11) % 150, width - 300, height - 200) for i in range(count))
    return plus_comment([(0x400A, 0x8000 | 0x4000, data)])


def short_header(records):
    """A picture whose header counts fewer bytes than its records hold: it ends at its first record."""
    data = bytearray(emf(records))
    struct.pack_into("<I", data, 48, 108)
    return bytes(data)


# name: (seed-sized maker, full-sized maker)
CASES = {
    "clip-path-zigzag.emf": (lambda: clip_path(2000), lambda: clip_path(200000)),
    "saved-offset-clips.emf": (lambda: saved_offset_clips(2000, 40000), lambda: saved_offset_clips()),
    "many-saved-states.emf": (lambda: many_saved_states(100000), lambda: many_saved_states()),
    "clipped-texts.emf": (lambda: clipped_texts(7000, 2000), lambda: clipped_texts(175000, 20000)),
    "large-picture.emf": (lambda: large_pictures(1), lambda: large_pictures(40)),
    "wide-pen-path.emf": (lambda: wide_pen_path(200000), lambda: wide_pen_path()),
    "unknown-faces.emf": (lambda: unknown_faces(5000), lambda: unknown_faces()),
    "thin-line-in-clip.emf": (lambda: thin_line_in_clip(), lambda: thin_line_in_clip(20000, 250000)),
    "gradient-rectangles.emf": (lambda: emf([gradient_fill(2000, 0), gradient_fill(2000, 1)]),
                                lambda: emf([gradient_fill(40000, 0), gradient_fill(40000, 1)])),
    "gradient-triangles.emf": (lambda: emf([gradient_fill(20, 2)] * 20), lambda: emf([gradient_fill(5000, 2)] * 20)),
    "run-length-pictures.emf": (lambda: run_length_pictures(20), lambda: run_length_pictures(300)),
    "alpha-blends.emf": (lambda: emf([alpha_blend(8, 8, a) for a in (0, 128, 255)] + [alpha_blend(300, 300)]),
                         lambda: emf([alpha_blend(2000, 2000)] * 20)),
    "texts-in-paths.emf": (lambda: emf(text_in_path(200) + text_in_path(20, FILLPATH) + text_in_path(20, STROKEPATH)),
                           lambda: emf(text_in_path(20000, SELECTCLIPPATH, 200))),
    "one-record-polygon.emf": (lambda: emf([zigzag_polygon(100000)]), lambda: emf([zigzag_polygon(1000000)])),
    "far-polypolygon.emf": (lambda: emf([far_polypolygon(2000)]), lambda: emf([far_polypolygon(20000)])),
    "plus-fill-polygon.emf": (lambda: emf([plus_fill_polygon(10000)]), lambda: emf([plus_fill_polygon(100000)])),
    "plus-fill-rects.emf": (lambda: emf([plus_fill_rects(6000)]), lambda: emf([plus_fill_rects(60000)])),
    "large-run-length.emf": (lambda: emf([run_length_picture(2480, (0, 0, 2000, 1500))]),
                             lambda: emf([run_length_picture(3508, (0, 0, 2000, 1500))] * 4)),
    "short-header.emf": (lambda: short_header([zigzag_polygon(50)]), lambda: short_header([zigzag_polygon(50)])),
}


def random_picture(rng):
    """Records of the shapes above mixed at random sizes: nested saved states, clips of paths and
    regions, moves of the clip, texts, pictures and wide strokes, with geometry far beyond the device."""
    out = []
    depth = 0
    for _ in range(rng.randint(1, 40)):
        kind = rng.randrange(17)
        if kind == 0:
            n = rng.choice([3, 50, 2000, 20000])
            out += zigzag_path(n, rng.choice([100, 3000, 30000]))
            out.append(emf_record(SELECTCLIPPATH, struct.pack("<I", rng.randint(1, 5))))
        elif kind == 1:
            out.append(region(rng.choice([1, 100, 3000])))
        elif kind == 2:
            k = rng.choice([1, 100, 10000])
            out.append((emf_record(SAVEDC, b"") + emf_record(OFFSETCLIPRGN, struct.pack("<ii", rng.randint(-5, 5), 1))) * k)
            depth += k
        elif kind == 3 and depth:
            k = rng.randint(1, depth)
            out.append(emf_record(RESTOREDC, struct.pack("<i", -k)))
            depth -= k
        elif kind == 4:
            out.append(emf_text(rng.randint(-40000, 40000), rng.randint(0, 1500), "Wq"))
        elif kind == 5:
            out.append(stretched_picture(rng.choice([16, 500, 3000]), (rng.randint(-3000, 1000), 0, 2000, 1500)))
        elif kind == 6:
            pts = [(rng.randint(-32000, 32000), rng.randint(-32000, 32000)) for _ in range(rng.choice([2, 100, 5000]))]
            out += [emf_record(BEGINPATH, b""), polyline_to16(pts), emf_record(ENDPATH, b""),
                    emf_record(STROKEANDFILLPATH, bounds())]
        elif kind == 7:
            out.append(polyline16([(rng.randint(-32000, 32000), rng.randint(-32000, 32000))
                                   for _ in range(rng.choice([2, 1000, 30000]))]))
        elif kind == 9:
            out.append(gradient_fill(rng.choice([1, 20, 500]), rng.randrange(3), rng.choice([100, 40000, 2000000000]), rng))
        elif kind == 10:
            side = rng.choice([16, 300, 2000])
            for _ in range(rng.choice([1, 5, 30 if side < 2000 else 3])):
                x, y = rng.randint(-3000, 1900), rng.randint(-3000, 1400)
                out.append(run_length_picture(side, (x, y, x + rng.randint(-4000, 4000), y + rng.randint(-4000, 4000))))
        elif kind == 11:
            w, h = rng.choice([(1, 1), (8, 8), (200, 50)])
            x, y = rng.randint(-3000, 1900), rng.randint(-3000, 1400)
            out.append(alpha_blend(w, h, rng.randrange(256), (x, y, x + rng.randint(1, 5000), y + rng.randint(1, 5000))))
        elif kind == 12:
            out += text_in_path(rng.choice([1, 10, 100]), rng.choice([SELECTCLIPPATH, FILLPATH, STROKEPATH]),
                                rng.choice([2, 40, 400]))
        elif kind == 13:
            out.append(zigzag_polygon(rng.choice([3, 1000, 60000]), rng.choice([10, 1500, 30000])))
        elif kind == 14:
            out.append(far_polypolygon(rng.choice([1, 100, 2000]), rng.choice([3, 4, 50]), rng.choice([100, 30000]), rng.randrange(99)))
        elif kind == 15:
            if rng.randrange(2):
                out.append(plus_fill_polygon(rng.choice([3, 500, 20000]), rng.randrange(1 << 32)))
            else:
                out.append(plus_fill_rects(rng.choice([1, 100, 20000]), rng.randrange(1 << 32)))
        elif kind == 16:
            side = rng.choice([2049, 2480, 4000])
            out.append(run_length_picture(side, (rng.randint(-3000, 1000), 0, 2000, 1500)))
        else:
            out.append(emf_record(RECTANGLE, struct.pack("<4i", *sorted([rng.randint(-9000, 9000) for _ in range(2)]),
                                                          *sorted([rng.randint(-9000, 9000) for _ in range(2)]))))
    return emf(out)


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def write_seeds(folder, prefix, full=False, random_count=0, seed=1):
    os.makedirs(folder, exist_ok=True)
    for name, (small, whole) in CASES.items():
        data = whole() if full else small()
        assert full or len(data) <= LIMIT, name
        write(folder, prefix + name, data)
    rng = random.Random(seed)
    for i in range(random_count):
        data = random_picture(rng)
        if full or len(data) <= LIMIT:
            write(folder, prefix + "random-%03d.emf" % i, data)


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("-"):
        sys.exit(__doc__)
    count, seed = 0, 1
    if "--random" in args:
        at = args.index("--random")
        count = int(args[at + 1])
        if len(args) > at + 2 and not args[at + 2].startswith("-"):
            seed = int(args[at + 2])
    write_seeds(args[0], "work-", "--full" in args, count, seed)


if __name__ == "__main__":
    main()

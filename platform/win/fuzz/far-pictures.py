#!/usr/bin/env python3
"""Writes small metafiles whose mapping takes one shape to far coordinates.

    platform/win/fuzz/far-pictures.py FOLDER [SHAPE...]
    platform/win/fuzz/far-pictures.py --seeds FOLDER

Each file is a few kilobytes: some 300 records that multiply the mapping by ten (a world transform
of a slight shear, or a viewport scale under the anisotropic mapping mode, or a window scale of a
16-bit metafile past what a whole number holds), then one shape drawn with a wide geometric pen (an ellipse, arc, pie, chord,
rounded rectangle, curve, stroked path, dashed line, text, or an EMF+ fill). A player that halves or
outlines such a shape without reading its budget works for hours; these files must draw within the
budget and say what they left out. Names: <reader>-<mapping>-<shape>.emf or .wmf; the mapping
"plain" is the same shape without the far records, which a player draws as it is; and one path of
300,000 curves, stroked and filled (emf-many-curves.emf). Without SHAPE,
every case (SHAPE: a part of the names to write). --seeds writes the seeds of the fuzz target
fuzz_far_mappings, whose inputs are programs of mapping steps and drawings, not metafiles (its
source reads them): these cases and a few more written so.
"""
import os
import struct
import sys

# enhanced-metafile record types
EOF, SETWINDOWEXTEX, SETVIEWPORTEXTEX, SETMAPMODE, SCALEVIEWPORTEXTEX = 14, 9, 11, 17, 31
MODIFYWORLDTRANSFORM, SELECTOBJECT, ANGLEARC, ELLIPSE, RECTANGLE, ROUNDRECT = 36, 37, 41, 42, 43, 44
ARC, CHORD, PIE, BEGINPATH, ENDPATH, STROKEPATH, WIDENPATH = 45, 46, 47, 59, 60, 64, 66
FILLPATH, SELECTCLIPPATH, POLYBEZIER16, POLYLINE16, EXTTEXTOUTW, EXTCREATEPEN, GDICOMMENT = 62, 67, 85, 87, 84, 95, 70
MOVETOEX, CREATEBRUSHINDIRECT, STROKEANDFILLPATH = 27, 39, 63
MM_ANISOTROPIC = 8
PS_GEOMETRIC, PS_USERSTYLE, PS_DASH = 0x10000, 7, 1


def record(kind, body=b""):
    body += b"\0" * ((-len(body)) % 4)
    return struct.pack("<II", kind, 8 + len(body)) + body


def emf(records, width=1000, height=1000):
    body = b"".join(records) + record(EOF, struct.pack("<III", 0, 16, 20))
    header = struct.pack("<II4i4iIIIIHHIIIiiii", 1, 108, 0, 0, width - 1, height - 1, 0, 0, width * 100 - 1,
                         height * 100 - 1, 0x464D4520, 0x10000, 108 + len(body), len(records) + 2, 4, 0, 0, 0, 0,
                         width, height, width, height)
    header += struct.pack("<III", 0, 0, 0) + struct.pack("<ii", width * 1000, height * 1000)
    return header + body


def rect(l, t, r, b):
    return struct.pack("<4i", l, t, r, b)


def world_shear(count=300, factor=10.0, shear=0.01):
    """`count` multiplications of the world transform by `factor`, with a slight shear."""
    step = record(MODIFYWORLDTRANSFORM, struct.pack("<6fI", factor, shear, shear, factor, 0, 0, 2))
    return [step] * count


def viewport_scales(count=297, factor=10):
    """The anisotropic mapping mode, then `count` viewport scales by `factor` (to 1e300: not beyond
    what a number holds)."""
    return ([record(SETMAPMODE, struct.pack("<I", MM_ANISOTROPIC)),
             record(SETWINDOWEXTEX, struct.pack("<ii", 1000, 1000)),
             record(SETVIEWPORTEXTEX, struct.pack("<ii", 1000, 1000))] +
            [record(SCALEVIEWPORTEXTEX, struct.pack("<4i", factor, 1, factor, 1))] * count)


def pen(width=400, style=0, dashes=()):
    """A geometric pen of `width` logical units selected as object 1, and a blue brush as object 2."""
    body = struct.pack("<IIIII", 1, 0, 0, 0, 0) + struct.pack("<IIIIII", PS_GEOMETRIC | style, width, 0, 0xFF, 0,
                                                             len(dashes))
    body += b"".join(struct.pack("<I", d) for d in dashes)
    return [record(EXTCREATEPEN, body), record(SELECTOBJECT, struct.pack("<I", 1)),
            record(CREATEBRUSHINDIRECT, struct.pack("<IIII", 2, 0, 0xFF0000, 0)), record(SELECTOBJECT, struct.pack("<I", 2))]


def text(x, y, s):
    chars = s.encode("utf-16-le")
    chars += b"\0" * ((-len(chars)) % 4)
    emrtext = struct.pack("<iiIII4iI", x, y, len(s), 76, 0, 0, 0, 0, 0, 76 + len(chars))
    body = rect(0, 0, -1, -1) + struct.pack("<Iff", 1, 1.0, 1.0) + emrtext + chars
    return record(EXTTEXTOUTW, body + struct.pack("<%di" % len(s), *([8] * len(s))))


def plus_fill(points=((100, 100), (900, 120), (500, 700)), scale=None):
    """An EMF+ polygon of a half-transparent solid colour in a comment, in a dual picture; with
    `scale`, after an EMF+ world transform of that scale (which leaves the drawing from then on to
    the plain records)."""
    def plus(kind, flags, data):
        return struct.pack("<HHII", kind, flags, 12 + len(data), len(data)) + data
    fill = struct.pack("<II", 0x80FF0000, len(points)) + b"".join(struct.pack("<ff", *p) for p in points)
    body = plus(0x4001, 1, struct.pack("<IIII", 0xDBC01002, 1, 96, 96))
    if scale is not None:
        body += plus(0x402A, 0, struct.pack("<6f", scale, 0, 0, scale, 0, 0))
    body += plus(0x400C, 0x8000, fill)
    return record(GDICOMMENT, struct.pack("<II", 4 + len(body), 0x2B464D45) + body)


# The shapes pass through the origin, which the mapping keeps where it is: their outlines cross the
# device however far the mapping takes the rest of them.
BOX, INNER = rect(0, -350, 800, 350), rect(0, -250, 600, 250)
SHAPES = {
    "ellipse": lambda: [record(ELLIPSE, BOX)],
    "arc": lambda: [record(ARC, BOX + struct.pack("<4i", 800, 0, 0, 10))],
    "pie": lambda: [record(PIE, BOX + struct.pack("<4i", 800, 0, 400, -350))],
    "chord": lambda: [record(CHORD, BOX + struct.pack("<4i", 400, 350, 0, -10))],
    "roundrect": lambda: [record(ROUNDRECT, BOX + struct.pack("<ii", 300, 200))],
    "anglearc": lambda: [record(MOVETOEX, struct.pack("<ii", 0, 0)),
                         record(ANGLEARC, struct.pack("<iiIff", 300, 0, 300, 10.0, 300.0))],
    "bezier": lambda: [record(POLYBEZIER16, rect(0, 0, 1000, 1000) + struct.pack("<I", 7) + b"".join(
        struct.pack("<hh", x, y) for x, y in [(0, 0), (300, -900), (700, 1900), (900, 500), (700, 100),
                                              (300, 900), (0, 0)]))],
    "strokepath": lambda: [record(BEGINPATH), record(ELLIPSE, BOX),
                           record(ROUNDRECT, INNER + struct.pack("<ii", 100, 100)),
                           record(ENDPATH), record(STROKEPATH, rect(0, 0, 1000, 1000))],
    "widenpath": lambda: [record(BEGINPATH), record(ELLIPSE, BOX), record(ENDPATH),
                          record(WIDENPATH), record(FILLPATH, rect(0, 0, 1000, 1000))],
    "clippath": lambda: [record(BEGINPATH), record(ELLIPSE, BOX), record(ENDPATH),
                         record(SELECTCLIPPATH, struct.pack("<I", 5)), record(RECTANGLE, rect(0, 0, 1000, 1000))],
    "dashes": lambda: [record(POLYLINE16, rect(0, 0, 1000, 1000) + struct.pack("<I", 4) + b"".join(
        struct.pack("<hh", x, y) for x, y in [(-900, -850), (900, 800), (120, -900), (-880, 870)]))],
    "text": lambda: [text(0, 0, "Far away")],
    # an EMF+ fill in place of the plain ellipse after it, then one after a far EMF+ transform
    "plusfill": lambda: [plus_fill(), record(ELLIPSE, BOX), plus_fill(scale=1e30), record(ELLIPSE, INNER)],
}
# the pen each shape is drawn with: the dashed line with a pen of its own dashes
PENS = {"dashes": lambda: pen(400, PS_USERSTYLE, (30, 10, 5, 10))}


def emf_case(mapping, shape):
    prefix = {"world": world_shear, "viewport": viewport_scales, "plain": list}[mapping]()
    return emf(PENS.get(shape, pen)() + prefix + SHAPES[shape]())


# ------------------------------------------------------------------ 16-bit metafiles

def wmf_record(function, words):
    return struct.pack("<IH", 3 + len(words), function) + b"".join(struct.pack("<h", w) for w in words)


def wmf(records, objects=4):
    body = b"".join(records) + wmf_record(0, [])
    largest = max(len(r) // 2 for r in records)
    return struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(body)) // 2, objects, largest, 0) + body


WMF_SHAPES = {  # (parameters in the file's order: the last coordinates first)
    "ellipse": [wmf_record(0x0418, [30000, 32000, -30000, 0])],
    "arc": [wmf_record(0x0817, [10, 0, 0, 32000, 30000, 32000, -30000, 0])],
    "pie": [wmf_record(0x081A, [30000, 16000, 0, 0, 30000, 32000, -30000, 0])],
    "roundrect": [wmf_record(0x061C, [9000, 9000, 30000, 32000, -30000, 0])],
    "polyline": [wmf_record(0x0325, [4, -32000, -30000, 32000, 30000, 500, -32000, -31000, 32000])],
}


def wmf_case(shape, far=True):
    """The anisotropic mapping, a pen 400 units wide and a blue brush; the window's extent scaled down to one
    unit (the shape at its largest), then 297 scales that each take it ten times further, most of
    them past what a whole number holds; then the shape through the origin, reaching the ends of
    the coordinates."""
    head = [wmf_record(0x0103, [MM_ANISOTROPIC]), wmf_record(0x020C, [1000, 1000]),
            wmf_record(0x020E, [1000, 1000]), wmf_record(0x02FA, [0, 400, 0, 0xFF, 0]), wmf_record(0x012D, [0]),
            wmf_record(0x02FC, [0, 0, 0xFF, 0]), wmf_record(0x012D, [1])]
    scales = [wmf_record(0x0410, [10, 1, 10, 1])] * 3 + [wmf_record(0x0410, [1, 10, 1, 10])] * 297
    return wmf(head + (scales if far else []) + WMF_SHAPES[shape])


def many_curves(curves=300000):
    """A path of 300,000 curves crossing the picture back and forth, stroked with a wide pen and
    filled (3.6 MB; a million, 12 MB, flattened at full depth took 2.4 GB)."""
    n = 3 * curves + 1
    points = b"".join(struct.pack("<hh", (i * 7919) % 1000, (i * 104729) % 1000) for i in range(n))
    return emf(pen(5) + [record(BEGINPATH), record(POLYBEZIER16, rect(0, 0, 1000, 1000) + struct.pack("<I", n) + points),
                         record(ENDPATH), record(STROKEANDFILLPATH, rect(0, 0, 1000, 1000))])


# ------------------------------------------------------------------ long and many texts
# Text records whose work a player takes from the file: a text of a million characters, with and
# without advances, shaped or read right to left, many records of lines laid out, one record of
# many texts that all name the same long string, a text at the current position, in a path, at
# far places and in a font of extreme height and escapement. Names: text-<shape>.emf.
EXTCREATEFONTINDIRECTW, SETTEXTALIGN, POLYTEXTOUTW, SMALLTEXTOUT, SETBKMODE = 82, 22, 97, 108, 18
ETO_RTLREADING, ETO_OPAQUE, TA_UPDATECP = 0x80, 0x2, 1
LATIN = "Quelm draws far away, "
HEBREW = "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd "
ARABIC = "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "


def repeated(words, count):
    return (words * (count // len(words) + 1))[:count]


def font(height=-24, escapement=0, face="DejaVu Sans"):
    logfont = struct.pack("<5i8B", height, 0, escapement, escapement, 400, 0, 0, 0, 0, 0, 0, 0, 0)
    logfont += face.encode("utf-16-le").ljust(64, b"\0")
    return [record(EXTCREATEFONTINDIRECTW, struct.pack("<I", 3) + logfont), record(SELECTOBJECT, struct.pack("<I", 3))]


def emrtext(x, y, count, off_string, options, off_dx):
    return struct.pack("<iiIII4iI", x, y, count, off_string, options, 0, 0, -1, -1, off_dx)


def long_text(s, dx=None, options=0, x=20, y=300):
    """One EXTTEXTOUTW of `s`, with the advances `dx` (each character's, or none)."""
    chars = s.encode("utf-16-le")
    chars += b"\0" * ((-len(chars)) % 4)
    off_dx = 0 if dx is None else 76 + len(chars)
    body = rect(0, 0, -1, -1) + struct.pack("<Iff", 1, 1.0, 1.0) + emrtext(x, y, len(s), 76, options, off_dx) + chars
    if dx is not None:
        body += struct.pack("<%di" % len(dx), *dx)
    return record(EXTTEXTOUTW, body)


def poly_text(s, texts, options=0):
    """One POLYTEXTOUTW of `texts` texts that all name the same string `s` (a few bytes each)."""
    chars = s.encode("utf-16-le")
    off_string = 40 + 40 * texts
    body = rect(0, 0, -1, -1) + struct.pack("<IffI", 1, 1.0, 1.0, texts)
    body += b"".join(emrtext(20, 40 + i % 700, len(s), off_string, options, 0) for i in range(texts))
    return record(POLYTEXTOUTW, body + chars)


def small_text(s, x=20, y=300):
    """One SMALLTEXTOUT of 8-bit characters without a rectangle."""
    return record(SMALLTEXTOUT, struct.pack("<iiIIIff", x, y, len(s), 0x100 | 0x200, 1, 1.0, 1.0) + s.encode("latin-1"))


MILLION = 1000000
TEXTS = {
    "long-plain": lambda: font() + [long_text(repeated(LATIN, MILLION))],
    "long-advances": lambda: font() + [long_text(repeated(LATIN, MILLION), dx=[9] * MILLION)],
    # every character at the same place, and back and forth over the page: all of them shown
    "long-one-place": lambda: font() + [long_text(repeated(LATIN, MILLION), dx=[0] * MILLION)],
    "long-back-and-forth": lambda: font() + [long_text(repeated(LATIN + HEBREW, MILLION), dx=[300, -290] * (MILLION // 2))],
    # each character with a rise of its own (drawn one by one), the line read right to left
    "rises-right-to-left": lambda: font() + [long_text(repeated(LATIN, 30000), dx=[9, 1] * 30000,
                                                       options=ETO_RTLREADING | 0x2000)],
    "long-hebrew": lambda: font() + [long_text(repeated(HEBREW, MILLION))],
    # past what a text read right to left is shaped whole (sixteen million: 32 MB)
    "hebrew-rtl-sixteen-million": lambda: font() + [long_text(repeated(HEBREW, 16 * MILLION), options=ETO_RTLREADING)],
    "long-arabic-rtl-advances": lambda: font() + [long_text(repeated(ARABIC, MILLION), dx=[9] * MILLION,
                                                            options=ETO_RTLREADING)],
    "long-current-position": lambda: font() + [record(SETTEXTALIGN, struct.pack("<I", TA_UPDATECP)),
                                               long_text(repeated(LATIN + HEBREW, MILLION))],
    "long-small": lambda: font() + [small_text(repeated(LATIN, 4 * MILLION))],
    "long-in-path": lambda: font() + [record(BEGINPATH), long_text(repeated(LATIN, 200000)), record(ENDPATH),
                                      record(STROKEPATH, rect(0, 0, 1000, 1000))],
    # lines of 4,000 shaped letters, each laid out as a line (some 30 s of a processor for all)
    "many-shaped": lambda: font() + [long_text(repeated(ARABIC + HEBREW + LATIN, 4000), options=ETO_RTLREADING,
                                               y=20 + i % 700) for i in range(400)],
    "many-shaped-advances": lambda: font() + [long_text(repeated(HEBREW + ARABIC, 4000), dx=[7] * 4000,
                                                        options=ETO_RTLREADING, y=20 + i % 700) for i in range(250)],
    # 100,000 texts of one record, each the same string of 4,000 letters
    "poly-shared": lambda: font() + [poly_text(repeated(LATIN, 4000), 100000)],
    "poly-shared-hebrew": lambda: font() + [poly_text(repeated(HEBREW, 4000), 100000, ETO_RTLREADING)],
    # 20,000 lines of text in one path, their outlines past what a path may hold (played with
    # drawport's own budget: within a smaller one the budget ends the play first)
    "many-lines-in-path-default-budget": lambda: font(-40) + [record(BEGINPATH)] + [
        long_text(LATIN * 3, x=(i * 3) % 1000, y=(i * 5) % 1000) for i in range(20000)] + [
        record(ENDPATH), record(STROKEPATH, rect(0, 0, 1000, 1000))],
    "far-places": lambda: font() + [long_text(repeated(LATIN, 100000), dx=[0x7FFFFFFF, -0x7FFFFFFF] * 50000,
                                              x=0x7FFFFFF0, y=-0x7FFFFFF0)],
    "extreme-font": lambda: font(-0x7FFFFFFF, 450) + [record(SETBKMODE, struct.pack("<I", 2)),
                                                      long_text(repeated(LATIN + HEBREW, 100000))],
    "extreme-font-advances": lambda: font(0x7FFFFFFF, -900) + [long_text(repeated(HEBREW, 100000),
                                                                         dx=[1 << 20] * 100000, options=ETO_OPAQUE)],
}


# ------------------------------------------------------------------ many pieces
# Paths, dashes and regions whose work grows with a number the file gives: a dashed line across
# the whole coordinate space, a pen of a hundred thousand dashes, paths of many shapes stroked,
# widened and selected as the clip, regions and polygons of hundreds of thousands of parts.
# Names: many-<shape>.emf.
CREATEPEN, POLYLINE, EXTSELECTCLIPRGN, POLYPOLYGON16, FILLRGN, FRAMERGN = 38, 4, 75, 91, 71, 72
RGN_XOR = 3
FULL = 0x7FFFFFFF


def thin_pen(style):
    return [record(CREATEPEN, struct.pack("<IIiiI", 1, style, 1, 0, 0xFF)), record(SELECTOBJECT, struct.pack("<I", 1))]


def polyline(points):
    return record(POLYLINE, rect(0, 0, 1000, 1000) + struct.pack("<I", len(points)) +
                  b"".join(struct.pack("<ii", x, y) for x, y in points))


def region(rects):
    data = struct.pack("<IIII", 32, 1, len(rects), 16 * len(rects)) + rect(0, 0, 1000, 1000)
    return data + b"".join(rect(*r) for r in rects)


def scattered_rects(count, size=7):
    return [((i * 7919) % 1000, (i * 104729) % 1000, (i * 7919) % 1000 + size, (i * 104729) % 1000 + size)
            for i in range(count)]


def path_of(count, shape=ELLIPSE):
    """`count` ellipses (or rounded rectangles) over the page in a path."""
    corners = struct.pack("<ii", 20, 20) if shape == ROUNDRECT else b""
    return [record(BEGINPATH)] + [record(shape, rect((i * 37) % 900, (i * 53) % 900, (i * 37) % 900 + 90,
                                                     (i * 53) % 900 + 70) + corners) for i in range(count)] + [record(ENDPATH)]


MANY = {
    "dashes-across-everything": lambda: thin_pen(PS_DASH) + [polyline([(-FULL, 5), (FULL, 900), (-FULL, 990)])],
    "dashes-wide-across-everything": lambda: pen(3, PS_USERSTYLE, (1, 1)) + [polyline([(-FULL, 5), (FULL, 900)])],
    "dashes-hundred-thousand": lambda: pen(3, PS_USERSTYLE, [1] * 100000) + [
        polyline([((i * 7919) % 1000, (i * 104729) % 1000) for i in range(2000)])],
    "path-stroked": lambda: pen(9) + path_of(200000) + [record(STROKEANDFILLPATH, rect(0, 0, 1000, 1000))],
    "path-widened": lambda: pen(9) + path_of(50000, ROUNDRECT) + [record(WIDENPATH), record(FILLPATH, rect(0, 0, 1000, 1000))],
    "path-clip": lambda: pen(9) + path_of(100000) + [record(SELECTCLIPPATH, struct.pack("<I", RGN_XOR)),
                                                     record(RECTANGLE, rect(0, 0, 1000, 1000))],
    "region-clip": lambda: pen(1) + [record(EXTSELECTCLIPRGN, struct.pack("<II", 32 + 16 * 150000, RGN_XOR) +
                                            region(scattered_rects(150000)))] * 3 + [record(RECTANGLE, rect(0, 0, 1000, 1000))],
    "region-fill": lambda: pen(1) + [record(FILLRGN, rect(0, 0, 1000, 1000) + struct.pack("<II", 32 + 16 * 300000, 2) +
                                            region(scattered_rects(300000, 300)))],
    "region-frame": lambda: pen(1) + [record(FRAMERGN, rect(0, 0, 1000, 1000) + struct.pack("<IIii", 32 + 16 * 200000, 2, 3, 3) +
                                             region(scattered_rects(200000, 300)))],
    "polypolygon": lambda: pen(1) + [record(POLYPOLYGON16, rect(0, 0, 1000, 1000) + struct.pack("<II", 300000, 900000) +
                                            struct.pack("<300000I", *([3] * 300000)) +
                                            b"".join(struct.pack("<hh", (i * 7919) % 1000, (i * 104729) % 1000)
                                                     for i in range(900000)))],
}


def cases():
    for shape in MANY:
        yield "many-%s.emf" % shape, lambda s=shape: emf(MANY[s]())
    for shape in TEXTS:
        yield "text-%s.emf" % shape, lambda s=shape: emf(TEXTS[s]())
    for mapping in ("world", "viewport", "plain"):
        for shape in SHAPES:
            yield "emf-%s-%s.emf" % (mapping, shape), lambda m=mapping, s=shape: emf_case(m, s)
    for shape in WMF_SHAPES:
        yield "wmf-scales-%s.wmf" % shape, lambda s=shape: wmf_case(s)
        yield "wmf-plain-%s.wmf" % shape, lambda s=shape: wmf_case(s, far=False)
    yield "emf-many-curves.emf", many_curves
    yield "pen-wide-chord.emf", wide_pen_chord


def wide_pen_chord():
    """A chord whose outline passes some units from the origin, under a world scale of a million
    (one record): its pen of 400 units, hundreds of millions of pixels, would cover the whole page, but is held
    to 10,000 pixels, which cover none of it."""
    return emf(pen() + [record(MODIFYWORLDTRANSFORM, struct.pack("<6fI", 1e6, 0, 0, 1e6, 0, 0, 2)),
                        record(CHORD, BOX + struct.pack("<4i", 400, 350, 0, -10))])


# ------------------------------------------------------------------ fuzz_far_mappings' programs
# Indexes into the target's tables of coordinates and factors (its TProgram::Far and Factor).
FAR = {0: 0, 1: 1, -1: 2, 7: 3, 100: 4, 500: 5, 1000: 6, -1000: 7, 32767: 8, -32768: 9, 65535: 10, 10**6: 11}
FACTOR = {0.0: 0, 1.0: 1, -1.0: 2, 10.0: 3, 0.1: 4, 0.01: 5, 1e-9: 6, 1e9: 7, 1e19: 8, "max": 9, "inf": 12, "nan": 13}


def far(*values):
    return bytes(FAR[v] for v in values)


def factors(*values):
    return bytes(FACTOR[v] for v in values)


def program_shear(times=300, drawing=bytes([13, 0]) + far(0, -1000, 1000, 1000)):
    """An enhanced picture: the world transform multiplied `times` times by ten with a slight shear,
    a geometric pen 500 units wide, then the drawing (an ellipse through the origin)."""
    steps = []
    while times > 0:
        steps.append(bytes([0, min(times, 256) - 1]) + bytes(FACTOR[v] for v in (10.0, 0.01, 0.01, 10.0, 0.0, 0.0)))
        times -= 256
    return bytes([0, len(steps)]) + b"".join(steps) + bytes([0x42]) + far(500) + bytes([1, 0]) + drawing


def program_viewport(drawing):
    """An enhanced picture: the anisotropic mode, then the viewport scaled by seven 355 times."""
    scale = far(7, 1, 7, 1)
    return (bytes([0, 3, 5, 0, 7, 3, 254]) + scale + bytes([3, 99]) + scale + bytes([0x42]) + far(500) + bytes([1, 0]) +
            drawing)


def program_seeds():
    rect = far(0, -1000, 1000, 1000)
    return {
        "shear-ellipse": program_shear(),
        "shear-arc": program_shear(drawing=bytes([16, 0]) + rect + far(1000, 0, 0, 1) + bytes([0])),
        "shear-bezier": program_shear(drawing=bytes([5, 1]) + far(0, 0, 32767, -32768, -32768, 32767, 1000, 1000,
                                                                  7, 7, 0, 0, 1, 1)),
        "shear-stroked-path": program_shear(drawing=bytes([18, 0]) + far(0, 0) + bytes([0, 13, 0]) + rect + bytes([3, 0])),
        "viewport-pie": program_viewport(bytes([16, 0]) + rect + far(1000, 0, 500, -1000) + bytes([2])),
        # texts: (kind 20, then its shape, its letters, a font, an alignment, its length, its options
        # and advances as the bits of the shape and letters ask, then its scales, place and rectangle)
        "viewport-text": program_viewport(bytes([20, 0, 0x10, 0, 4]) + far(7, 7, 7, 7) + factors(1.0, 1.0) + far(0, 0) +
                                          rect),
        "shear-text-long-rtl-font": program_shear(drawing=bytes([20, 0, 0x20 | 0x08 | 0x04, 0x80 | 1]) + far(-1000, 500) +
                                    bytes([0, 0x19, 1, 0, 0, 0, 1, 0]) + factors(1.0, 1.0) + far(0, 0) + rect),
        "shear-poly-text-shared": program_shear(times=3, drawing=bytes([20, 11, 0x01 | 0x10 | 0x20, 2, 0]) +
                                                far(1000, -1000, 7, 0) + factors(1.0, 1.0) + far(0, 0) + rect),
        "viewport-small-text-long": program_viewport(bytes([20, 0, 0x02 | 0x20 | 0x40 | 0x80, 4, 2]) + far(32767, -32768) +
                                                     factors(1e9, 1e-9)),
        # (found by the target: 30,000 8-bit characters with rises, read right to left, each laid out alone)
        "text-rises-right-to-left": bytes.fromhex("0000000144 01b5fdbbbb44444444 44" + "ff" * 19 + "0008000000030702 44"),
        # (found by the target: a text of large letters standing on the page, drawn as outlines)
        "text-large-letters-on-the-page": bytes.fromhex("0000ffffffffff6030003c375500001400ffffff0d0008000840000000"
                                                        "7f6001c400000061d300000d"),
        "text-in-path-far-advances": program_shear(times=30, drawing=bytes([18, 0]) + far(0, 0) + bytes([0]) +
                                    bytes([20, 0, 0x20 | 0x10, 7, 0]) + far(1000000, -1, 32767, 0) + factors(1.0, 1.0) +
                                    far(0, 0) + rect + bytes([3, 0])),
        # a geometric pen of three dashes of one, one and seven units along a line of ten points
        "near-dashes": bytes([0, 0, 0xC0, 2]) + far(100, 1, 1, 7) + bytes([0, 0, 2, 2]) +
                       far(-32768, -32768, 32767, 32767, 0, 1000, 1000, 0, 7, 100, 65535, 1000, 0, 0, 1, 1, 500, 500,
                           -1000, 7),
        "plus-fill-far-transform": bytes([0, 0, 0]) + far(1) + bytes([0, 0, 22, 0, 1 | 4 | 8]) +
                                   bytes(FACTOR[v] for v in (1e19, 0.0, 0.0, 1e19, 0.0, 0.0)) + bytes([0]) +
                                   bytes(FACTOR[v] for v in (0.0, 0.0, 10.0, 1e9, "inf", "nan")),
        "wmf-scales-ellipse": bytes([1, 2, 0, 254, FAR[1], FAR[7], FAR[1], FAR[7], 0, 40, FAR[1], FAR[7], FAR[1], FAR[7],
                                     0]) + far(500) + bytes([0]) + far(32767, 32767, -32768, 0),
        "wmf-region": bytes([1, 0, 0]) + far(100) + bytes([8, 3]) + far(0, 0, 32767, 32767) +
                      bytes([0]) + far(0, 32767, -32768, 32767) + bytes([2]) + far(-1000, 1000, 65535, 7, 100, 500) +
                      bytes([1]) + far(0, 0, 1, 1),
    }


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        os.makedirs(sys.argv[2], exist_ok=True)
        for name, data in program_seeds().items():
            with open(os.path.join(sys.argv[2], name), "wb") as f:
                f.write(data)
        return
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    folder, wanted = sys.argv[1], sys.argv[2:]
    os.makedirs(folder, exist_ok=True)
    for name, make in cases():
        if not wanted or any(w in name for w in wanted):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(make())


if __name__ == "__main__":
    main()

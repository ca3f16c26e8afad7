#!/usr/bin/env python3
# Writes layout-probe.ttf, the small face the font file measure's tests hold against the toolkit:
# each of its letters is changed (or not) by one kind of layout rule. Needs fontTools (Debian's
# fonttools package), only to write the face again: the face itself is kept beside this script.
#   a  b  x     no rule the toolkit applies (a -> b is a discretionary ligature, off by default)
#   f i         a standard ligature, f i -> fi
#   c           a reverse chaining substitution, c before x -> z, reached through an extension
#   y           a feature off by default that a language requires, y -> z
#   acute       a spacing accent the face's classes call a mark (the shaper takes its advance)
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import otTables

glyphs = {".notdef": 500, "space": 250, "a": 500, "b": 600, "c": 700, "f": 300, "i": 250, "fi": 520,
          "x": 550, "y": 560, "z": 570, "acute": 333}
cmap = {0x20: "space", ord("a"): "a", ord("b"): "b", ord("c"): "c", ord("f"): "f", ord("i"): "i",
        ord("x"): "x", ord("y"): "y", ord("z"): "z", 0xB4: "acute"}

fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(list(glyphs))
fb.setupCharacterMap(cmap)
outlines = {}
for name, advance in glyphs.items():
    pen = TTGlyphPen(None)
    if name != "space":
        pen.moveTo((50, 0)); pen.lineTo((50, 600)); pen.lineTo((advance - 50, 600)); pen.lineTo((advance - 50, 0))
        pen.closePath()
    outlines[name] = pen.glyph()
fb.setupGlyf(outlines)
fb.setupHorizontalMetrics({name: (advance, 50 if name != "space" else 0) for name, advance in glyphs.items()})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Quelm Layout Probe", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost()
addOpenTypeFeaturesFromString(fb.font, """
languagesystem DFLT dflt;
languagesystem latn dflt;
languagesystem latn ROM;
lookup reverse { rsub c' x by z; } reverse;
feature liga { sub f i by fi; } liga;
feature dlig { sub a by b; } dlig;
feature calt { lookup reverse; } calt;
feature ss01 {
    script latn;
    language ROM required;
    sub y by z;
} ss01;
table GDEF {
    GlyphClassDef [a b c f i x y z space], [fi], [acute], ;
} GDEF;
""")
# (the reverse chaining lookup reached through an extension lookup, as large faces keep theirs)
lookup = fb.font["GSUB"].table.LookupList.Lookup[0]
extensions = []
for subtable in lookup.SubTable:
    extension = otTables.ExtensionSubst()
    extension.Format = 1
    extension.ExtensionLookupType = lookup.LookupType
    extension.ExtSubTable = subtable
    extensions.append(extension)
lookup.LookupType = 7
lookup.SubTable = extensions
lookup.SubTableCount = len(extensions)
fb.save(sys.argv[1] if len(sys.argv) > 1 else "layout-probe.ttf")

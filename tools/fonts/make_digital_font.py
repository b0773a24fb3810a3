#!/usr/bin/env python3
"""Writes a copy of a seven-segment display font that can show every note
name: a "#" of its own (two raised and lowered middle segments crossed by
two vertical segment pairs) and a "C" of four segments where the font has
the lower-case form.

    make_digital_font.py <font in> <font out>

The output depends only on the input (the font's own timestamps are kept)."""
import sys

from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont


def contours(glyph_set, name):
    """The glyph's outline as one recording per contour."""
    recording = RecordingPen()
    glyph_set[name].draw(recording)
    result, current = [], []
    for operation in recording.value:
        current.append(operation)
        if operation[0] in ("closePath", "endPath"):
            result.append(current)
            current = []
    return result


def full_c(font, glyph_set, cmap):
    """The "E" without its middle segment, stored over the glyph of "C"."""
    pen = TTGlyphPen(glyph_set)
    for contour in contours(glyph_set, cmap[ord("E")]):
        ys = [y for _, points in contour for _, y in points]
        if ys and min(ys) >= 400 and max(ys) <= 600:
            continue
        for operation, points in contour:
            getattr(pen, operation)(*points)
    glyph = pen.glyph()
    name = cmap[ord("C")]
    font["glyf"].glyphs[name] = glyph
    glyph.recalcBounds(font["glyf"])
    font["hmtx"].metrics[name] = (font["hmtx"][name][0], glyph.xMin)


def main(source, target):
    font = TTFont(source, recalcTimestamp=False)
    glyph_set = font.getGlyphSet()
    cmap = font.getBestCmap()
    if ord("#") in cmap:
        font.save(target, reorderTables=True)
        return 0

    full_c(font, glyph_set, cmap)
    bar = cmap[ord("-")]      # the middle segment
    pillar = cmap[ord("1")]   # the two right-hand segments, top and bottom
    width, _ = font["hmtx"][cmap[ord("8")]]

    pen = TTGlyphPen(glyph_set)
    # The middle segment spans x 144..671 around x 407: two of them raised
    # and lowered, and the right-hand pillar moved to either side of 407.
    for dy in (150, -150):
        glyph_set[bar].draw(TransformPen(pen, (0.9, 0, 0, 1, 41, dy)))
    for dx in (-420, -130):
        glyph_set[pillar].draw(TransformPen(pen, (1, 0, 0, 0.9, dx, 50)))
    sharp = pen.glyph()

    order = font.getGlyphOrder() + ["numbersign"]
    font.setGlyphOrder(order)
    font["glyf"].glyphs["numbersign"] = sharp
    font["glyf"].glyphOrder = order
    sharp.recalcBounds(font["glyf"])
    font["hmtx"].metrics["numbersign"] = (width, sharp.xMin)
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap[ord("#")] = "numbersign"
    font.save(target, reorderTables=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))

#!/usr/bin/env python3
"""Turns the user manual (a small subset of Markdown) into a PDF.

    make_manual_pdf.py <manual.md> <output.pdf> [<pictures folder>]

What it reads: "# " title, "## " and "### " headings, paragraphs, "- "
bullet lists (two more spaces of indent continue an item), "1. " numbered
lists, tables ("| a | b |" rows, the second row being the rule), pictures
("![caption](file.png)" on a line of its own, the file in the pictures
folder: an 8-bit RGB PNG without interlacing) and inline **bold** and
`code`. What it writes: A4 pages in the PDF standard fonts Helvetica,
Helvetica-Bold and Courier (WinAnsi encoding, so no font is embedded), the
pictures with their captions, page numbers, and an outline of the headings.
The output holds no date or other varying data: the same text and pictures
give the same bytes.
"""
import os
import re
import struct
import sys
import zlib

PICTURE = re.compile(r"^!\[([^\]]*)\]\(([^)]+)\)$")
# Pictures of the window are drawn at its 1200 pixels across the text width;
# smaller ones (pop-ups) at the same density.
PICTURE_PIXELS_PER_TEXT_WIDTH = 1200.0

PAGE_WIDTH, PAGE_HEIGHT = 595.0, 842.0
MARGIN_LEFT, MARGIN_RIGHT, MARGIN_TOP, MARGIN_BOTTOM = 62.0, 62.0, 64.0, 64.0
TEXT_WIDTH = PAGE_WIDTH - MARGIN_LEFT - MARGIN_RIGHT

# Advance widths (1/1000 em) of the standard fonts for 32..126.
HELVETICA = [
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584]
HELVETICA_BOLD = [
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584]
# The few characters beyond ASCII the text uses: WinAnsi code, width regular, bold.
EXTRA = {
    "\u2022": (0x95, 350, 350), "\u2013": (0x96, 556, 556), "\u2014": (0x97, 1000, 1000),
    "\u2018": (0x91, 222, 278), "\u2019": (0x92, 222, 278), "\u201c": (0x93, 333, 500),
    "\u201d": (0x94, 333, 500), "\u00d7": (0xD7, 584, 584), "\u2026": (0x85, 1000, 1000),
    "\u00a0": (0xA0, 278, 278), "\u00b0": (0xB0, 400, 400),
}
FONTS = {"regular": ("F1", "Helvetica"), "bold": ("F2", "Helvetica-Bold"), "code": ("F3", "Courier")}


def char_width(ch, font):
    if font == "code":
        return 600
    code = ord(ch)
    if 32 <= code <= 126:
        return (HELVETICA_BOLD if font == "bold" else HELVETICA)[code - 32]
    if ch in EXTRA:
        return EXTRA[ch][2 if font == "bold" else 1]
    raise ValueError("the manual holds a character the PDF fonts lack: %r" % ch)


def text_width(text, font, size):
    return sum(char_width(ch, font) for ch in text) * size / 1000.0


def encode(text):
    out = bytearray()
    for ch in text:
        code = ord(ch)
        if 32 <= code <= 126:
            if ch in "()\\":
                out += b"\\"
            out.append(code)
        else:
            out.append(EXTRA[ch][0])
    return bytes(out)


def runs(text, base="regular"):
    """Splits inline **bold** and `code` into (text, font) runs."""
    result = []
    for part in re.split(r"(\*\*[^*]+\*\*|`[^`]+`)", text):
        if not part:
            continue
        if part.startswith("**"):
            result.append((part[2:-2], "bold"))
        elif part.startswith("`"):
            result.append((part[1:-1], "code"))
        else:
            result.append((part, base))
    return result


def wrap(text, width, size, base="regular"):
    """Lines of (text, font) pieces no wider than width; words keep their font."""
    words = []  # (pieces of one word, space before it)
    space_before = False
    for piece, font in runs(text, base):
        for i, chunk in enumerate(re.split(r"( +)", piece)):
            if chunk.strip() == "":
                if chunk:
                    space_before = True
                continue
            if words and not space_before and i == 0:
                words[-1][0].append((chunk, font))
            else:
                words.append(([(chunk, font)], space_before))
            space_before = False
        if piece.endswith(" "):
            space_before = True
    lines, line, line_width = [], [], 0.0
    for pieces, spaced in words:
        w = sum(text_width(t, f, size) for t, f in pieces)
        gap = text_width(" ", "regular", size) if line else 0.0
        if line and line_width + gap + w > width:
            lines.append(line)
            line, line_width, gap = [], 0.0, 0.0
        if line:
            line.append((" ", "regular"))
        line.extend(pieces)
        line_width += gap + w
    if line:
        lines.append(line)
    return lines or [[]]


def read_png(path):
    """(width, height, the zlib stream of its rows) of an 8-bit RGB PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is no PNG file" % path)
    pos, header, rows = 8, None, bytearray()
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            rows += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None or header[2:] != (8, 2, 0, 0, 0):
        raise ValueError("%s is not an 8-bit RGB PNG without interlacing" % path)
    return header[0], header[1], bytes(rows)


class Document:
    def __init__(self):
        self.pages = []  # content streams
        self.images = []  # (width, height, rows)
        self.outline = []  # (level, title, page index, y)
        self.content = []
        self.y = 0.0
        self.new_page()

    def new_page(self):
        if self.pages or self.content:
            self.finish_page()
        self.content = []
        self.y = PAGE_HEIGHT - MARGIN_TOP

    def finish_page(self):
        number = len(self.pages) + 1
        label = str(number)
        x = PAGE_WIDTH / 2 - text_width(label, "regular", 9) / 2
        self.content.append(b"0.45 g BT /F1 9 Tf %.2f %.2f Td (%s) Tj ET 0 g" % (x, MARGIN_BOTTOM / 2, encode(label)))
        self.pages.append(b"\n".join(self.content))

    def ensure(self, height):
        if self.y - height < MARGIN_BOTTOM:
            self.new_page()

    def draw_line(self, pieces, x, y, size):
        ops = [b"BT"]
        cursor = x
        for text, font in pieces:
            if not text:
                continue
            ops.append(b"/%s %.1f Tf 1 0 0 1 %.2f %.2f Tm (%s) Tj"
                       % (FONTS[font][0].encode(), size, cursor, y, encode(text)))
            cursor += text_width(text, font, size)
        ops.append(b"ET")
        self.content.append(b" ".join(ops))

    def paragraph(self, text, size=10.5, indent=0.0, base="regular", after=6.0, leading=1.38, marker=None,
                  centred=False):
        lines = wrap(text, TEXT_WIDTH - indent, size, base)
        step = size * leading
        for i, line in enumerate(lines):
            self.ensure(step)
            self.y -= step
            if i == 0 and marker is not None:
                self.draw_line([(marker, "regular")], MARGIN_LEFT + indent - 13, self.y, size)
            x = MARGIN_LEFT + indent
            if centred:
                x += (TEXT_WIDTH - indent - sum(text_width(t, f, size) for t, f in line)) / 2
            self.draw_line(line, x, self.y, size)
        self.y -= after

    def picture(self, path, caption):
        """The picture across the text (or at the window's density when it
        is smaller), framed, with its caption below; kept on one page."""
        width, height, rows = read_png(path)
        self.images.append((width, height, rows))
        name = b"Im%d" % len(self.images)
        scale = TEXT_WIDTH / max(float(width), PICTURE_PIXELS_PER_TEXT_WIDTH)
        w, h = width * scale, height * scale
        caption_height = len(wrap(caption, TEXT_WIDTH, 9.0)) * 9.0 * 1.38
        self.ensure(h + 8 + caption_height)
        x = MARGIN_LEFT + (TEXT_WIDTH - w) / 2
        self.y -= h + 4
        self.content.append(b"q %.2f 0 0 %.2f %.2f %.2f cm /%s Do Q" % (w, h, x, self.y, name))
        self.content.append(b"0.6 G 0.5 w %.2f %.2f %.2f %.2f re S 0 G" % (x, self.y, w, h))
        self.paragraph(caption, size=9.0, after=10.0, centred=True)

    def heading(self, level, text):
        size = {1: 22.0, 2: 15.0, 3: 12.0}[level]
        before = {1: 0.0, 2: 14.0, 3: 8.0}[level]
        # A heading never ends a page: keep room for two lines after it.
        self.ensure(before + size * 1.3 + 34)
        self.y -= before
        self.outline.append((level, text, len(self.pages), self.y))
        self.paragraph(text, size=size, base="bold", after=4.0 if level > 1 else 10.0, leading=1.3)
        if level <= 2:
            self.content.append(b"0.6 G 0.5 w %.2f %.2f m %.2f %.2f l S 0 G"
                                % (MARGIN_LEFT, self.y + 2, PAGE_WIDTH - MARGIN_RIGHT, self.y + 2))
            self.y -= 4

    def table(self, rows, size=9.5):
        columns = len(rows[0])
        widths = [max(text_width(re.sub(r"\*\*|`", "", r[c]), "bold", size) for r in rows) + 10 for c in range(columns)]
        # The first columns keep their natural width (at most a third of the
        # line each); the last takes what is left and wraps.
        for c in range(columns - 1):
            widths[c] = min(widths[c], TEXT_WIDTH / 3)
        widths[-1] = TEXT_WIDTH - sum(widths[:-1])
        step = size * 1.32
        for r, row in enumerate(rows):
            base = "bold" if r == 0 else "regular"
            cells = [wrap(cell, widths[c] - 8, size, base) for c, cell in enumerate(row)]
            height = max(len(c) for c in cells) * step + 5
            if r == 0 and len(rows) > 1:
                # The header row never ends a page: the first row comes along.
                first = [wrap(cell, widths[c] - 8, size) for c, cell in enumerate(rows[1])]
                self.ensure(height + max(len(c) for c in first) * step + 5)
            self.ensure(height)
            if r == 0:
                self.content.append(b"0.92 g %.2f %.2f %.2f %.2f re f 0 g"
                                    % (MARGIN_LEFT, self.y - height, TEXT_WIDTH, height))
            x = MARGIN_LEFT
            for c, lines in enumerate(cells):
                y = self.y
                for line in lines:
                    y -= step
                    self.draw_line(line, x + 4, y, size)
                x += widths[c]
            self.y -= height
            self.content.append(b"0.8 G 0.4 w %.2f %.2f m %.2f %.2f l S 0 G"
                                % (MARGIN_LEFT, self.y, PAGE_WIDTH - MARGIN_RIGHT, self.y))
        self.y -= 8

    def write(self, path, title):
        self.finish_page()
        objects = []

        def add(body):
            objects.append(body)
            return len(objects)

        catalog = add(None)
        pages_id = add(None)
        fonts = {key: add(b"<< /Type /Font /Subtype /Type1 /BaseFont /%s%s >>"
                          % (name.encode(), b"" if key == "code" else b" /Encoding /WinAnsiEncoding"))
                 for key, (_, name) in FONTS.items()}
        images = []
        for width, height, rows in self.images:
            images.append(add(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                              b"/BitsPerComponent 8 /Filter /FlateDecode "
                              b"/DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns %d >> "
                              b"/Length %d >>\nstream\n%s\nendstream" % (width, height, width, len(rows), rows)))
        resources = b"<< /Font << %s >>%s >>" % (
            b" ".join(b"/%s %d 0 R" % (FONTS[k][0].encode(), fonts[k]) for k in FONTS),
            b" /XObject << %s >>" % b" ".join(b"/Im%d %d 0 R" % (i + 1, o) for i, o in enumerate(images))
            if images else b"")
        page_ids = []
        for stream in self.pages:
            data = zlib.compress(stream, 9)
            content = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n%s\nendstream" % (len(data), data))
            page_ids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Resources %s /Contents %d 0 R >>"
                                % (pages_id, PAGE_WIDTH, PAGE_HEIGHT, resources, content)))
        objects[pages_id - 1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
            b" ".join(b"%d 0 R" % p for p in page_ids), len(page_ids))

        # The outline: chapters (level 2) with their sections (level 3).
        entries = [e for e in self.outline if e[0] >= 2]
        outline_root = add(None)
        ids = [add(None) for _ in entries]
        parents = []
        for i, (level, _, _, _) in enumerate(entries):
            parent = None
            if level == 3:
                parent = next((j for j in range(i - 1, -1, -1) if entries[j][0] == 2), None)
            parents.append(parent)
        for i, (level, text, page, y) in enumerate(entries):
            siblings = [j for j in range(len(entries)) if parents[j] == parents[i] and entries[j][0] == level]
            k = siblings.index(i)
            children = [j for j in range(len(entries)) if parents[j] == i]
            fields = [b"/Title (%s)" % encode(text),
                      b"/Parent %d 0 R" % (outline_root if parents[i] is None else ids[parents[i]]),
                      b"/Dest [%d 0 R /XYZ %d %.2f null]" % (page_ids[page], MARGIN_LEFT, y + 20)]
            if k > 0:
                fields.append(b"/Prev %d 0 R" % ids[siblings[k - 1]])
            if k + 1 < len(siblings):
                fields.append(b"/Next %d 0 R" % ids[siblings[k + 1]])
            if children:
                fields.append(b"/First %d 0 R /Last %d 0 R /Count %d" % (ids[children[0]], ids[children[-1]], -len(children)))
            objects[ids[i] - 1] = b"<< " + b" ".join(fields) + b" >>"
        top = [j for j in range(len(entries)) if parents[j] is None]
        if top:
            objects[outline_root - 1] = b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>" % (
                ids[top[0]], ids[top[-1]], len(top))
        else:
            objects[outline_root - 1] = b"<< /Type /Outlines /Count 0 >>"
        objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R /Outlines %d 0 R /PageMode /UseOutlines >>" % (
            pages_id, outline_root)
        info = add(b"<< /Title (%s) /Producer (make_manual_pdf.py) >>" % encode(title))

        out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for number, body in enumerate(objects, start=1):
            offsets.append(len(out))
            out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
        for offset in offsets:
            out += b"%010d 00000 n \n" % offset
        out += b"trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
            len(objects) + 1, catalog, info, xref)
        with open(path, "wb") as f:
            f.write(out)


def blocks(lines):
    """Yields (kind, data) blocks of the Markdown subset."""
    i = 0
    while i < len(lines):
        line = lines[i].rstrip()
        if not line.strip():
            i += 1
            continue
        heading = re.match(r"^(#{1,3}) (.*)$", line)
        picture = PICTURE.match(line)
        if picture:
            yield "picture", (picture.group(1), picture.group(2))
            i += 1
        elif heading:
            yield "heading", (len(heading.group(1)), heading.group(2).strip())
            i += 1
        elif line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                    rows.append(cells)
                i += 1
            yield "table", rows
        elif re.match(r"^(- |\d+\. )", line):
            items = []
            while i < len(lines) and (re.match(r"^(- |\d+\. )", lines[i]) or lines[i].startswith("  ")):
                item = re.match(r"^(- |\d+\. )(.*)$", lines[i])
                if item:
                    marker = "\u2022" if item.group(1) == "- " else item.group(1).strip()
                    items.append([marker, item.group(2).strip()])
                elif lines[i].strip():
                    items[-1][1] += " " + lines[i].strip()
                else:
                    break
                i += 1
            yield "list", items
        else:
            text = []
            while i < len(lines) and lines[i].strip() and not re.match(r"^(#{1,3} |\||- |\d+\. |!\[)", lines[i]):
                text.append(lines[i].strip())
                i += 1
            yield "paragraph", " ".join(text)


def main():
    source, output = sys.argv[1:3]
    pictures = sys.argv[3] if len(sys.argv) > 3 else os.path.dirname(os.path.abspath(source))
    with open(source, encoding="utf-8") as f:
        lines = f.read().splitlines()
    document = Document()
    title = None
    for kind, data in blocks(lines):
        if kind == "heading":
            level, text = data
            if level == 1 and title is None:
                title = text
            document.heading(level, text)
        elif kind == "paragraph":
            document.paragraph(data)
        elif kind == "list":
            for marker, text in data:
                document.paragraph(text, indent=16.0, after=3.0, marker=marker)
            document.y -= 4.0
        elif kind == "table":
            document.table(data)
        elif kind == "picture":
            caption, name = data
            document.picture(os.path.join(pictures, name), caption)
    document.write(output, title or "User Manual")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Makes the two bitmap fonts Quarnel ships for font ROMs, in the GNU Unifont
.hex format its font reader takes, from Debian's packages:

- lat15-vga8.hex: the Linux console font Lat15-VGA8 (8 x 8) of the
  console-setup-linux package, read from its PSF file with the Unicode
  table that maps each glyph to its characters. Debian's copyright file of
  the package says the console fonts are public domain.
- unifont-8x16.hex: the half-width (8 x 16) glyphs of GNU Unifont from the
  unifont package; the package's copyright file gives GPL-2+.

Run from the repository's root after `scripts/setup`:
    python3 resources/fonts-source/make_fonts.py
"""
import gzip
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
RESOURCES = HERE.parent
CONSOLE_FONT = pathlib.Path("/usr/share/consolefonts/Lat15-VGA8.psf.gz")
UNIFONT = pathlib.Path("/usr/share/unifont/unifont.hex")


def psf_glyphs(data):
    """(glyph bytes, [code points]) for every glyph of a PSF1 or PSF2 font."""
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, size, offset = 8, height, 4
        glyphs = [data[offset + i * size:offset + (i + 1) * size] for i in range(count)]
        table, codes = data[offset + count * size:], []
        position = 0
        for _ in range(count):
            points = []
            while position + 1 < len(table):
                (value,) = struct.unpack_from("<H", table, position)
                position += 2
                if value == 0xFFFF:
                    break
                if value == 0xFFFE:  # sequences follow: not single characters
                    while position + 1 < len(table) and struct.unpack_from("<H", table, position)[0] != 0xFFFF:
                        position += 2
                    continue
                points.append(value)
            codes.append(points)
        return width, height, list(zip(glyphs, codes))
    sys.exit("unexpected PSF version: only PSF1 with a Unicode table is read")


def console_font():
    width, height, glyphs = psf_glyphs(gzip.decompress(CONSOLE_FONT.read_bytes()))
    assert (width, height) == (8, 8), (width, height)
    rows = {}
    for bitmap, points in glyphs:
        for point in points:
            rows.setdefault(point, bitmap.hex().upper())
    return "".join(f"{point:04X}:{rows[point]}\n" for point in sorted(rows))


def unifont_half_width():
    lines = []
    for line in UNIFONT.read_text(encoding="ascii").splitlines():
        code, _, bits = line.partition(":")
        if len(bits) == 32:  # 8 x 16; the 16 x 16 glyphs are another cell
            lines.append(f"{code}:{bits}\n")
    return "".join(lines)


def main():
    for path in (CONSOLE_FONT, UNIFONT):
        if not path.exists():
            sys.exit(f"{path} is missing: install console-setup-linux and unifont (scripts/setup)")
    (RESOURCES / "lat15-vga8.hex").write_text(console_font(), encoding="ascii")
    (RESOURCES / "unifont-8x16.hex").write_text(unifont_half_width(), encoding="ascii")


if __name__ == "__main__":
    main()

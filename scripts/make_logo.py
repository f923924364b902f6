#!/usr/bin/env python3
"""Writes resources/images/brenwick_logo_small.png: the maker's 128 x 128 mark.

A ring with a V of two strokes inside it and six short strings fanning into the V's point, in a
warm off-white on a transparent ground; the editor stamps it into the header with its own shadow
and highlight. Drawn here from geometry alone, 4 x 4 samples per pixel for smooth edges, and
written with the standard library's zlib (no imaging package needed). Run from the repository root.
"""
import math
import pathlib
import struct
import zlib

SIZE = 128
SUB = 4
INK = (0xF2, 0xEC, 0xD6)
CENTRE = (64.0, 64.0)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


POINT = (64.0, 98.0)
STROKES = [((36.0, 34.0), POINT, 6.0), ((92.0, 34.0), POINT, 6.0)]
STRINGS = [((50.0 + 5.6 * k, 30.0), POINT, 1.1) for k in range(6)]


def inside(x, y):
    r = math.hypot(x - CENTRE[0], y - CENTRE[1])
    if 53.0 <= r <= 60.0:
        return True
    for (a, b, half_width) in STROKES + STRINGS:
        if segment_distance(x, y, a[0], a[1], b[0], b[1]) <= half_width:
            return True
    return False


def pixels():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter: none
        for px in range(SIZE):
            hits = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    if inside(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB):
                        hits += 1
            alpha = round(255 * hits / (SUB * SUB))
            row += bytes(INK) + bytes([alpha])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels(), 9)) + chunk(b"IEND", b"")
    out = pathlib.Path("resources/images/brenwick_logo_small.png")
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_bytes(png)
    print(f"wrote {out} ({len(png)} bytes)")


if __name__ == "__main__":
    main()

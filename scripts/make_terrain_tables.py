#!/usr/bin/env python3
"""Writes src/engine/models/TerrainTables.cpp: the Terrain model's three stored terrains.

Each terrain is 64 rows by 128 columns of heights in -1..1 (stored x 1024), periodic along a row.
A few rows are pinned: at rows 0, 16, 32 and 63 the heights at columns 0, 32, 64 and 96 are fixed
(ANCHORS below), and each pinned row is the smoothest periodic curve through its four heights:
harmonics 1, 2 and 4 of the row (with a little of the terms that vanish at the four columns where
that keeps the curve inside -1..1). Rows in between blend their two pinned neighbours with a
smoothstep, so the terrain is smooth across rows too, and each terrain adds a texture of its own
that fades out smoothly toward the pinned rows and is kept inside the headroom the blend leaves.

Every row is stored as a running sum: entry c is the sum of the heights of columns 0..c-1 plus a
start value that centres the sums in the 16-bit range. The heights of a row sum to exactly 0, so
the running sum comes back to its start after 128 columns, and columns 128..131 repeat 0..3.

Run from anywhere after changing a rule.
"""
import math
import pathlib

ROWS = 64
COLUMNS = 128
GUARDS = 4
UNIT = 1024

# Heights x 1024 at columns 0, 32, 64, 96 of the pinned rows, per stored table.
ANCHORS = [
    {0: [-150, 1013, 150, -1013], 16: [-968, 283, 968, -283], 32: [-574, 42, -511, -381], 63: [-1024, 483, -1024, 483]},
    {0: [-469, 1024, 277, -1006], 16: [-131, 127, -391, -131], 32: [-10, -515, -17, -101], 63: [0, 1, 0, 0]},
    {0: [-506, -75, 69, 100], 16: [-153, 1014, 153, -1014], 32: [-764, -385, 68, 3], 63: [-863, 863, -863, 863]},
]
PINNED_COLUMNS = (0, 32, 64, 96)


def turn(c, n):
    return 2.0 * math.pi * n * c / COLUMNS


# Periodic terms that are 0 at the four pinned columns: free to shape a pinned row between them.
VANISHING = [
    lambda c: math.sin(turn(c, 4)),
    lambda c: math.cos(turn(c, 1)) - math.cos(turn(c, 5)),
    lambda c: math.sin(turn(c, 1)) - math.sin(turn(c, 5)),
]


def pinned_row(v):
    m = sum(v) / 4.0
    a2 = (v[0] - v[1] + v[2] - v[3]) / 4.0
    a1 = (v[0] - v[2]) / 2.0
    b1 = (v[1] - v[3]) / 2.0
    base = [m * math.cos(turn(c, 4)) + a2 * math.cos(turn(c, 2)) + a1 * math.cos(turn(c, 1)) + b1 * math.sin(turn(c, 1))
            for c in range(COLUMNS)]
    best, best_peak = base, max(abs(x) for x in base)
    if best_peak <= UNIT:
        return best
    # A coarse search for the least peak over small amounts of the vanishing terms.
    steps = [k * 0.02 for k in range(-10, 11)]
    for p in steps:
        for q in steps:
            for s in steps:
                row = [base[c] + UNIT * (p * VANISHING[0](c) + q * VANISHING[1](c) + s * VANISHING[2](c)) for c in range(COLUMNS)]
                peak = max(abs(x) for x in row)
                if peak < best_peak:
                    best, best_peak = row, peak
    return best


def texture(table, r, c):
    t = r / (ROWS - 1)
    if table == 0:
        return math.cos(turn(c, 3) + 5.0 * t)
    if table == 1:
        return math.sin(turn(c, 2) + 3.0 * t) * math.cos(turn(c, 1))
    return math.sin(turn(c, 5) - 4.0 * t)


def smoothstep(x):
    return x * x * (3.0 - 2.0 * x)


def heights(table):
    anchors = ANCHORS[table]
    pinned = {r: pinned_row(v) for r, v in anchors.items()}
    rows_pinned = sorted(pinned)
    grid = []
    for r in range(ROWS):
        if r in pinned:
            row = pinned[r]
        else:
            lo = max(p for p in rows_pinned if p < r)
            hi = min(p for p in rows_pinned if p > r)
            x = (r - lo) / (hi - lo)
            w = smoothstep(x)
            row = [(1.0 - w) * pinned[lo][c] + w * pinned[hi][c] for c in range(COLUMNS)]
            headroom = UNIT - max(abs(v) for v in row)
            amount = min(520.0 * math.sin(math.pi * x) ** 2, max(0.0, headroom - 2.0))
            tex = [texture(table, r, c) for c in range(COLUMNS)]
            tex_peak = max(abs(v) for v in tex)
            row = [row[c] + amount * tex[c] / tex_peak for c in range(COLUMNS)]
        grid.append(row)
    return grid


def integer_row(row, r, pinned_row_numbers):
    values = [max(-UNIT, min(UNIT, int(round(v)))) for v in row]
    # Rounding leaves a small sum: take it out of the columns that rounded furthest, never the
    # pinned ones.
    residual = sum(values)
    free = [c for c in range(COLUMNS) if not (r in pinned_row_numbers and c in PINNED_COLUMNS)]
    while residual != 0:
        step = 1 if residual > 0 else -1
        candidates = [c for c in free if -UNIT <= values[c] - step <= UNIT]
        c = max(candidates, key=lambda k: (values[k] - row[k]) * step)
        values[c] -= step
        residual -= step
    return values


def running_sums(values):
    sums = [0]
    for v in values[:-1]:
        sums.append(sums[-1] + v)
    start = -int(round((max(sums) + min(sums)) / 2.0))
    sums = [s + start for s in sums]
    assert sums[-1] + values[-1] == sums[0]
    full = sums + sums[:GUARDS]
    assert all(-32768 <= s <= 32767 for s in full)
    return full


def main():
    tables = []
    for table in range(3):
        grid = heights(table)
        rows = []
        for r in range(ROWS):
            values = integer_row(grid[r], r, ANCHORS[table])
            if r in ANCHORS[table]:
                assert [values[c] for c in PINNED_COLUMNS] == ANCHORS[table][r], (table, r)
            sums = running_sums(values)
            assert all(sums[c + 1] - sums[c] == values[c] for c in range(COLUMNS))
            rows.append(sums)
        tables.append(rows)

    lines = [
        "// Generated by scripts/make_terrain_tables.py; edit the rules there, not the numbers here.",
        '#include "engine/models/TerrainTables.h"',
        "",
        "namespace velmora",
        "{",
        "const std::int16_t kTerrainTables[kStoredTerrainCount][kTerrainRows][kTerrainColumns] = {",
    ]
    for rows in tables:
        lines.append("    {")
        for sums in rows:
            lines.append("        {")
            for start in range(0, len(sums), 16):
                lines.append("            " + ", ".join(str(v) for v in sums[start:start + 16]) + ",")
            lines.append("        },")
        lines.append("    },")
    lines.append("};")
    lines.append("} // namespace velmora")
    out = pathlib.Path(__file__).resolve().parent.parent / "src/engine/models/TerrainTables.cpp"
    out.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

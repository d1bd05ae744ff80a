#!/usr/bin/env python3
"""Writes the library's shared images, which the application object registers.

    generate_shared_images.py [output folder]
    generate_shared_images.py --check [folder]

The output folder defaults to the folder of this script. With --check nothing
is written: the script compares what it would write with the files in the
folder and exits with 1 when any differs or is missing.

- "appicon/Resources/Canvora_<n>x<n>.png": the application icon at 16, 24,
  32, 48, 64, 96, 128, 256 and 512 pixels, drawn from the shapes of the
  styles' icon (APPLICATION_ICON of ../styles/generate_images.py, whose SVG
  the styles show), so that both are one icon.
- "flags/<code>.png": a 24 x 16 flag for each interface language (en, de,
  fr, es, ru, it, pt, jp, cn), drawn from the flags' plain geometry.
- "warps/<nn>_<name>.png": a 32 x 32 picture of each of the fifteen text-warp
  styles (1 arc ... 15 twist), a text band bent as the style bends it.

Every shape is a set of polygons filled by the non-zero rule (so strokes are
the union of their segments' bands and round joins); each pixel row is
sampled at four heights, each sample row covered exactly along x.

Python 3 standard library only.
"""

import math
import os
import re
import sys

sys.dont_write_bytecode = True  # no cache files in the resource folders
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "styles"))
from generate_images import (APPLICATION_ICON, composite, hex_rgb, png_rgba, rgba_bytes,  # noqa: E402
                             write_or_check)

ICON_SIZES = (16, 24, 32, 48, 64, 96, 128, 256, 512)
SUB_ROWS = 4

# --------------------------------------------------------------------------
# Polygons


def area2(poly):
    return sum(poly[i][0] * poly[i - 1][1] - poly[i - 1][0] * poly[i][1] for i in range(len(poly)))


def oriented(poly, positive=True):
    """The polygon wound one way (positive: the way the shapes are filled),
    or the other for a hole."""
    return poly if (area2(poly) > 0) == positive else poly[::-1]


def arc_points(cx, cy, r, a0, a1, steps):
    return [(cx + r * math.cos(a0 + (a1 - a0) * k / steps), cy + r * math.sin(a0 + (a1 - a0) * k / steps))
            for k in range(steps + 1)]


def disc(cx, cy, r, steps=32):
    return arc_points(cx, cy, r, 0.0, 2 * math.pi, steps)[:-1]


def rounded_rect(x, y, w, h, r, steps=12):
    if r <= 0:
        return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
    r = min(r, w / 2, h / 2)
    pts = []
    pts += arc_points(x + w - r, y + r, r, -math.pi / 2, 0, steps)
    pts += arc_points(x + w - r, y + h - r, r, 0, math.pi / 2, steps)
    pts += arc_points(x + r, y + h - r, r, math.pi / 2, math.pi, steps)
    pts += arc_points(x + r, y + r, r, math.pi, 3 * math.pi / 2, steps)
    return pts


def band(p, q, half):
    """The rectangle of a segment's stroke of half width half."""
    dx, dy = q[0] - p[0], q[1] - p[1]
    length = math.hypot(dx, dy)
    if length == 0:
        return None
    nx, ny = -dy / length * half, dx / length * half
    return [(p[0] + nx, p[1] + ny), (q[0] + nx, q[1] + ny), (q[0] - nx, q[1] - ny), (p[0] - nx, p[1] - ny)]


def stroke_polygons(points, width, closed=False):
    """A stroke with round joins and caps: the bands of its segments and a
    disc at each point."""
    half = width / 2
    pairs = list(zip(points, points[1:])) + ([(points[-1], points[0])] if closed else [])
    polys = [b for b in (band(p, q, half) for p, q in pairs) if b]
    polys += [disc(x, y, half, 16) for x, y in points]
    return [oriented(p) for p in polys]


def cubic(p0, p1, p2, p3, steps=32):
    out = []
    for k in range(1, steps + 1):
        t = k / steps
        u = 1 - t
        out.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return out


def path_points(d):
    """The points of an SVG path of M, L, C, S and Z commands (absolute), its
    curves flattened; one open or closed outline."""
    tokens = re.findall(r"[MLCSZ]|-?\d+(?:\.\d+)?", d)
    pts, i, command, last_control = [], 0, None, None
    while i < len(tokens):
        if tokens[i] in "MLCSZ":
            command = tokens[i]
            i += 1
            if command == "Z":
                continue
        n = [float(t) for t in tokens[i:i + {"M": 2, "L": 2, "C": 6, "S": 4}[command]]]
        i += len(n)
        if command in "ML":
            pts.append((n[0], n[1]))
            last_control = None
        elif command == "C":
            pts += cubic(pts[-1], (n[0], n[1]), (n[2], n[3]), (n[4], n[5]))
            last_control = (n[2], n[3])
        else:
            start = pts[-1]
            first = (2 * start[0] - last_control[0], 2 * start[1] - last_control[1]) if last_control else start
            pts += cubic(start, first, (n[0], n[1]), (n[2], n[3]))
            last_control = (n[0], n[1])
    return pts


# --------------------------------------------------------------------------
# Filling and compositing


def coverage(width, height, polygons):
    """Each pixel's covered share (0..1) of the union of the polygons."""
    buckets = [[] for _ in range(height)]
    for poly in polygons:
        for k in range(len(poly)):
            (x0, y0), (x1, y1) = poly[k - 1], poly[k]
            if y0 == y1:
                continue
            direction = 1 if y1 > y0 else -1
            if y0 > y1:
                x0, y0, x1, y1 = x1, y1, x0, y0
            edge = (y0, y1, x0, (x1 - x0) / (y1 - y0), direction)
            for row in range(max(0, int(math.floor(y0))), min(height, int(math.floor(y1)) + 1)):
                buckets[row].append(edge)
    out = []
    for row in range(height):
        acc = [0.0] * (width + 1)
        for s in range(SUB_ROWS):
            y = row + (s + 0.5) / SUB_ROWS
            crossings = sorted((x0 + (y - y0) * slope, direction)
                               for y0, y1, x0, slope, direction in buckets[row] if y0 <= y < y1)
            winding = 0
            for k, (x, direction) in enumerate(crossings):
                before = winding
                winding += direction
                if before == 0 and winding != 0:
                    start = x
                elif before != 0 and winding == 0:
                    add_span(acc, max(0.0, start), min(float(width), x), 1.0 / SUB_ROWS)
        out.append([min(1.0, max(0.0, v)) for v in acc[:width]])
    return out


def add_span(acc, a, b, weight):
    """Adds the covered length of [a, b) in each pixel, times weight."""
    if b <= a:
        return
    ia, ib = int(math.floor(a)), int(math.floor(b))
    if ia == ib:
        acc[ia] += (b - a) * weight
        return
    acc[ia] += (ia + 1 - a) * weight
    for px in range(ia + 1, ib):
        acc[px] += weight
    if ib < len(acc):
        acc[ib] += (b - ib) * weight


def render(width, height, shapes):
    """Straight-alpha RGBA rows of shapes (polygons, (r, g, b), opacity)
    drawn in order over transparency."""
    pixels = [[[0.0, 0.0, 0.0, 0.0] for _ in range(width)] for _ in range(height)]
    for polygons, colour, opacity in shapes:
        cover = coverage(width, height, polygons)
        for y in range(height):
            for x in range(width):
                a = cover[y][x] * opacity
                if a > 0:
                    composite(pixels[y][x], colour, a)
    return rgba_bytes(pixels)


def scaled(polygons, sx, sy=None):
    sy = sx if sy is None else sy
    return [[(x * sx, y * sy) for x, y in poly] for poly in polygons]


# --------------------------------------------------------------------------
# The application icon


def icon_shapes():
    """The icon's shapes on its 64 x 64 grid, as polygons and colours."""
    shapes = []
    for kind, args, options in APPLICATION_ICON:
        if kind == "rect":
            x, y, w, h, fill_colour = args[:5]
            rx = options.get("rx", 0)
            shapes.append(([oriented(rounded_rect(x, y, w, h, rx))], fill_colour))
            if len(args) > 5:
                half = options.get("width", 1) / 2
                outer = rounded_rect(x - half, y - half, w + 2 * half, h + 2 * half, rx + half)
                inner = rounded_rect(x + half, y + half, w - 2 * half, h - 2 * half, max(0, rx - half))
                shapes.append(([oriented(outer), oriented(inner, False)], args[5]))
        elif kind == "circle":
            cx, cy, r, fill_colour = args
            shapes.append(([oriented(disc(cx, cy, r, 48))], fill_colour))
        elif kind == "stroke":
            d, colour, width = args
            shapes.append((stroke_polygons(path_points(d), width), colour))
        elif kind == "fill":
            d, colour = args
            shapes.append(([oriented(path_points(d))], colour))
    return shapes


def application_icon_png(size):
    k = size / 64.0
    return png_rgba(render(size, size, [(scaled(p, k), hex_rgb(c), 1.0) for p, c in icon_shapes()]))


# --------------------------------------------------------------------------
# Language flags (24 x 16), on grids of their own proportions


def box(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def star(cx, cy, r, turn=0.0):
    pts = []
    for k in range(10):
        a = -math.pi / 2 + turn + k * math.pi / 5
        rr = r if k % 2 == 0 else r * 0.382
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return oriented(pts)


def stripes(colours, vertical):
    n = len(colours)
    shapes = []
    for k, c in enumerate(colours):
        part = box(k / n, 0, (k + 1) / n, 1) if vertical else box(0, k / n, 1, (k + 1) / n)
        shapes.append(([oriented(part)], c))
    return shapes


def union_flag():
    """On a 60 x 30 grid: blue field, the white and red saltires, the white
    and red crosses."""
    blue, white, red = "#012169", "#ffffff", "#c8102e"
    diagonals = [band((0, 0), (60, 30), 3), band((0, 30), (60, 0), 3)]
    red_diagonals = [band((0, 0), (60, 30), 1), band((0, 30), (60, 0), 1)]
    shapes = [
        ([oriented(box(0, 0, 60, 30))], blue),
        ([oriented(p) for p in diagonals], white),
        ([oriented(p) for p in red_diagonals], red),
        ([oriented(box(25, 0, 35, 30)), oriented(box(0, 10, 60, 20))], white),
        ([oriented(box(27, 0, 33, 30)), oriented(box(0, 12, 60, 18))], red),
    ]
    return [(p, c, 60, 30) for p, c in shapes]


def flag_shapes(code):
    """(polygons, colour, grid width, grid height) of a language's flag."""
    if code == "en":
        return union_flag()
    unit = {
        "de": stripes(["#000000", "#dd0000", "#ffce00"], False),
        "fr": stripes(["#0055a4", "#ffffff", "#ef4135"], True),
        "it": stripes(["#009246", "#ffffff", "#ce2b37"], True),
        "ru": stripes(["#ffffff", "#0039a6", "#d52b1e"], False),
    }
    if code in unit:
        return [(p, c, 1, 1) for p, c in unit[code]]
    if code == "es":
        shapes = [([oriented(box(0, 0, 4, 4))], "#aa151b"), ([oriented(box(0, 1, 4, 3))], "#f1bf00")]
        return [(p, c, 4, 4) for p, c in shapes]
    if code == "pt":
        shapes = [([oriented(box(0, 0, 2, 5))], "#006600"), ([oriented(box(2, 0, 5, 5))], "#ff0000"),
                  ([oriented(disc(2, 2.5, 1.2, 32))], "#ffcc00"),
                  ([oriented(disc(2, 2.5, 0.8, 32))], "#ff0000"),
                  ([oriented(box(1.6, 1.9, 2.4, 3.1))], "#ffffff")]
        return [(p, c, 5, 5) for p, c in shapes]
    if code == "jp":
        shapes = [([oriented(box(0, 0, 3, 2))], "#ffffff"), ([oriented(disc(1.5, 1, 0.6, 40))], "#bc002d")]
        return [(p, c, 3, 2) for p, c in shapes]
    if code == "cn":
        small = [(10, 2), (12, 4), (12, 7), (10, 9)]
        shapes = [([oriented(box(0, 0, 30, 20))], "#de2910"),
                  ([star(5, 5, 3)] + [star(x, y, 1, math.atan2(5 - y, 5 - x) + math.pi / 2) for x, y in small],
                   "#ffde00")]
        return [(p, c, 30, 20) for p, c in shapes]
    raise ValueError(code)


FLAG_W, FLAG_H = 24, 16
LANGUAGES = ("en", "de", "fr", "es", "ru", "it", "pt", "jp", "cn")


def flag_png(code):
    shapes = [(scaled(p, FLAG_W / gw, FLAG_H / gh), hex_rgb(c), 1.0) for p, c, gw, gh in flag_shapes(code)]
    # A faint edge, so that white fields stand apart from a white menu.
    edge = [oriented(box(0, 0, FLAG_W, FLAG_H)), oriented(box(1, 1, FLAG_W - 1, FLAG_H - 1), False)]
    shapes.append((edge, (0, 0, 0), 0.25))
    return png_rgba(render(FLAG_W, FLAG_H, shapes))


# --------------------------------------------------------------------------
# Text-warp styles: a band of text (a 24 x 12 rectangle in a 32 x 32 picture,
# with its middle line) bent by each style, (u, v) in 0..1 across the band


WARP_STYLES = ("arc", "arc_lower", "arc_upper", "arch", "bulge", "shell_lower", "shell_upper", "flag", "wave",
               "fish", "rise", "fisheye", "inflate", "squeeze", "twist")
BAND_W, BAND_H = 24.0, 12.0
CX, CY = 16.0, 16.0


def warp_point(style, u, v):
    s = 2 * u - 1  # -1 .. 1 across
    t = 2 * v - 1  # -1 .. 1 down
    x, y = CX + s * BAND_W / 2, CY + t * BAND_H / 2
    hump = 1 - s * s
    if style == "arc":
        radius = 26 - v * BAND_H
        angle = s * 0.75
        return CX + radius * math.sin(angle), CY + 20 - radius * math.cos(angle)
    if style == "arc_lower":
        return x, y + (v * 5) * hump
    if style == "arc_upper":
        return x, y - ((1 - v) * 5) * hump
    if style == "arch":
        return x, y - 5 * hump
    if style == "bulge":
        return x, y + t * 4 * hump
    if style == "shell_lower":
        return CX + s * BAND_W / 2 * (0.55 + 0.45 * v), y + v * 5 * hump
    if style == "shell_upper":
        return CX + s * BAND_W / 2 * (0.55 + 0.45 * (1 - v)), y - (1 - v) * 5 * hump
    if style == "flag":
        return x, y - 3 * math.sin(math.pi * s)
    if style == "wave":
        return x, y - 3 * math.sin(math.pi * s + t * 0.8)
    if style == "fish":
        return x, y + t * 4 * math.sin(math.pi * u) * (1 - u * 0.8)
    if style == "rise":
        return x, y - 4 * math.sin(math.pi * s / 2)
    if style == "fisheye":
        r2 = (s * s + t * t) / 2
        k = 1 + 0.45 * (1 - r2)
        return CX + s * BAND_W / 2 * k * 0.85, CY + t * BAND_H / 2 * k * 0.85
    if style == "inflate":
        return CX + s * BAND_W / 2 * (1 + 0.15 * (1 - t * t)) * 0.9, y + t * 4 * hump
    if style == "squeeze":
        return x, y - t * 3.5 * hump
    if style == "twist":
        angle = s * 0.6
        dx, dy = s * BAND_W / 2, t * BAND_H / 2
        return CX + dx * math.cos(angle) - dy * math.sin(angle) * 0.6, CY + dx * math.sin(angle) * 0.3 + dy * math.cos(angle)
    raise ValueError(style)


def warp_outline(style, steps=24):
    top = [warp_point(style, k / steps, 0.0) for k in range(steps + 1)]
    right = [warp_point(style, 1.0, k / 8) for k in range(1, 8)]
    bottom = [warp_point(style, 1 - k / steps, 1.0) for k in range(steps + 1)]
    left = [warp_point(style, 0.0, 1 - k / 8) for k in range(1, 8)]
    return top + right + bottom + left


def warp_png(style):
    outline = warp_outline(style)
    middle = [warp_point(style, k / 24, 0.5) for k in range(25)]
    shapes = [
        ([oriented(outline)], hex_rgb("#9cc3ef"), 1.0),
        (stroke_polygons(outline, 1.2, closed=True), hex_rgb("#2b5f9e"), 1.0),
        (stroke_polygons(middle, 1.6), hex_rgb("#2b5f9e"), 1.0),
    ]
    return png_rgba(render(32, 32, shapes))


# --------------------------------------------------------------------------
# The file set


def files():
    out = {}
    for size in ICON_SIZES:
        out["appicon/Resources/Canvora_%dx%d.png" % (size, size)] = application_icon_png(size)
    for code in LANGUAGES:
        out["flags/%s.png" % code] = flag_png(code)
    for number, name in enumerate(WARP_STYLES, 1):
        out["warps/%02d_%s.png" % (number, name)] = warp_png(name)
    return out


def main(argv):
    return write_or_check(files(), argv, os.path.dirname(os.path.abspath(__file__)))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

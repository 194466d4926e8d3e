#!/usr/bin/env python3
"""Draws tav8's pictograms and synthesises its alarm sound (Python 3 standard library only).

Writes every picture under src/resource/images/, the alarm src/resource/alert.wav and the two
pictures of the fixed-point dialog under src/tpreper/. The output is deterministic and committed,
so the build never runs this script; run it again after changing a drawing:

    python3 src/resource/make_resources.py
"""

import math
import os
import struct
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = os.path.join(HERE, "images")
TPREPER = os.path.join(os.path.dirname(HERE), "tpreper")

SS = 4  # supersampling per axis: 16 coverage samples per pixel


def rgb(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


TEAL = rgb("215767")
BLUE = rgb("2a7ab8")
LIGHT = rgb("add8e6")
GREEN = rgb("2e9b3e")
RED = rgb("d0302f")
DARKRED = rgb("8e1b1b")
GREY = rgb("6e767a")
LIGHTGREY = rgb("c8ced1")
WHITE = rgb("ffffff")
YELLOW = rgb("e8b53a")
DARKYELLOW = rgb("b98618")


# ---------------------------------------------------------------------------------------------
# Shapes: each is (bounding box, inside test) in the canvas's design units.


def _seg_dist2(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    qx, qy = ax + t * dx - px, ay + t * dy - py
    return qx * qx + qy * qy


def rect(x0, y0, x1, y1, r=0.0):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        if r <= 0:
            return True
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    return (x0, y0, x1, y1), inside


def ellipse(cx, cy, rx, ry=None):
    ry = rx if ry is None else ry
    return (cx - rx, cy - ry, cx + rx, cy + ry), (
        lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0
    )


def ring(cx, cy, r, w, half=None):
    """Annulus of centre line radius r and width w; half='right' keeps only x >= cx."""
    ro, ri = r + w / 2.0, max(0.0, r - w / 2.0)

    def inside(x, y):
        if half == "right" and x < cx:
            return False
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        return ri * ri <= d2 <= ro * ro

    return (cx - ro, cy - ro, cx + ro, cy + ro), inside


def polyline(points, w):
    h2 = (w / 2.0) ** 2
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    segs = list(zip(points, points[1:]))

    def inside(x, y):
        return any(_seg_dist2(x, y, a[0], a[1], b[0], b[1]) <= h2 for a, b in segs)

    return (min(xs) - w, min(ys) - w, max(xs) + w, max(ys) + w), inside


def line(x0, y0, x1, y1, w):
    return polyline([(x0, y0), (x1, y1)], w)


def polygon(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    n = len(points)

    def inside(x, y):
        c = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c

    return (min(xs), min(ys), max(xs), max(ys)), inside


def union(*shapes):
    boxes = [s[0] for s in shapes]
    box = (
        min(b[0] for b in boxes),
        min(b[1] for b in boxes),
        max(b[2] for b in boxes),
        max(b[3] for b in boxes),
    )
    return box, lambda x, y: any(s[1](x, y) for s in shapes)


# ---------------------------------------------------------------------------------------------


class Canvas:
    """RGBA picture of w x h pixels drawn in design units (unit = pixels / scale)."""

    def __init__(self, w, h, scale=1.0):
        self.w, self.h, self.scale = w, h, scale
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def _coverage(self, shape):
        (bx0, by0, bx1, by1), inside = shape
        s = self.scale
        x0 = max(0, int(math.floor(bx0 * s)) - 1)
        y0 = max(0, int(math.floor(by0 * s)) - 1)
        x1 = min(self.w, int(math.ceil(bx1 * s)) + 1)
        y1 = min(self.h, int(math.ceil(by1 * s)) + 1)
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SS):
                    y = (py + (sy + 0.5) / SS) / s
                    for sx in range(SS):
                        if inside((px + (sx + 0.5) / SS) / s, y):
                            hits += 1
                if hits:
                    yield px, py, hits / (SS * SS)

    def fill(self, shape, colour):
        """Paints colour (r, g, b, a) or a function (x, y) -> colour over the picture."""
        for px, py, cov in self._coverage(shape):
            c = colour(px / self.scale, py / self.scale) if callable(colour) else colour
            a = c[3] / 255.0 * cov
            d = self.px[py * self.w + px]
            out_a = a + d[3] * (1.0 - a)
            if out_a <= 0:
                continue
            for i in range(3):
                d[i] = (c[i] * a + d[i] * d[3] * (1.0 - a)) / out_a
            d[3] = out_a

    def erase(self, shape):
        """Makes the shape transparent again (holes, gaps)."""
        for px, py, cov in self._coverage(shape):
            self.px[py * self.w + px][3] *= 1.0 - cov

    def rgba_rows(self):
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                row += bytes(
                    (int(round(r)), int(round(g)), int(round(b)), int(round(a * 255)))
                )
            yield bytes(row)


def write_png(canvas, path):
    raw = b"".join(b"\x00" + row for row in canvas.rgba_rows())

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    ihdr = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def write_ico(canvas, path):
    """A one-image icon file: 32-bit BGRA DIB with its (empty) AND mask."""
    w, h = canvas.w, canvas.h
    rows = list(canvas.rgba_rows())
    xor = bytearray()
    for row in reversed(rows):  # DIBs are stored bottom-up
        for i in range(0, len(row), 4):
            r, g, b, a = row[i : i + 4]
            xor += bytes((b, g, r, a))
    mask = bytes(((w + 31) // 32) * 4 * h)
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + bytes(xor) + mask
    entry = struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1) + entry + image)


# ---------------------------------------------------------------------------------------------
# The emblem: a thermometer in a rounded square, and the stroke letters of "ТАВ-8".

GLYPHS = {
    # Strokes in a box 0.6 wide and 1 high (y down); Cyrillic Т, А, В look like Latin T, A, B.
    "Т": (0.6, lambda s: [s.line(0, 0, 0.6, 0), s.line(0.3, 0, 0.3, 1)]),
    "А": (
        0.64,
        lambda s: [s.poly([(0, 1), (0.32, 0), (0.64, 1)]), s.line(0.12, 0.64, 0.52, 0.64)],
    ),
    "В": (
        0.58,
        lambda s: [
            s.poly([(0.3, 0), (0, 0), (0, 1), (0.3, 1)]),
            s.line(0, 0.47, 0.3, 0.47),
            s.arc(0.3, 0.235, 0.235),
            s.arc(0.3, 0.735, 0.265),
        ],
    ),
    "-": (0.36, lambda s: [s.line(0.03, 0.6, 0.33, 0.6)]),
    "8": (
        0.56,
        lambda s: [s.circle(0.28, 0.24, 0.215), s.circle(0.28, 0.725, 0.265)],
    ),
}


class _Strokes:
    def __init__(self, x, y, size, w):
        self.x, self.y, self.k, self.w = x, y, size, w

    def _p(self, gx, gy):
        return self.x + gx * self.k, self.y + gy * self.k

    def line(self, x0, y0, x1, y1):
        return line(*self._p(x0, y0), *self._p(x1, y1), self.w)

    def poly(self, pts):
        return polyline([self._p(*p) for p in pts], self.w)

    def arc(self, cx, cy, r):
        return ring(*self._p(cx, cy), r * self.k, self.w, half="right")

    def circle(self, cx, cy, r):
        return ring(*self._p(cx, cy), r * self.k, self.w)


def text_width(text, size, gap=0.22):
    return sum(GLYPHS[ch][0] * size for ch in text) + gap * size * (len(text) - 1)


def draw_text(canvas, text, x, y, size, weight, colour, gap=0.22):
    """Letters of height size with their top-left corner at (x, y)."""
    for ch in text:
        width, strokes = GLYPHS[ch]
        for shape in strokes(_Strokes(x, y, size, weight)):
            canvas.fill(shape, colour)
        x += (width + gap) * size


def draw_thermometer(c, x, y, h, glass, mercury, ticks=True):
    """A thermometer of height h with its top at (x, y): stem, bulb and column."""
    stem_w = 0.26 * h
    bulb_r = 0.2 * h
    cx = x
    by = y + h - bulb_r
    c.fill(rect(cx - stem_w / 2, y, cx + stem_w / 2, by, stem_w / 2), glass)
    c.fill(ellipse(cx, by, bulb_r), glass)
    inner = stem_w * 0.42
    c.fill(rect(cx - inner / 2, y + 0.3 * h, cx + inner / 2, by, inner / 2), mercury)
    c.fill(ellipse(cx, by, bulb_r * 0.62), mercury)
    if ticks:
        for i in range(4):
            ty = y + 0.16 * h + i * 0.13 * h
            c.fill(line(cx + stem_w * 0.75, ty, cx + stem_w * 1.35, ty, 0.035 * h), glass)


def draw_emblem(c, x, y, size):
    """The application emblem: white thermometer on a teal rounded square."""
    c.fill(
        rect(x, y, x + size, y + size, size * 0.2),
        lambda px, py: _mix(rgb("2f7f94"), TEAL, (py - y) / size),
    )
    draw_thermometer(c, x + size * 0.42, y + size * 0.12, size * 0.76, WHITE, RED)


def _mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))


# ---------------------------------------------------------------------------------------------
# Pictograms, drawn on a 32-unit grid unless stated.


def chart(c, colour=BLUE):
    c.fill(polyline([(4, 3), (4, 27), (29, 27)], 2.2), GREY)
    c.fill(polyline([(7, 21), (12, 13), (17, 18), (22, 8), (27, 12)], 2.6), colour)


def table(c):
    c.fill(rect(3, 5, 25, 27, 1.5), WHITE)
    c.fill(union(*[line(3, y, 25, y, 1.6) for y in (5, 12.3, 19.6, 27)]), TEAL)
    c.fill(union(*[line(x, 5, x, 27, 1.6) for x in (3, 14, 25)]), TEAL)
    c.fill(rect(3, 5, 25, 12.3), TEAL)


def arrow_down(c, cx, top, bottom, w, colour):
    c.fill(line(cx, top, cx, bottom - w * 1.2, w), colour)
    c.fill(polygon([(cx - w * 1.6, bottom - w * 1.9), (cx + w * 1.6, bottom - w * 1.9),
                    (cx, bottom)]), colour)


def arrow_up(c, cx, top, bottom, w, colour):
    c.fill(line(cx, top + w * 1.2, cx, bottom, w), colour)
    c.fill(polygon([(cx - w * 1.6, top + w * 1.9), (cx + w * 1.6, top + w * 1.9),
                    (cx, top)]), colour)


def magnifier(c, cx, cy, r, w, colour=TEAL):
    c.fill(ellipse(cx, cy, r), rgb("d9f0f7", 200))
    c.fill(ring(cx, cy, r, w), colour)
    k = r / math.sqrt(2)
    c.fill(line(cx + k + w * 0.3, cy + k + w * 0.3, cx + r * 2.1, cy + r * 2.1, w * 1.5), colour)


def badge(c, cx, cy, r, colour, sign):
    c.fill(ellipse(cx, cy, r), colour)
    c.fill(line(cx - r * 0.55, cy, cx + r * 0.55, cy, r * 0.38), WHITE)
    if sign == "+":
        c.fill(line(cx, cy - r * 0.55, cx, cy + r * 0.55, r * 0.38), WHITE)


def instrument(c):
    c.fill(rect(2, 6, 26, 25, 3), TEAL)
    c.fill(rect(5, 9, 23, 16, 1), LIGHT)
    c.fill(union(*[ellipse(x, 20.5, 1.6) for x in (7, 12, 17, 22)]), WHITE)


def folder(c, open_=False):
    c.fill(polygon([(2, 7), (11, 7), (14, 10), (29, 10), (29, 27), (2, 27)]), DARKYELLOW)
    if open_:
        c.fill(polygon([(6, 14), (31, 14), (27, 27), (2, 27)]), YELLOW)
    else:
        c.fill(rect(2, 12, 29, 27, 1), YELLOW)


def cylinder(c):
    c.fill(rect(3, 6, 23, 26), TEAL)
    c.fill(ellipse(13, 26, 10, 3.5), TEAL)
    c.fill(ellipse(13, 6, 10, 3.5), rgb("4fa3b8"))
    for y in (12.7, 19.4):
        c.fill(polyline([(3, y), (8, y + 2.6), (13, y + 3.2), (18, y + 2.6), (23, y)], 1.2),
               rgb("8fd0e0"))


def plug(c, left, right, apart):
    """A two-part plug: the prong part on the left, the socket on the right."""
    gap = 4 if apart else 0
    c.fill(line(1, 16, 8 - gap, 16, 3), left)
    c.fill(rect(8 - gap, 10, 15 - gap, 22, 2), left)
    c.fill(union(line(15 - gap, 12.5, 18 - gap, 12.5, 2), line(15 - gap, 19.5, 18 - gap, 19.5, 2)),
           left)
    c.fill(rect(18 + gap, 10, 24 + gap, 22, 2), right)
    c.fill(line(24 + gap, 16, 31, 16, 3), right)


def pic_line_graph(c):
    chart(c)


def pic_settings(c):
    cx = cy = 16
    teeth = []
    for i in range(8):
        a = i * math.pi / 4
        ca, sa = math.cos(a), math.sin(a)
        pts = []
        for (rr, tt) in ((9, -2.6), (14.5, -2.2), (14.5, 2.2), (9, 2.6)):
            pts.append((cx + rr * ca - tt * sa, cy + rr * sa + tt * ca))
        teeth.append(polygon(pts))
    c.fill(union(ellipse(cx, cy, 11), *teeth), GREY)
    c.erase(ellipse(cx, cy, 4.6))


def pic_find3(c):
    magnifier(c, 13, 13, 8.5, 3.2)


def pic_find4(c):
    folder(c)
    magnifier(c, 19, 18, 5.5, 2.2)


def pic_add_dev(c):
    instrument(c)
    badge(c, 24.5, 24.5, 7, GREEN, "+")


def pic_rm_dev(c):
    instrument(c)
    badge(c, 24.5, 24.5, 7, RED, "-")


def pic_close(c):
    c.fill(ellipse(16, 16, 14), RED)
    c.fill(union(line(10.5, 10.5, 21.5, 21.5, 3.6), line(21.5, 10.5, 10.5, 21.5, 3.6)), WHITE)


def pic_meas(c):
    chart(c)
    c.fill(line(17, 2, 17, 29, 1.6), RED)
    c.fill(line(6, 18, 29, 18, 1.6), RED)
    c.fill(ring(17, 18, 3.2, 1.8), RED)


def pic_zoom(c):
    magnifier(c, 13, 13, 9, 3)
    c.fill(union(line(8.5, 13, 17.5, 13, 2.6), line(13, 8.5, 13, 17.5, 2.6)), GREEN)


def pic_scroll(c):
    # designed on the 32 grid, drawn at 30 pixels
    c.fill(union(line(16, 6, 16, 26, 2.6), line(6, 16, 26, 16, 2.6)), TEAL)
    for (tip, a, b) in (
        ((16, 1.5), (11, 7.5), (21, 7.5)),
        ((16, 30.5), (11, 24.5), (21, 24.5)),
        ((1.5, 16), (7.5, 11), (7.5, 21)),
        ((30.5, 16), (24.5, 11), (24.5, 21)),
    ):
        c.fill(polygon([tip, a, b]), TEAL)


def pic_diapazon(c):
    c.fill(union(*[line(x, 7, x + 3.5, 7, 2) for x in range(1, 31, 6)]), RED)
    c.fill(union(*[line(x, 25, x + 3.5, 25, 2) for x in range(1, 31, 6)]), RED)
    pts = [(x, 16 - 6.5 * math.sin((x - 2) / 28 * 2 * math.pi)) for x in range(2, 31)]
    c.fill(polyline(pts, 2.4), BLUE)


def pic_rec2(c):
    c.fill(ellipse(16, 16, 13.5), DARKRED)
    c.fill(ellipse(16, 16, 10.5), RED)
    c.fill(ellipse(13, 12.5, 3.2), rgb("ffffff", 110))


def pic_line_graph_clean(c):
    chart(c)
    c.fill(ellipse(24, 24, 7.5), WHITE)
    c.fill(union(line(20.5, 20.5, 27.5, 27.5, 2.6), line(27.5, 20.5, 20.5, 27.5, 2.6)), RED)


def pic_line_graph_save(c):
    chart(c)
    c.fill(rect(17, 15, 31, 31, 2), WHITE)
    arrow_down(c, 24, 16, 30.5, 2.8, GREEN)


def pic_line_table_save(c):
    table(c)
    c.fill(rect(18, 14, 31.5, 31.5, 2), WHITE)
    arrow_down(c, 25, 15, 31, 2.8, GREEN)


def pic_line_table_load(c):
    table(c)
    c.fill(rect(18, 14, 31.5, 31.5, 2), WHITE)
    arrow_up(c, 25, 15, 31, 2.8, BLUE)


def pic_about(c):
    c.fill(ellipse(16, 16, 14), BLUE)
    c.fill(ellipse(16, 9, 2.3), WHITE)
    c.fill(rect(13.8, 13, 18.2, 24.5, 1), WHITE)


def pic_save2(c):
    # designed on the 32 grid, drawn at 128 pixels
    c.fill(polygon([(3, 3), (24, 3), (29, 8), (29, 29), (3, 29)]), rgb("2d5f8a"))
    c.fill(rect(8, 3, 22, 12, 0.5), rgb("dfe7ee"))
    c.fill(rect(17, 4.5, 20, 10.5, 0.4), rgb("2d5f8a"))
    c.fill(rect(6.5, 16, 25.5, 29, 1), WHITE)
    c.fill(union(*[line(9, y, 23, y, 0.8) for y in (19.5, 22.5, 25.5)]), LIGHTGREY)


def pic_open(c):
    folder(c, open_=True)


def pic_apply(c):
    c.fill(rect(3, 3, 29, 29, 4), WHITE)
    frame = union(line(4, 4, 28, 4, 2.2), line(28, 4, 28, 28, 2.2), line(28, 28, 4, 28, 2.2),
                  line(4, 28, 4, 4, 2.2))
    c.fill(frame, TEAL)
    c.fill(polyline([(9, 16.5), (14, 21.5), (24, 10)], 3.6), GREEN)


def pic_connect(c):
    plug(c, GREEN, GREEN, apart=False)


def pic_disconnect(c):
    plug(c, GREY, GREY, apart=True)
    c.fill(union(line(14, 4, 18, 8, 1.8), line(18, 4, 14, 8, 1.8)), RED)
    c.fill(union(line(14, 24, 18, 28, 1.8), line(18, 24, 14, 28, 1.8)), RED)


def pic_play_dev(c):
    c.fill(ellipse(16, 16, 14), GREEN)
    c.fill(polygon([(12, 8.5), (12, 23.5), (24, 16)]), WHITE)


def pic_play_pause(c):
    c.fill(polygon([(2, 6), (2, 26), (16, 16)]), GREEN)
    c.fill(union(rect(19, 6, 23, 26, 1), rect(26, 6, 30, 26, 1)), TEAL)


def pic_download(c):
    c.fill(polyline([(3, 20), (3, 28), (29, 28), (29, 20)], 2.6), GREY)
    arrow_down(c, 16, 2, 24, 3.6, BLUE)


def pic_upload(c):
    c.fill(polyline([(3, 20), (3, 28), (29, 28), (29, 20)], 2.6), GREY)
    arrow_up(c, 16, 2, 24, 3.6, BLUE)


def pic_db(c, kind):
    cylinder(c)
    if kind == "add":
        badge(c, 24.5, 24.5, 7, GREEN, "+")
    elif kind == "rm":
        badge(c, 24.5, 24.5, 7, RED, "-")
    else:
        c.fill(rect(18, 18, 31, 31, 1.2), rgb("2d5f8a"))
        c.fill(rect(20.5, 18, 28.5, 22.5, 0.3), rgb("dfe7ee"))
        c.fill(rect(20, 25, 29, 31, 0.5), WHITE)


def pic_single_ch(c):
    # 34 x 32: one channel measured
    c.fill(ellipse(17, 16, 12.5), TEAL)
    c.fill(ellipse(17, 16, 7.5), LIGHT)
    c.fill(ellipse(17, 16, 3.5), TEAL)


def pic_single_show_ch(c):
    # 78 x 50: one channel measured among the others, which are shown
    for i, x in enumerate((12, 30, 48, 66)):
        if i == 0:
            c.fill(ellipse(x, 25, 8.5), TEAL)
            c.fill(ellipse(x, 25, 3.5), LIGHT)
        else:
            c.fill(ring(x, 25, 7, 2.4), GREY)


def pic_cyclic_ch(c):
    # 78 x 50: every channel in turn
    for x in (12, 30, 48, 66):
        c.fill(ellipse(x, 29, 6.5), TEAL)
    pts = [(12 + 54 * t, 15 - 9 * math.sin(math.pi * t)) for t in [i / 40 for i in range(41)]]
    c.fill(polyline(pts[:-3], 2.4), BLUE)
    c.fill(polygon([(66, 17.5), (60, 9.5), (69.5, 9)]), BLUE)


def pic_switch(c, on):
    # 280 x 129: a slide switch, knob right and green when on
    track = GREEN if on else rgb("9aa2a6")
    c.fill(rect(6, 6, 274, 123, 58.5), track)
    c.fill(rect(6, 6, 274, 123, 58.5), lambda x, y: (255, 255, 255, 40 if y < 50 else 0))
    kx = 214 if on else 66
    c.fill(ellipse(kx, 68, 52), rgb("000000", 45))
    c.fill(ellipse(kx, 64.5, 52), WHITE)
    c.fill(ring(kx, 64.5, 52, 2), LIGHTGREY)
    if on:
        c.fill(line(92, 36, 92, 93, 12), WHITE)
    else:
        c.fill(ring(190, 64.5, 24, 11), WHITE)


# ---------------------------------------------------------------------------------------------


def splash(c):
    # 320 x 240 pixels
    c.fill(rect(0, 0, 320, 240), lambda x, y: _mix(WHITE, rgb("cfe8f0"), y / 240))
    c.fill(union(line(1, 1, 319, 1, 2), line(319, 1, 319, 239, 2), line(319, 239, 1, 239, 2),
                 line(1, 239, 1, 1, 2)), TEAL)
    draw_emblem(c, 24, 40, 96)
    draw_text(c, "ТАВ-8", 138, 66, 44, 7.5, TEAL)
    pts = [(24 + i * 9, 186 - 16 * math.sin(i * 0.55) - 6 * math.sin(i * 1.7)) for i in range(33)]
    c.fill(polyline([(24, 212), (296, 212)], 1.5), GREY)
    c.fill(polyline(pts, 3), BLUE)


def logo(c):
    # 279 x 46 pixels
    draw_emblem(c, 2, 2, 42)
    draw_text(c, "ТАВ-8", 58, 8, 30, 5, TEAL)
    start = 58 + text_width("ТАВ-8", 30) + 14
    pts = [(start + i * 4, 23 - 9 * math.sin(i * 0.45)) for i in range(int((275 - start) / 4) + 1)]
    c.fill(polyline(pts, 2.4), BLUE)


def icon_svg():
    """The emblem of draw_emblem() at 256 units, as vector drawing."""
    size, x, y, h = 256.0, 256 * 0.42, 256 * 0.12, 256 * 0.76
    stem_w, bulb_r = 0.26 * h, 0.2 * h
    by = y + h - bulb_r
    inner = stem_w * 0.42
    ticks = "".join(
        '    <line x1="%.2f" y1="%.2f" x2="%.2f" y2="%.2f"/>\n'
        % (x + stem_w * 0.75, y + 0.16 * h + i * 0.13 * h, x + stem_w * 1.35,
           y + 0.16 * h + i * 0.13 * h)
        for i in range(4)
    )
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">\n'
        "  <defs>\n"
        '    <linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">\n'
        '      <stop offset="0" stop-color="#2f7f94"/>\n'
        '      <stop offset="1" stop-color="#215767"/>\n'
        "    </linearGradient>\n"
        "  </defs>\n"
        '  <rect x="0" y="0" width="%.0f" height="%.0f" rx="%.2f" fill="url(#bg)"/>\n'
        % (size, size, size * 0.2)
        + '  <rect x="%.2f" y="%.2f" width="%.2f" height="%.2f" rx="%.2f" fill="#ffffff"/>\n'
        % (x - stem_w / 2, y, stem_w, by - y, stem_w / 2)
        + '  <circle cx="%.2f" cy="%.2f" r="%.2f" fill="#ffffff"/>\n' % (x, by, bulb_r)
        + '  <rect x="%.2f" y="%.2f" width="%.2f" height="%.2f" rx="%.2f" fill="#d0302f"/>\n'
        % (x - inner / 2, y + 0.3 * h, inner, by - y - 0.3 * h, inner / 2)
        + '  <circle cx="%.2f" cy="%.2f" r="%.2f" fill="#d0302f"/>\n' % (x, by, bulb_r * 0.62)
        + '  <g stroke="#ffffff" stroke-width="%.2f" stroke-linecap="round">\n' % (0.035 * h)
        + ticks
        + "  </g>\n"
        "</svg>\n"
    )


# ---------------------------------------------------------------------------------------------


def alarm_wav(path):
    """Two-tone alarm: four beeps alternating 1320 and 990 Hz, 56875 samples at 44100 Hz."""
    rate, count = 44100, 56875  # 113750 bytes of 16-bit samples
    beep, pause = int(0.26 * rate), int(0.065 * rate)
    fade = int(0.008 * rate)
    samples = bytearray()
    for n in range(count):
        k, pos = divmod(n, beep + pause)
        value = 0.0
        if pos < beep and k < 4:
            freq = 1320.0 if k % 2 == 0 else 990.0
            env = min(1.0, pos / fade, (beep - pos) / fade)
            t = n / rate
            value = env * (0.8 * math.sin(2 * math.pi * freq * t)
                           + 0.2 * math.sin(2 * math.pi * 2 * freq * t))
        samples += struct.pack("<h", int(round(value * 0.55 * 32767)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(samples))


# ---------------------------------------------------------------------------------------------


def square(size, draw, design=32):
    c = Canvas(size, size, size / design)
    draw(c)
    return c


PICTURES = [
    # file, width, height, design units across, drawing
    ("line_graph.png", 24, 24, 32, pic_line_graph),
    ("settings_32.png", 24, 24, 32, pic_settings),
    ("find3.png", 32, 32, 32, pic_find3),
    ("find4.png", 32, 32, 32, pic_find4),
    ("add_dev.png", 32, 32, 32, pic_add_dev),
    ("close.png", 32, 32, 32, pic_close),
    ("meas.png", 32, 32, 32, pic_meas),
    ("zoom.png", 32, 32, 32, pic_zoom),
    ("scroll.png", 30, 30, 32, pic_scroll),
    ("diapazon.png", 32, 32, 32, pic_diapazon),
    ("rec2.png", 32, 32, 32, pic_rec2),
    ("line_graph_clean.png", 32, 32, 32, pic_line_graph_clean),
    ("line_graph_save.png", 32, 32, 32, pic_line_graph_save),
    ("line_table_save.png", 32, 32, 32, pic_line_table_save),
    ("line_table_load.png", 32, 32, 32, pic_line_table_load),
    ("about-32.png", 32, 32, 32, pic_about),
    ("save2.png", 128, 128, 32, pic_save2),
    ("open.png", 32, 32, 32, pic_open),
    ("apply_b.png", 32, 32, 32, pic_apply),
    ("connect.png", 32, 32, 32, pic_connect),
    ("disconnect.png", 32, 32, 32, pic_disconnect),
    ("play_dev.png", 32, 32, 32, pic_play_dev),
    ("play_pause.png", 32, 32, 32, pic_play_pause),
    ("rm_dev.png", 32, 32, 32, pic_rm_dev),
    ("download.png", 32, 32, 32, pic_download),
    ("upload.png", 32, 32, 32, pic_upload),
    ("single_ch.png", 34, 32, 34, pic_single_ch),
    ("singleShow_ch.png", 78, 50, 78, pic_single_show_ch),
    ("cyclic_ch.png", 78, 50, 78, pic_cyclic_ch),
    ("on.png", 280, 129, 280, lambda c: pic_switch(c, True)),
    ("off.png", 280, 129, 280, lambda c: pic_switch(c, False)),
    ("db_add.png", 32, 32, 32, lambda c: pic_db(c, "add")),
    ("db_rm.png", 32, 32, 32, lambda c: pic_db(c, "rm")),
    ("db_save.png", 32, 32, 32, lambda c: pic_db(c, "save")),
    ("splash3.png", 320, 240, 320, splash),
    ("logo_new_cut.png", 279, 46, 279, logo),
]


def main():
    os.makedirs(IMAGES, exist_ok=True)
    os.makedirs(TPREPER, exist_ok=True)
    for name, w, h, design, draw in PICTURES:
        c = Canvas(w, h, w / design)
        draw(c)
        write_png(c, os.path.join(IMAGES, name))
        if name in ("close.png", "apply_b.png"):
            write_png(c, os.path.join(TPREPER, name))
    icon = Canvas(256, 256, 1.0)
    draw_emblem(icon, 0, 0, 256)
    write_ico(icon, os.path.join(IMAGES, "icon.ico"))
    with open(os.path.join(IMAGES, "icon.svg"), "w", encoding="ascii", newline="\n") as f:
        f.write(icon_svg())
    alarm_wav(os.path.join(HERE, "alert.wav"))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the About box's picture, bitmap 107, as a BMP file for windres.

    about_picture.py OUTPUT.bmp

472 x 319 pixels, 8 bits per pixel, 58 palette colours: a dawn sky with a
kestrel hovering over the hills, the product's name in a small pixel font, and
a sunken frame around the panel where the credits scroll. The box draws the
picture with its corner at client (1, 1), so the panel's client rectangle
(230, 182)-(450, 282) is (229, 181)-(449, 281) here; the credits cover it.
"""
import math
import os
import sys

from artwork import bmp_bytes

WIDTH, HEIGHT = 472, 319
PANEL = (229, 181, 449, 281)  # left, top, right, bottom (exclusive), picture coordinates


# --- The palette: 58 colours in named groups ------------------------------------

def blend(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def ramp(stops, count):
    """count colours evenly along a line through the stop colours."""
    colours = []
    for n in range(count):
        t = n / (count - 1) * (len(stops) - 1)
        i = min(int(t), len(stops) - 2)
        colours.append(blend(stops[i], stops[i + 1], t - i))
    return colours


SKY_SHADES = 36
SKY = ramp([(18, 26, 74), (52, 74, 150), (122, 132, 196), (232, 164, 150), (255, 214, 140)],
           SKY_SHADES)
SUN = [(255, 236, 180), (255, 250, 226)]
HILLS = [(92, 64, 112), (62, 42, 84), (36, 24, 52)]  # far, middle, near
BIRD = {
    'rufous': (178, 92, 44),
    'rufous light': (214, 140, 80),
    'brown': (104, 56, 30),
    'dark': (40, 24, 18),
    'grey blue': (120, 132, 150),
    'grey blue light': (160, 172, 186),
    'cream': (236, 214, 170),
}
FRAME = {
    'black': (0, 0, 0),
    'shadow': (128, 128, 128),
    'panel': (192, 192, 192),  # the scroller's background
    'light': (223, 223, 223),
    'white': (255, 255, 255),
}
TEXT = {
    'title': (255, 240, 200),
    'title shadow': (24, 16, 40),
    'subtitle': (220, 224, 250),
    'version': (255, 196, 96),
    'note': (190, 176, 210),
}
PALETTE = SKY + SUN + HILLS + list(BIRD.values()) + list(FRAME.values()) + list(TEXT.values())
assert len(PALETTE) == 58, len(PALETTE)


SKY_BASE = 0
SUN_BASE = SKY_BASE + len(SKY)
HILL_BASE = SUN_BASE + len(SUN)
BIRD_INDEX = {name: HILL_BASE + len(HILLS) + n for n, name in enumerate(BIRD)}
FRAME_INDEX = {name: HILL_BASE + len(HILLS) + len(BIRD) + n for n, name in enumerate(FRAME)}
TEXT_INDEX = {name: FRAME_INDEX['white'] + 1 + n for n, name in enumerate(TEXT)}


# --- Drawing on a canvas of palette indices -------------------------------------

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def dithered(level, x, y, count):
    """A shade index for a fractional level 0..count-1, ordered-dithered."""
    low = int(level)
    if low >= count - 1:
        return count - 1
    return low + (1 if (level - low) * 16 > BAYER4[y % 4][x % 4] + 0.5 else 0)


def draw_sky(canvas):
    horizon = 250
    for y in range(HEIGHT):
        t = min(y / horizon, 1.0) ** 1.15
        for x in range(WIDTH):
            # The sky brightens a little towards the rising sun on the left.
            glow = max(0.0, 1.0 - math.hypot(x - 96, (y - 236) * 1.6) / 260.0) * 4.0
            level = min(t * (SKY_SHADES - 1) + glow, SKY_SHADES - 1)
            canvas[y][x] = SKY_BASE + dithered(level, x, y, SKY_SHADES)


def draw_sun(canvas):
    cx, cy = 96, 236
    for y in range(cy - 34, cy + 34):
        for x in range(cx - 34, cx + 34):
            d = math.hypot(x - cx, y - cy)
            if d < 22:
                canvas[y][x] = SUN_BASE + 1
            elif d < 25:
                canvas[y][x] = SUN_BASE


def hill_line(x, base, waves):
    return base + sum(a * math.sin(x / w + p) for a, w, p in waves)


def draw_hills(canvas):
    layers = [
        (HILL_BASE + 0, 236, [(9, 37.0, 0.5), (5, 13.0, 2.0)]),
        (HILL_BASE + 1, 258, [(11, 53.0, 1.7), (4, 17.0, 0.3)]),
        (HILL_BASE + 2, 284, [(8, 71.0, 4.0), (3, 11.0, 1.1)]),
    ]
    for colour, base, waves in layers:
        for x in range(WIDTH):
            top = int(hill_line(x, base, waves))
            for y in range(max(top, 0), HEIGHT):
                canvas[y][x] = colour


def inside(polygon, x, y):
    """Even-odd rule at the pixel's centre."""
    px, py = x + 0.5, y + 0.5
    result = False
    j = len(polygon) - 1
    for i in range(len(polygon)):
        xi, yi = polygon[i]
        xj, yj = polygon[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def fill_polygon(canvas, polygon, colour_at):
    xs = [p[0] for p in polygon]
    ys = [p[1] for p in polygon]
    for y in range(max(int(min(ys)), 0), min(int(max(ys)) + 1, HEIGHT)):
        for x in range(max(int(min(xs)), 0), min(int(max(xs)) + 1, WIDTH)):
            if inside(polygon, x, y):
                colour = colour_at(x, y)
                if colour is not None:
                    canvas[y][x] = colour


def fill_ellipse(canvas, cx, cy, rx, ry, colour_at):
    for y in range(int(cy - ry), int(cy + ry) + 1):
        for x in range(int(cx - rx), int(cx + rx) + 1):
            if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1.0:
                colour = colour_at(x, y)
                if colour is not None:
                    canvas[y][x] = colour


def speckle(x, y, period):
    """A fixed scatter over the pixels: 0 for about one pixel in period."""
    return ((x * 73856093) ^ (y * 19349663)) % period


def draw_kestrel(canvas, cx, cy, scale):
    """A male kestrel hovering into the wind, seen from below: rufous wings with
    dark tips, a fanned blue-grey tail with its black band, a grey head. The
    shape is drawn in offsets from the body's centre, times scale."""
    c = BIRD_INDEX

    def at(dx, dy):
        return cx + dx * scale, cy + dy * scale

    # Leading edge out to the bent wrist and the swept-back tip, then the
    # trailing edge home.
    wing = [(5, -12), (30, -27), (56, -35), (70, -36), (92, -30), (114, -17), (98, -12),
            (82, -6), (62, 0), (38, 6), (16, 10), (5, 10)]
    for side in (1, -1):

        def wing_colour(x, y, side=side):
            out = (x - cx) * side / scale
            if out > 90:
                return c['dark']
            if out > 74:
                return c['brown'] if speckle(x, y, 3) else c['dark']
            if out > 18 and speckle(x, y, 11) == 0:
                return c['brown']
            return c['rufous light'] if y > cy - 4 * scale else c['rufous']

        fill_polygon(canvas, [at(dx * side, dy) for dx, dy in wing], wing_colour)

    def tail_colour(x, y):
        down = (y - cy) / scale
        if down >= 60:
            return c['cream']
        if down >= 53:
            return c['dark']
        return c['grey blue light'] if abs(x + 0.5 - cx) < 2 * scale else c['grey blue']

    tail = [(-6, 16), (6, 16), (17, 58), (12, 63), (0, 65), (-12, 63), (-17, 58)]
    fill_polygon(canvas, [at(dx, dy) for dx, dy in tail], tail_colour)

    def body_colour(x, y):
        if y > cy - 10 * scale and speckle(x, y, 7) == 0:
            return c['brown']
        return c['cream'] if abs(x + 0.5 - cx) < 4 * scale else c['rufous light']

    fill_ellipse(canvas, cx, cy + 2 * scale, 10 * scale, 22 * scale, body_colour)
    head_y = cy - 23 * scale

    def head_colour(x, y):
        # The dark "moustache" stripe below each eye.
        below = (y + 0.5 - head_y) / scale
        if 0 < below < 6 and 3 <= abs(x + 0.5 - cx) / scale <= 4.5:
            return c['dark']
        return c['grey blue']

    fill_ellipse(canvas, cx, head_y, 8 * scale, 8 * scale, head_colour)
    eye_y = round(head_y - 1 * scale)
    for eye in (-4, 3):
        canvas[eye_y][round(cx + eye * scale)] = c['dark']
    canvas[round(head_y + 5 * scale)][cx] = c['dark']


# --- A 5 x 7 pixel font ----------------------------------------------------------

GLYPHS = {
    'A': ['.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
    'B': ['####.', '#...#', '#...#', '####.', '#...#', '#...#', '####.'],
    'E': ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
    'G': ['.###.', '#...#', '#....', '#.###', '#...#', '#...#', '.####'],
    'J': ['..###', '...#.', '...#.', '...#.', '...#.', '#..#.', '.##..'],
    'K': ['#...#', '#..#.', '#.#..', '##...', '#.#..', '#..#.', '#...#'],
    'P': ['####.', '#...#', '#...#', '####.', '#....', '#....', '#....'],
    'W': ['#...#', '#...#', '#...#', '#.#.#', '#.#.#', '#.#.#', '.#.#.'],
    'a': ['.....', '.....', '.###.', '....#', '.####', '#...#', '.####'],
    'b': ['#....', '#....', '####.', '#...#', '#...#', '#...#', '####.'],
    'd': ['....#', '....#', '.####', '#...#', '#...#', '#...#', '.####'],
    'e': ['.....', '.....', '.###.', '#...#', '#####', '#....', '.###.'],
    'f': ['..##.', '.#...', '####.', '.#...', '.#...', '.#...', '.#...'],
    'i': ['..#..', '.....', '.##..', '..#..', '..#..', '..#..', '.###.'],
    'l': ['.##..', '..#..', '..#..', '..#..', '..#..', '..#..', '.###.'],
    'm': ['.....', '.....', '##.#.', '#.#.#', '#.#.#', '#.#.#', '#.#.#'],
    'n': ['.....', '.....', '####.', '#...#', '#...#', '#...#', '#...#'],
    'o': ['.....', '.....', '.###.', '#...#', '#...#', '#...#', '.###.'],
    'r': ['.....', '.....', '#.##.', '##..#', '#....', '#....', '#....'],
    's': ['.....', '.....', '.####', '#....', '.###.', '....#', '####.'],
    't': ['.#...', '.#...', '####.', '.#...', '.#...', '.#..#', '..##.'],
    'u': ['.....', '.....', '#...#', '#...#', '#...#', '#..##', '.##.#'],
    'w': ['.....', '.....', '#...#', '#...#', '#.#.#', '#.#.#', '.#.#.'],
    '2': ['.###.', '#...#', '....#', '..##.', '.#...', '#....', '#####'],
    '3': ['####.', '....#', '....#', '.###.', '....#', '....#', '####.'],
    '4': ['...#.', '..##.', '.#.#.', '#..#.', '#####', '...#.', '...#.'],
    '0': ['.###.', '#...#', '#..##', '#.#.#', '##..#', '#...#', '.###.'],
    '.': ['.....', '.....', '.....', '.....', '.....', '.##..', '.##..'],
    '-': ['.....', '.....', '.....', '.###.', '.....', '.....', '.....'],
    ' ': ['.....'] * 7,
}
assert all(len(g) == 7 and all(len(r) == 5 for r in g) for g in GLYPHS.values())


def text_width(text, scale):
    return (len(text) * 6 - 1) * scale


def draw_text(canvas, text, left, top, scale, colour, shadow=None):
    """The text with each font pixel a scale x scale square; the shadow, if
    any, one scaled pixel down and right."""
    for offset, ink in (((scale, scale), shadow), ((0, 0), colour)):
        if ink is None:
            continue
        for n, char in enumerate(text):
            for row, bits in enumerate(GLYPHS[char]):
                for col, bit in enumerate(bits):
                    if bit != '#':
                        continue
                    x0 = left + offset[0] + (n * 6 + col) * scale
                    y0 = top + offset[1] + row * scale
                    for y in range(y0, y0 + scale):
                        for x in range(x0, x0 + scale):
                            canvas[y][x] = ink


# --- The panel frame -------------------------------------------------------------

def draw_panel_frame(canvas):
    """A sunken two-pixel frame just outside the panel, and the panel's grey
    under it, as the credits will show it."""
    f = FRAME_INDEX
    left, top, right, bottom = PANEL
    for y in range(top, bottom):
        for x in range(left, right):
            canvas[y][x] = f['panel']
    rings = [(1, f['black'], f['light']), (2, f['shadow'], f['white'])]
    for distance, dark, lit in rings:
        l, t, r, b = left - distance, top - distance, right - 1 + distance, bottom - 1 + distance
        for x in range(l, r + 1):
            canvas[t][x] = dark
            canvas[b][x] = lit
        for y in range(t, b + 1):
            canvas[y][l] = dark
            canvas[y][r] = lit
        canvas[b][l] = lit


def about_picture():
    canvas = [[0] * WIDTH for _ in range(HEIGHT)]
    draw_sky(canvas)
    draw_sun(canvas)
    draw_hills(canvas)
    draw_kestrel(canvas, 352, 92, 1.0)
    t = TEXT_INDEX
    draw_text(canvas, 'Kestrel', 20, 20, 4, t['title'], t['title shadow'])
    draw_text(canvas, '4.0', 20 + text_width('Kestrel ', 4), 20, 4, t['version'],
              t['title shadow'])
    draw_text(canvas, 'JPEG file format', 22, 66, 2, t['subtitle'], t['title shadow'])
    draw_text(canvas, 'module for Windows', 22, 86, 2, t['subtitle'], t['title shadow'])
    draw_panel_frame(canvas)
    assert all(len(row) == WIDTH and max(row) < len(PALETTE) for row in canvas)
    return canvas


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(os.path.dirname(os.path.abspath(argv[1])), exist_ok=True)
    with open(argv[1], 'wb') as out:
        out.write(bmp_bytes(about_picture(), 8, PALETTE))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

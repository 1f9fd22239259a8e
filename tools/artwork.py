#!/usr/bin/env python3
"""Writes the module's bitmaps and cursors into a folder, for windres.

    artwork.py OUTPUT_DIR

One function per piece of artwork draws it as rows of palette indices (bitmaps)
or of mask letters (cursors); ARTWORK names the file each one becomes. The
resource script resources/Artwork.rc picks the files up by these names.
"""
import os
import struct
import sys

# The 16 colours of the Windows default palette, in its order.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK = 0
LIGHT_GRAY = 7  # the background of every dialog picture: RGB 192, 192, 192
WHITE = 15


def canvas(width, height, colour):
    return [[colour] * width for _ in range(height)]


# --- Bitmap and cursor files ---------------------------------------------------

def bmp_bytes(rows, bits_per_pixel, palette):
    """A BMP file of palette indices (top row first), 4 or 8 bits per pixel."""
    width, height = len(rows[0]), len(rows)
    per_byte = 8 // bits_per_pixel
    row_bytes = ((width * bits_per_pixel + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):  # BMP rows run bottom-up
        packed = bytearray(row_bytes)
        for x, index in enumerate(row):
            assert 0 <= index < len(palette)
            shift = (per_byte - 1 - x % per_byte) * bits_per_pixel
            packed[x // per_byte] |= index << shift
        pixels += packed
    colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + 40 + len(colours)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits_per_pixel, 0, len(pixels),
                       2835, 2835, len(palette), 0)
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    return header + info + colours + bytes(pixels)


def cur_bytes(rows, hot_spot):
    """A monochrome CUR file from rows of '.' (transparent), '#' (black) and
    'o' (white), top row first; 32 x 32."""
    width, height = len(rows[0]), len(rows)
    assert (width, height) == (32, 32) and all(len(r) == width for r in rows)

    def mask(bit_of):
        packed = bytearray()
        for row in reversed(rows):
            bits = 0
            for ch in row:
                bits = bits << 1 | bit_of(ch)
            packed += bits.to_bytes(width // 8, 'big')
        return bytes(packed)

    # Screen = (screen AND and-mask) XOR xor-mask.
    xor_mask = mask(lambda ch: 1 if ch == 'o' else 0)
    and_mask = mask(lambda ch: 1 if ch == '.' else 0)
    info = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 1, 0,
                       len(xor_mask) + len(and_mask), 0, 0, 2, 0)
    colours = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    image = info + colours + xor_mask + and_mask
    directory = struct.pack('<HHH', 0, 2, 1)
    # In a cursor's directory entry the planes and bit count hold the hot spot.
    entry = struct.pack('<BBBBHHII', width, height, 2, 0, hot_spot[0], hot_spot[1], len(image),
                        6 + 16)
    return directory + entry + image


# --- A tiny pixel font for the ruler's labels ----------------------------------

DIGITS = {
    '0': ['.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
    '1': ['.#.', '##.', '.#.', '.#.', '.#.', '.#.', '###'],
    '2': ['.###.', '#...#', '....#', '...#.', '..#..', '.#...', '#####'],
    '3': ['.###.', '#...#', '....#', '..##.', '....#', '#...#', '.###.'],
    '4': ['...#.', '..##.', '.#.#.', '#..#.', '#####', '...#.', '...#.'],
    '5': ['#####', '#....', '####.', '....#', '....#', '#...#', '.###.'],
    '6': ['..##.', '.#...', '#....', '####.', '#...#', '#...#', '.###.'],
    '7': ['#####', '....#', '...#.', '..#..', '.#...', '.#...', '.#...'],
    '8': ['.###.', '#...#', '#...#', '.###.', '#...#', '#...#', '.###.'],
    '9': ['.###.', '#...#', '#...#', '.####', '....#', '...#.', '.##..'],
}
DIGIT_HEIGHT = 7


def text_width(text):
    return sum(len(DIGITS[ch][0]) for ch in text) + len(text) - 1


def draw_text(rows, text, left, top, colour):
    x = left
    for ch in text:
        glyph = DIGITS[ch]
        for dy, line in enumerate(glyph):
            for dx, mark in enumerate(line):
                if mark == '#':
                    rows[top + dy][x + dx] = colour
        x += len(glyph[0]) + 1


# --- The artwork ----------------------------------------------------------------

RULER_LINE_ROW = 11
FIRST_TICK = 18  # the tick of value v lies at column FIRST_TICK + 3 v
LABEL_TOP = RULER_LINE_ROW - DIGIT_HEIGHT // 2


def scale_ruler():
    """Bitmap 102, 351 x 25: the slider's ruler from 0 to 100. The pointer is
    drawn under the line (rows 12 to 16), so everything there stays background."""
    rows = canvas(351, 25, LIGHT_GRAY)
    draw_text(rows, '0', 6, LABEL_TOP, BLACK)
    assert text_width('100') == 15
    draw_text(rows, '100', 327, LABEL_TOP, BLACK)
    for column in range(FIRST_TICK, FIRST_TICK + 301):
        rows[RULER_LINE_ROW][column] = BLACK
    for value in range(101):
        length = 8 if value % 10 == 0 else 5 if value % 2 == 0 else 3
        for row in range(RULER_LINE_ROW - length, RULER_LINE_ROW):
            rows[row][FIRST_TICK + 3 * value] = BLACK
    return bmp_bytes(rows, 4, VGA16)


def pointer_eraser():
    """Bitmap 103, 9 x 5: background only, drawn over the pointer's old place."""
    return bmp_bytes(canvas(9, 5, LIGHT_GRAY), 4, VGA16)


def pointer():
    """Bitmap 104, 9 x 5: a white triangle outlined in black pointing up, apex
    at column 4 of row 0, on a black base row."""
    rows = canvas(9, 5, LIGHT_GRAY)
    for row in range(4):
        for column in range(4 - row, 5 + row):
            edge = column in (4 - row, 4 + row)
            rows[row][column] = BLACK if edge else WHITE
    rows[4] = [BLACK] * 9
    return bmp_bytes(rows, 4, VGA16)


HAND_HOT_SPOT = (17, 17)


def hand_cursor(finger_tops, thumb, curled):
    """A 32 x 32 hand in the palm of which the hot spot lies: four fingers from
    finger_tops (rows) down into the palm, a thumb given as a line (x0, y0, x1,
    y1) drawn 5 pixels thick, and with curled fingers a crease where their tips
    fold over the palm. White inside a black outline."""
    palm = (8, 15, 25, 28)  # left, top, right (exclusive), bottom (exclusive)
    finger_lefts = [8, 12, 16, 20]

    def rounded_box(x, y, left, top, right, bottom, radius):
        if not (left <= x < right and top <= y < bottom):
            return False
        cx = min(max(x, left + radius), right - 1 - radius)
        cy = min(max(y, top + radius), bottom - 1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius + radius

    def near_thumb(x, y):
        x0, y0, x1, y1 = thumb
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy)))
        return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= 6.5

    def finger_at(x, y):
        for index, (left, top) in enumerate(zip(finger_lefts, finger_tops)):
            if rounded_box(x, y, left, top, left + 5, palm[1] + 4, 2):
                return index
        return None

    def inside(x, y):
        return (0 <= x < 32 and 0 <= y < 32 and
                (rounded_box(x, y, *palm, 3) or finger_at(x, y) is not None or near_thumb(x, y)))

    rows = []
    for y in range(32):
        line = ''
        for x in range(32):
            if not inside(x, y):
                line += '.'
                continue
            outline = not all(inside(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            # Neighbouring fingers share one black column above the palm.
            between = y < palm[1] + 1 and x in (12, 16, 20) and finger_at(x, y) is not None
            crease = curled and y == palm[1] + 1 and 9 <= x <= 23
            line += '#' if outline or between or crease else 'o'
        rows.append(line)
    assert rows[HAND_HOT_SPOT[1]][HAND_HOT_SPOT[0]] == 'o'
    return rows


def open_hand():
    """Cursor 301: an open hand, fingers stretched, thumb out to the left."""
    return cur_bytes(hand_cursor([7, 4, 5, 8], (3, 12, 9, 21), False), HAND_HOT_SPOT)


def closed_hand():
    """Cursor 332: a closed, grabbing hand, fingers curled over the palm and
    the thumb tucked against it."""
    return cur_bytes(hand_cursor([11, 10, 10, 11], (5, 17, 9, 21), True), HAND_HOT_SPOT)


ARTWORK = {
    'scale.bmp': scale_ruler,
    'pointer-off.bmp': pointer_eraser,
    'pointer-on.bmp': pointer,
    'open-hand.cur': open_hand,
    'closed-hand.cur': closed_hand,
}


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: artwork.py OUTPUT_DIR')
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, draw in ARTWORK.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(draw())


if __name__ == '__main__':
    main()

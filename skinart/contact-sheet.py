#!/usr/bin/env python3
"""Contact sheet of a skin: the main window and a dialog put together from the
skin's pictures the way the frame painter draws them (active and inactive),
then every picture of the folder side by side with its file name.

    python3 skinart/contact-sheet.py [skin-folder] [output.png]

Defaults: skinart/xpstyle and skinart/contact-sheet.png. The previews use the
standard library only; the labelled grid and the final assembly use
ImageMagick's montage and convert (installed by scripts/setup).
"""

import configparser
import os
import struct
import subprocess
import sys
import tempfile
import zlib

MAGENTA = (255, 0, 255)
SHEET = (96, 104, 118)  # backdrop of the sheet, also what shows through cut-away corners
FACE = (240, 240, 240)  # system button face under the transport buttons' magenta
LIST_BACKGROUND = (0xDE, 0xEB, 0xEF)  # the playlist's background, the colour value 0xEFEBDE
PROGRAM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "program")


class Picture:
    def __init__(self, width, height, fill=(0, 0, 0)):
        self.width, self.height = width, height
        self.rows = [[fill] * width for _ in range(height)]

    def get(self, x, y):
        return self.rows[y][x]

    def set(self, x, y, c):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = c

    def draw(self, src, dx, dy, sx=0, sy=0, w=None, h=None, key=None):
        """Copies a block of src to (dx, dy); pixels equal to key are left out."""
        w = src.width - sx if w is None else w
        h = src.height - sy if h is None else h
        for y in range(h):
            for x in range(w):
                if not (0 <= sx + x < src.width and 0 <= sy + y < src.height):
                    continue
                c = src.get(sx + x, sy + y)
                if key is not None and c == key:
                    continue
                self.set(dx + x, dy + y, c)

    def save_png(self, path):
        raw = bytearray()
        for row in self.rows:
            raw.append(0)
            for c in row:
                raw += bytes(c)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    if bits != 24:
        raise ValueError("%s: only 24-bit pictures are previewed" % path)
    stride = (width * 3 + 3) & ~3
    pic = Picture(width, abs(height))
    for y in range(abs(height)):
        src_row = abs(height) - 1 - y if height > 0 else y
        base = offset + src_row * stride
        for x in range(width):
            b, g, r = data[base + 3 * x: base + 3 * x + 3]
            pic.rows[y][x] = (r, g, b)
    return pic


def read_ico(path, size):
    """The size x size image of one of our 32-bit icon files, as (r, g, b, alpha 0..1) rows."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 4)[0]
    for i in range(count):
        width, _, _, _, _, bits, _, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        if (width or 256) != size or bits != 32:
            continue
        base = offset + 40
        rows = []
        for y in range(size):
            src = base + (size - 1 - y) * size * 4
            rows.append([(data[src + 4 * x + 2], data[src + 4 * x + 1], data[src + 4 * x], data[src + 4 * x + 3] / 255)
                         for x in range(size)])
        return rows
    raise ValueError("%s has no %d-pixel 32-bit image" % (path, size))


def draw_icon(target, rows, dx, dy):
    for y, row in enumerate(rows):
        for x, (r, g, b, a) in enumerate(row):
            if 0 <= dx + x < target.width and 0 <= dy + y < target.height and a > 0:
                under = target.get(dx + x, dy + y)
                target.set(dx + x, dy + y, tuple(int(round(under[i] + ((r, g, b)[i] - under[i]) * a)) for i in range(3)))


def trackbar_thumb(width, height, fraction):
    """The thumb rectangle a both-sided track bar without ticks reports for its
    client size, with the position at fraction of the range (measured: a
    20-pixel control has a 7 x 15 thumb 2 pixels down, its channel 6 pixels
    in from each end)."""
    length = min(height, 26) - 5
    thumb_w = (length // 2) | 1
    inset = thumb_w // 2 + 3
    left = inset + int((width - 2 * inset - thumb_w) * fraction)
    return left, 2, left + thumb_w, 2 + length


class Theme:
    def __init__(self, folder):
        self.folder = folder
        self.ini = configparser.ConfigParser(strict=False, interpolation=None)
        self.ini.optionxform = str.lower
        with open(os.path.join(folder, "theme.ini"), encoding="latin-1") as f:
            self.ini.read_string(f.read())
        self.sections = {s.lower(): s for s in self.ini.sections()}

    def value(self, section, key, default=""):
        s = self.sections.get(section.lower())
        return self.ini.get(s, key.lower(), fallback=default).strip() if s else default

    def int(self, section, key, default=0):
        try:
            return int(self.value(section, key, str(default)))
        except ValueError:
            return default

    def picture(self, name):
        name = name.replace("\\", "/").split("/")[-1]
        for entry in os.listdir(self.folder):
            if entry.lower() == name.lower():
                return read_bmp(os.path.join(self.folder, entry))
        return None

    def point(self, key):
        text = self.value("PLAYPOSITION", key)
        x, y = text.strip("()").split(",")
        return int(x or 0), int(y or 0)


def draw_horizontal(target, strip, x0, y0, n, a, b, half, top):
    """A top or bottom strip along n pixels, as the frame painter tiles it."""
    w, h2 = strip.width, strip.height // 2
    sy = half * h2
    k = max(0, (n - w) // (b - a) + 1) if b > a else 0
    target.draw(strip, x0, y0, 0, sy, a, h2)
    x = x0 + a
    for _ in range(k + 1):
        width = min(b - a, x0 + n - x)
        if width <= 0:
            break
        target.draw(strip, x, y0, a, sy, width, h2)
        x += b - a
    end_x = x0 + n + 1 - (w - b) if top else x0 + n - (w - b)
    target.draw(strip, end_x, y0, b, sy, w - 1 - b, h2)


def draw_vertical(target, strip, x0, y0, n, a, b, half):
    h, w2 = strip.height, strip.width // 2
    sx = half * w2
    k = max(0, (n - h) // (b - a) + 1) if b > a else 0
    target.draw(strip, x0, y0, sx, 0, w2, a)
    y = y0 + a
    for _ in range(k + 1):
        height = min(b - a, y0 + n - y)
        if height <= 0:
            break
        target.draw(strip, x0, y, sx, a, w2, height)
        y += b - a
    target.draw(strip, x0, y0 + n - (h - b), sx, b, w2, h - b)


def window(theme, background, active, caption_faces):
    """A skinned window around background, like the frame painter: strips,
    caption buttons (close, and minimize in the maximize slot), shape cut."""
    top, left, right, bottom = (theme.picture(theme.value("Personality", k)) for k in ("Top", "Left", "Right", "Bottom"))
    C, L, R, B = top.height // 2, left.width // 2, right.width // 2, bottom.height // 2
    W, H = background.width + L + R, background.height + C + B
    half = 0 if active else 1
    win = Picture(W, H, SHEET)
    win.draw(background, L, C)
    tt, tb = theme.int("Personality", "TopTopHeight"), theme.int("Personality", "TopBotHeight")
    t_end = max(top.width - tb, tt + 1)
    lt, lb = theme.int("Personality", "LeftTopHeight"), theme.int("Personality", "LeftBotHeight")
    rt, rb = theme.int("Personality", "RightTopHeight"), theme.int("Personality", "RightBotHeight")
    bt, bb = theme.int("Personality", "BottomTopHeight"), theme.int("Personality", "BottomBotHeight")
    draw_vertical(win, left, 0, 0, H, lt, max(left.height - lb, lt + 1), half)
    draw_vertical(win, right, W - R, 0, H, rt, max(right.height - rb, rt + 1), half)
    draw_horizontal(win, bottom, L, H - B, W - L - R, bt, max(bottom.width - bb, bt + 1), half, False)
    draw_horizontal(win, top, L, 0, W - L - R + 1, tt, t_end, half, True)
    draw_vertical(win, left, 0, 0, left.height, lt, max(left.height - lb, lt + 1), half)
    draw_vertical(win, right, W - R, 0, right.height, rt, max(right.height - rb, rt + 1), half)
    # The window's shape: magenta in the caption band is cut away.
    for y in range(C):
        for x in range(W):
            if win.get(x, y) == MAGENTA:
                win.set(x, y, SHEET)
    # The window's small icon at (L, 5): the program's icon.
    draw_icon(win, read_ico(os.path.join(PROGRAM, "clipdeck.ico"), 16), L, 5)
    cells = max(1, theme.int("Personality", "ButtonImgCount", 3))
    slots = {}
    for n in range(theme.int("Personality", "ButtonCount")):
        sec = "Button%d" % n
        action = theme.int(sec, "Action")
        slot = {0: "close", 2: "min"}.get(action, "max" if "max" not in slots else "restore")
        slots[slot] = (theme.picture(theme.value(sec, "ButtonImage")), theme.int(sec, "XCoord"), theme.int(sec, "YCoord"))
    for slot, face in caption_faces:
        place = "max" if slot == "min" else slot  # no maximize box: minimize sits in the maximize slot
        bmp = slots[slot][0]
        cell = bmp.width // cells
        win.draw(bmp, W - slots[place][1], slots[place][2], face * cell, 0, cell, bmp.height, key=MAGENTA)
    return win


def main_window(theme, active):
    back = theme.picture("dialog-p.bmp")
    client = Picture(back.width, back.height)
    client.draw(back, 0, 0)
    d1, d2 = theme.point("DISPLAY1"), theme.point("DISPLAY2")
    scope = theme.picture("scope.bmp")
    for y in range(d1[1], d2[1]):
        for x in range(d1[0], d2[0]):
            client.set(x, y, (0, 0, 0))
    client.draw(scope, d1[0], d2[1] - 24 - scope.height)
    s1, s2 = theme.point("SLIDER1"), theme.point("SLIDER2")
    # The seek bar draws the block of the thumb rectangle widened by 3 pixels
    # from the picture's top-left corner.
    thumb = theme.picture("thumb-p.bmp")
    left, top, right, bottom = trackbar_thumb(s2[0] - s1[0], s2[1] - s1[1], 3 / 8)
    client.draw(thumb, s1[0] + left, s1[1] + top, 0, 0, right + 3 - left, bottom - top)
    faces = {"PREVBUTTON": "prev_normal.bmp", "PLAYBUTTON": "play_normal_p.bmp", "STOPBUTTON": "stop_normal_p.bmp",
             "PAUSEBUTTON": "pause_click_p.bmp", "NEXTBUTTON": "next_disable.bmp", "ADDBUTTON": "open_normal.bmp"}
    for key, name in faces.items():
        pic = theme.picture(name)
        x, y = theme.point(key)
        for yy in range(pic.height):
            for xx in range(pic.width):
                c = pic.get(xx, yy)
                client.set(x + xx, y + yy, FACE if c == MAGENTA else c)
    l1, l2 = theme.point("LIST1"), theme.point("LIST2")
    for y in range(l1[1], l2[1]):
        for x in range(l1[0], l2[0]):
            client.set(x, y, LIST_BACKGROUND)
    header_path = os.path.join(PROGRAM, "header-bar.bmp")
    if os.path.exists(header_path):
        # Column header items: the picture stretched over each item's width minus 1.
        header = read_bmp(header_path)
        edges = [l1[0], l1[0] + 200, l1[0] + 260, l2[0]]
        for left, right in zip(edges, edges[1:]):
            for y in range(header.height):
                for x in range(left, right - 1):
                    client.set(x, l1[1] + y, header.get((x - left) * header.width // max(1, right - 1 - left), y))
                client.set(right - 1, l1[1] + y, (150, 160, 176))
    return window(theme, client, active, [("close", 2 if active else 0), ("min", 0)])


def dialog_window(theme):
    back = theme.picture("Dialog-d.bmp")
    client = Picture(380, 220)
    for y in range(0, client.height, back.height):
        for x in range(0, client.width, back.width):
            client.draw(back, x, y)
    return window(theme, client, True, [("close", 0)])


def side_by_side(pictures, gap=16, fill=SHEET):
    width = sum(p.width for p in pictures) + gap * (len(pictures) + 1)
    height = max(p.height for p in pictures) + 2 * gap
    sheet = Picture(width, height, fill)
    x = gap
    for p in pictures:
        sheet.draw(p, x, gap)
        x += p.width + gap
    return sheet


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "xpstyle")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "contact-sheet.png")
    theme = Theme(folder)
    shift = theme.int("Personality", "TextShift")
    caption = theme.picture(theme.value("Personality", "Top")).height // 2
    colours = {k: tuple(int(v) for v in theme.value("Colours", k, "255 255 255").split()[:3])
               for k in ("TitleText", "InactiveTitleText")}
    backdrop = "#%02x%02x%02x" % SHEET
    with tempfile.TemporaryDirectory() as tmp:
        preview = os.path.join(tmp, "preview.png")
        windows = [main_window(theme, True), main_window(theme, False), dialog_window(theme)]
        side_by_side(windows).save_png(preview)
        # Caption texts, as the frame draws them.
        draw = ["convert", preview, "-font", "DejaVu-Sans-Bold", "-pointsize", "11"]
        x = 16
        for win, title, key in zip(windows, ("Clipdeck", "Clipdeck", "Movie properties"),
                                   ("TitleText", "InactiveTitleText", "TitleText")):
            draw += ["-fill", "#%02x%02x%02x" % colours[key], "-annotate", "+%d+%d" % (x + shift, 16 + caption // 2 + 4),
                     title]
            x += win.width + 16
        draw.append(preview)
        subprocess.run(draw, check=True)
        names = sorted((n for n in os.listdir(folder) if n.lower().endswith(".bmp")), key=str.lower)
        large = [n for n in names if read_bmp(os.path.join(folder, n)).width > 200]
        small = [n for n in names if n not in large]
        grids = []
        for group, scale in ((small, "200%"), (large, "100%")):
            grid = os.path.join(tmp, "grid%d.png" % len(grids))
            subprocess.run(["montage", "-label", "%f", "-font", "DejaVu-Sans", "-pointsize", "11",
                            "-background", backdrop, "-fill", "white", "-filter", "point", "-resize", scale,
                            "-geometry", "150x90+8+6>" if scale == "200%" else "+12+8", "-tile", "8x" if scale == "200%" else "3x"]
                           + [os.path.join(folder, n) for n in group] + [grid], check=True)
            grids.append(grid)
        # The program's own pictures: its icons at every size and the list header.
        program = os.path.join(tmp, "program.png")
        icons = sorted(n for n in os.listdir(PROGRAM) if n.lower().endswith(".ico"))
        strip = Picture(16 + len(icons) * (48 + 32 + 16 + 3 * 12 + 24) + 137 * 2 + 16, 48 + 32, SHEET)
        x = 16
        for name in icons:
            for size in (48, 32, 16):
                draw_icon(strip, read_ico(os.path.join(PROGRAM, name), size), x, 16 + 48 - size)
                x += size + 12
            x += 24
        header = read_bmp(os.path.join(PROGRAM, "header-bar.bmp"))
        for y in range(header.height):
            for xx in range(2 * header.width):
                strip.set(x + xx, 16 + 48 - 2 * header.height + y * 2, header.get(xx // 2, y))
                strip.set(x + xx, 16 + 48 - 2 * header.height + y * 2 + 1, header.get(xx // 2, y))
        strip.save_png(program)
        subprocess.run(["convert", preview, program] + grids + ["-background", backdrop, "-gravity", "center", "-append", out],
                       check=True)
    print(out)


if __name__ == "__main__":
    main()

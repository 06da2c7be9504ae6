#!/usr/bin/env python3
"""Generates the player's own skin "xpstyle": every picture and theme.ini.

    python3 skinart/make_xpstyle.py [skin-folder [program-folder]]

Defaults: skinart/xpstyle and skinart/program. The program folder receives
what the program carries as resources:
    header-bar.bmp  bitmap 142, the 137 x 17 picture of the playlist's column header
    clipdeck.ico    icon 128, the program's icon
    exit.ico        icon 146, the Exit button of the movie property box
    ok.ico          icon 147, the OK button of the About box

Standard library only. Pictures are 24-bit BMP files; magenta (255, 0, 255)
marks transparent pixels. Shapes are drawn with 4 x 4 supersampling: each
pixel's coverage blends a shape over what lies beneath it.

Look: a blue caption with rounded top corners and a thin blue frame; a light,
slightly cool grey body; a dark inset video panel; a soft groove for the seek
bar with a blue pill thumb; silver rounded transport buttons with slate
glyphs, Play in the accent blue; white-glyph caption buttons, close in red.
"""

import math
import os
import struct
import sys

MAGENTA = (255, 0, 255)

# --- frame geometry (theme.ini [Personality]) -------------------------------
CAPTION = 28          # caption height: top bitmap is 2 * CAPTION tall
BORDER = 4            # left, right and bottom border thickness
CORNER = 8            # radius of the rounded top corners
TOP_W = 112           # top strip width
TOP_LEFT_END = 8      # TopTopHeight: fixed left end (the rest of the corner)
TOP_RIGHT_END = 80    # TopBotHeight: fixed right end; the caption text stops there
SIDE_H = 40           # left/right edge height
SIDE_TOP_END = 32     # LeftTopHeight/RightTopHeight: caption part + border
SIDE_BOT_END = 4      # LeftBotHeight/RightBotHeight
BOTTOM_W = 16
TEXT_SHIFT = BORDER + 16 + 8   # caption text right of the 16-pixel icon at (L, 5)

# Caption buttons: three cells (normal, pressed, hover) of CELL_W x CELL_H.
CELL_W, CELL_H = 22, 20
BUTTON_Y = 4
CLOSE_X = BORDER + 2 + CELL_W          # distance from the right edge to the left edge
MAX_X = CLOSE_X + 2 + CELL_W
MIN_X = MAX_X + 2 + CELL_W

# --- main window client (dialog-p.bmp) and its layout -------------------------
MAIN_W, MAIN_H = 352, 476
DISPLAY = (10, 10, 342, 260)
SLIDER = (10, 270, 342, 290)
TRANSPORT_W, TRANSPORT_H = 44, 32
BUTTON_ROW_Y = 298
BUTTON_X = {"prev": 14, "play": 64, "pause": 114, "stop": 164, "next": 214, "open": 298}
SEPARATOR_X = 277
LIST = (10, 340, 342, 468)

# The seek bar is a both-sided track bar without ticks, 20 pixels high. For
# that height the track bar reports a 7 x 15 thumb whose top is 2 pixels down,
# and a channel that starts 6 pixels in from each end; the seek bar draws the
# thumb picture into the thumb rectangle widened by 3 pixels to the right, as
# a block from the picture's top-left corner. The picture is exactly that
# block, so nothing of the pill is cut off.
SLIDER_THUMB = (7, 15)
SLIDER_THUMB_TOP = 2
SLIDER_CHANNEL_INSET = 6
THUMB_W, THUMB_H = SLIDER_THUMB[0] + 3, SLIDER_THUMB[1]
SCOPE_W, SCOPE_H = DISPLAY[2] - DISPLAY[0], 26
DIALOG_W, DIALOG_H = 480, 300

# --- palette ------------------------------------------------------------------
ACTIVE = {
    "cap_top": (78, 146, 232), "cap_bottom": (34, 94, 196), "outline": (18, 56, 128),
    "highlight": (160, 200, 250), "separator": (26, 74, 164),
    "border": (44, 104, 198), "border_inner": (28, 78, 168),
}
INACTIVE = {
    "cap_top": (168, 184, 208), "cap_bottom": (134, 152, 182), "outline": (96, 110, 136),
    "highlight": (206, 216, 232), "separator": (118, 134, 162),
    "border": (146, 162, 190), "border_inner": (122, 138, 166),
}
BODY_TOP, BODY_BOTTOM = (247, 248, 250), (233, 236, 241)
FACE = (240, 240, 240)          # system button face: shows through magenta button corners
# The playlist's background as the main window sets it: the colour value
# 0xEFEBDE, red in the low byte, so red 222, green 235, blue 239.
LIST_BACKGROUND = (0xDE, 0xEB, 0xEF)
PANEL_EDGE = (166, 176, 192)
ACCENT_TOP, ACCENT_BOTTOM, ACCENT_EDGE = (84, 152, 236), (38, 98, 200), (26, 74, 160)
GLYPH = (44, 72, 118)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def lighten(c, t):
    return mix(c, (255, 255, 255), t)


def darken(c, t):
    return mix(c, (0, 0, 0), t)


class Image:
    def __init__(self, width, height, fill=(0, 0, 0)):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def get(self, x, y):
        return self.pixels[y][x]

    def set(self, x, y, c):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = c

    def blend(self, x, y, c, alpha):
        if alpha <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        self.pixels[y][x] = mix(self.pixels[y][x], c, alpha)

    def paste(self, other, ox, oy):
        for y in range(other.height):
            for x in range(other.width):
                self.set(ox + x, oy + y, other.get(x, y))

    def crop(self, x0, y0, w, h):
        out = Image(w, h)
        for y in range(h):
            for x in range(w):
                out.pixels[y][x] = self.pixels[y0 + y][x0 + x]
        return out

    def save_bmp(self, path):
        stride = (self.width * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.height - 1, -1, -1):
            row = bytearray()
            for r, g, b in self.pixels[y]:
                row += bytes((b, g, r))
            row += bytes(stride - len(row))
            data += row
        header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(data), 3780, 3780, 0, 0)
        with open(path, "wb") as f:
            f.write(header + info + data)


# --- coverage helpers -----------------------------------------------------------
SS = 4  # supersamples per axis


def coverage(inside, x, y):
    """Fraction of pixel (x, y) for which inside(px, py) holds."""
    hits = 0
    for j in range(SS):
        for i in range(SS):
            if inside(x + (i + 0.5) / SS, y + (j + 0.5) / SS):
                hits += 1
    return hits / (SS * SS)


def in_round_rect(px, py, x0, y0, x1, y1, r):
    if px < x0 or px > x1 or py < y0 or py > y1:
        return False
    cx = min(max(px, x0 + r), x1 - r)
    cy = min(max(py, y0 + r), y1 - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def in_polygon(px, py, pts):
    inside = False
    n = len(pts)
    for i in range(n):
        x1, y1 = pts[i]
        x2, y2 = pts[(i + 1) % n]
        if (y1 > py) != (y2 > py):
            xc = x1 + (py - y1) * (x2 - x1) / (y2 - y1)
            if px < xc:
                inside = not inside
    return inside


def near_segment(px, py, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    qx, qy = ax + t * dx, ay + t * dy
    return (px - qx) ** 2 + (py - qy) ** 2 <= half_width * half_width


def fill_shape(img, inside, color, box=None):
    x0, y0, x1, y1 = box if box else (0, 0, img.width, img.height)
    for y in range(max(0, y0), min(img.height, y1)):
        for x in range(max(0, x0), min(img.width, x1)):
            a = coverage(inside, x, y)
            if a > 0:
                img.blend(x, y, color, a)


# --- the window frame -------------------------------------------------------------
# The frame is drawn as one window of a reference size; the strips are cut out
# of it the way the frame painter puts them back, so corners and tiles meet.
REF_W, REF_H = 400, 300


def caption_colour(pal, y):
    return mix(pal["cap_top"], pal["cap_bottom"], y / (CAPTION - 1))


def frame_pixel(x, y, pal, w=REF_W, h=REF_H):
    """Colour of window pixel (x, y) of the frame, or MAGENTA outside the shape."""
    if y < CAPTION:
        # Rounded top corners: distance from the corner circle's centre.
        cx = CORNER if x < CORNER else (w - CORNER if x >= w - CORNER else None)
        if cx is not None and y < CORNER:
            d = math.hypot(x + 0.5 - cx, y + 0.5 - CORNER)
            if d > CORNER:
                return MAGENTA
            if d > CORNER - 1.25:
                return pal["outline"]
            if d > CORNER - 2.25:
                return mix(pal["highlight"], caption_colour(pal, y), 0.35)
        if y == 0 or x == 0 or x == w - 1:
            return pal["outline"]
        if y == CAPTION - 1:
            return pal["separator"]
        base = caption_colour(pal, y)
        if y == 1 or x == 1 or x == w - 2:
            return mix(base, pal["highlight"], 0.55 if y == 1 else 0.25)
        return base
    ring = min(x, w - 1 - x, h - 1 - y)
    if ring == 0:
        return pal["outline"]
    if ring == BORDER - 1:
        return pal["border_inner"]
    if ring < BORDER:
        return mix(pal["border"], pal["highlight"], 0.2 if ring == 1 else 0.0)
    return None  # client area


def frame_strips():
    top = Image(TOP_W, 2 * CAPTION)
    left = Image(2 * BORDER, SIDE_H)
    right = Image(2 * BORDER, SIDE_H)
    bottom = Image(BOTTOM_W, 2 * BORDER)
    b = TOP_W - TOP_RIGHT_END
    for half, pal in enumerate((ACTIVE, INACTIVE)):
        # Top strip: drawn from x = L; its right end (columns b .. w-2) lands so
        # that column w-2 sits at W-R, under the right edge; column w-1 is unused.
        for c in range(TOP_W):
            if c < TOP_LEFT_END:
                wx = BORDER + c
            elif c < b:
                wx = REF_W // 2  # the tile: the caption is uniform across its middle
            else:
                wx = REF_W - BORDER - (TOP_W - 2 - min(c, TOP_W - 2))
            for r in range(CAPTION):
                top.set(c, half * CAPTION + r, frame_pixel(wx, r, pal))
        # Side edges: upper end from the window's top, lower end against its bottom.
        for r in range(SIDE_H):
            if r < SIDE_TOP_END:
                wy = r
            elif r < SIDE_H - SIDE_BOT_END:
                wy = REF_H // 2
            else:
                wy = REF_H - (SIDE_H - r)
            for c in range(BORDER):
                left.set(half * BORDER + c, r, frame_pixel(c, wy, pal))
                right.set(half * BORDER + c, r, frame_pixel(REF_W - BORDER + c, wy, pal))
        for r in range(BORDER):
            for c in range(BOTTOM_W):
                bottom.set(c, half * BORDER + r, frame_pixel(REF_W // 2, REF_H - BORDER + r, pal))
    return top, left, right, bottom


# --- caption buttons -----------------------------------------------------------------
def glyph_close(px, py, cx, cy):
    s = 3.6
    return (near_segment(px, py, cx - s, cy - s, cx + s, cy + s, 0.95) or
            near_segment(px, py, cx - s, cy + s, cx + s, cy - s, 0.95))


def glyph_minimize(px, py, cx, cy):
    return cx - 4.5 <= px <= cx + 4.5 and cy + 2.5 <= py <= cy + 4.5


def square_outline(px, py, x0, y0, x1, y1, top_bar=2.0):
    if not (x0 <= px <= x1 and y0 <= py <= y1):
        return False
    return px <= x0 + 1.2 or px >= x1 - 1.2 or py <= y0 + top_bar or py >= y1 - 1.2


def glyph_maximize(px, py, cx, cy):
    return square_outline(px, py, cx - 5, cy - 4.5, cx + 5, cy + 4.5)


def glyph_restore(px, py, cx, cy):
    front = square_outline(px, py, cx - 5, cy - 2, cx + 2.5, cy + 5)
    inside_front = cx - 5 <= px <= cx + 2.5 and cy - 2 <= py <= cy + 5
    back = square_outline(px, py, cx - 2, cy - 5, cx + 5, cy + 2, top_bar=1.8)
    return front or (back and not inside_front)


def caption_button(glyph, red=False):
    """Three cells (normal, pressed, hover). The frame draws the same cells on
    the active and on the inactive caption, so a cell carries nothing of
    either caption's colour: its pixels are either wholly the button's own
    (a dark rim around a glassy body) or magenta, never blended with what
    lies beneath."""
    img = Image(3 * CELL_W, CELL_H, MAGENTA)
    outer = lambda px, py: in_round_rect(px, py, 1, 0.5, CELL_W - 1, CELL_H - 0.5, 4.5)
    inner = lambda px, py: in_round_rect(px, py, 2, 1.5, CELL_W - 2, CELL_H - 1.5, 3.5)
    for cell in range(3):  # 0 normal, 1 pressed, 2 hover
        ox = cell * CELL_W
        if red:
            body = [(206, 72, 60), (150, 40, 34), (232, 94, 78)][cell]
            edge = darken(body, 0.35)
        else:
            body = [(92, 146, 222), (46, 92, 172), (122, 172, 238)][cell]
            edge = (24, 60, 130)
        for y in range(CELL_H):
            for x in range(CELL_W):
                if coverage(outer, x, y) < 0.5:
                    continue
                shade = mix(body, lighten(body, 0.18), 1 - y / CELL_H) if cell != 1 else body
                img.set(ox + x, y, mix(edge, shade, coverage(inner, x, y)))
        shift = 1 if cell == 1 else 0
        cx, cy = CELL_W / 2 + shift, CELL_H / 2 + shift
        for y in range(CELL_H):
            for x in range(CELL_W):
                if img.get(ox + x, y) == MAGENTA:
                    continue
                a = coverage(lambda px, py: glyph(px, py, cx, cy), x, y)
                img.blend(ox + x, y, (255, 255, 255), a)
    return img


# --- transport buttons -----------------------------------------------------------------
def tri(points):
    return lambda px, py: in_polygon(px, py, points)


def transport_glyph(name, cx, cy):
    if name == "play":
        return tri([(cx - 5, cy - 8), (cx - 5, cy + 8), (cx + 8, cy)])
    if name == "pause":
        return lambda px, py: (cy - 7 <= py <= cy + 7 and
                               (cx - 6 <= px <= cx - 2 or cx + 2 <= px <= cx + 6))
    if name == "stop":
        return lambda px, py: in_round_rect(px, py, cx - 6, cy - 6, cx + 6, cy + 6, 1.5)
    if name == "prev":
        t = tri([(cx + 6, cy - 7), (cx + 6, cy + 7), (cx - 4, cy)])
        return lambda px, py: t(px, py) or (cx - 7 <= px <= cx - 4.5 and cy - 7 <= py <= cy + 7)
    if name == "next":
        t = tri([(cx - 6, cy - 7), (cx - 6, cy + 7), (cx + 4, cy)])
        return lambda px, py: t(px, py) or (cx + 4.5 <= px <= cx + 7 and cy - 7 <= py <= cy + 7)
    if name == "open":
        t = tri([(cx - 8, cy + 1.5), (cx + 8, cy + 1.5), (cx, cy - 7.5)])
        return lambda px, py: t(px, py) or (cx - 8 <= px <= cx + 8 and cy + 4 <= py <= cy + 7)
    raise ValueError(name)


def transport_button(name, state):
    """state: normal, click or disable."""
    w, h = TRANSPORT_W, TRANSPORT_H
    img = Image(w, h, MAGENTA)
    accent = name == "play" and state != "disable"
    if state == "disable":
        top, bottom, edge, glyph = (238, 238, 239), (230, 231, 233), (206, 208, 212), (178, 182, 188)
    elif accent:
        top, bottom, edge, glyph = ACCENT_TOP, ACCENT_BOTTOM, ACCENT_EDGE, (255, 255, 255)
        if state == "click":
            top, bottom, edge = darken(ACCENT_BOTTOM, 0.12), darken(ACCENT_TOP, 0.1), darken(ACCENT_EDGE, 0.2)
    else:
        top, bottom, edge, glyph = (255, 255, 255), (224, 228, 235), PANEL_EDGE, GLYPH
        if state == "click":
            top, bottom, edge = (208, 214, 224), (232, 235, 240), (140, 152, 172)
    r = 7
    for y in range(h):
        for x in range(w):
            outer = coverage(lambda px, py: in_round_rect(px, py, 0.5, 0.5, w - 0.5, h - 0.5, r), x, y)
            if outer < 0.5:
                continue
            inner = coverage(lambda px, py: in_round_rect(px, py, 1.5, 1.5, w - 1.5, h - 1.5, r - 1), x, y)
            face = mix(top, bottom, y / (h - 1))
            if state != "click" and y <= 2:
                face = lighten(face, 0.35 if accent else 0.0)
            c = mix(edge, face, inner)
            img.set(x, y, mix(FACE, c, outer))
    shift = 1 if state == "click" else 0
    inside = transport_glyph(name, w / 2 + shift, h / 2 + shift)
    if state != "disable" and not accent:
        # A faint white emboss under slate glyphs.
        for y in range(h):
            for x in range(w):
                if img.get(x, y) != MAGENTA:
                    img.blend(x, y, (255, 255, 255), 0.6 * coverage(lambda px, py: inside(px, py - 1), x, y))
    for y in range(h):
        for x in range(w):
            if img.get(x, y) != MAGENTA:
                img.blend(x, y, glyph, coverage(inside, x, y))
    return img


# --- backgrounds ------------------------------------------------------------------------
def body_colour(y, height):
    return mix(BODY_TOP, BODY_BOTTOM, y / (height - 1))


def inset_panel(img, rect, fill_top, fill_bottom, edge, radius=4):
    x0, y0, x1, y1 = rect[0] - 2, rect[1] - 2, rect[2] + 2, rect[3] + 2
    for y in range(y0, y1):
        for x in range(x0, x1):
            outer = coverage(lambda px, py: in_round_rect(px, py, x0, y0, x1, y1, radius), x, y)
            if outer <= 0:
                continue
            inner = coverage(lambda px, py: in_round_rect(px, py, x0 + 1, y0 + 1, x1 - 1, y1 - 1, radius - 1), x, y)
            fill = mix(fill_top, fill_bottom, (y - y0) / (y1 - y0))
            img.blend(x, y, mix(edge, fill, inner), outer)
    # A light line under the panel: the inset catches light at its lower lip.
    for x in range(x0 + radius, x1 - radius):
        img.blend(x, y1, (255, 255, 255), 0.8)


def main_background():
    img = Image(MAIN_W, MAIN_H)
    for y in range(MAIN_H):
        c = body_colour(y, MAIN_H)
        for x in range(MAIN_W):
            img.set(x, y, c)
    # Video display: a dark inset.
    inset_panel(img, DISPLAY, (22, 26, 34), (10, 12, 16), (92, 102, 120))
    # Control deck: a flat band in the button-face colour behind seek bar and buttons.
    deck_top, deck_bottom = SLIDER[1] - 5, BUTTON_ROW_Y + TRANSPORT_H + 4
    for y in range(deck_top, deck_bottom):
        for x in range(0, MAIN_W):
            img.set(x, y, FACE)
    for x in range(MAIN_W):
        img.blend(x, deck_top - 1, (210, 216, 226), 1.0)
        img.blend(x, deck_bottom, (255, 255, 255), 1.0)
        img.blend(x, deck_bottom + 1, (214, 220, 230), 1.0)
    # Seek groove: a 5-pixel rounded trough centred on the thumb picture. It
    # runs from the channel's left end to where the widened thumb ends at the
    # far right, so the pill rests on it at both ends.
    gy = SLIDER[1] + SLIDER_THUMB_TOP + THUMB_H / 2
    gx0, gx1 = SLIDER[0] + SLIDER_CHANNEL_INSET, SLIDER[2] - SLIDER_CHANNEL_INSET + 3
    fill_shape(img, lambda px, py: in_round_rect(px, py, gx0, gy - 3, gx1, gy + 3, 3), (176, 186, 202),
               (gx0 - 1, int(gy) - 5, gx1 + 1, int(gy) + 5))
    fill_shape(img, lambda px, py: in_round_rect(px, py, gx0 + 1, gy - 2, gx1 - 1, gy + 2, 2), (212, 218, 228),
               (gx0 - 1, int(gy) - 5, gx1 + 1, int(gy) + 5))
    # Separator between the transport group and the Add button.
    for y in range(BUTTON_ROW_Y + 4, BUTTON_ROW_Y + TRANSPORT_H - 4):
        img.set(SEPARATOR_X, y, (200, 206, 216))
        img.set(SEPARATOR_X + 1, y, (255, 255, 255))
    # Playlist: a well in the list's own background colour (the list paints
    # over its inside).
    inset_panel(img, LIST, LIST_BACKGROUND, LIST_BACKGROUND, PANEL_EDGE, radius=3)
    return img


def dialog_background():
    img = Image(DIALOG_W, DIALOG_H)
    for y in range(DIALOG_H):
        c = body_colour(y, DIALOG_H)
        for x in range(DIALOG_W):
            img.set(x, y, c)
    # A soft accent wave along the bottom right.
    for y in range(DIALOG_H):
        for x in range(DIALOG_W):
            wave = DIALOG_H - 46 + 14 * math.sin((x / DIALOG_W) * math.pi * 1.2 + 0.6)
            if y > wave:
                t = min(1.0, (y - wave) / 40.0)
                img.blend(x, y, (196, 214, 240), 0.35 + 0.35 * t)
            elif y > wave - 2:
                img.blend(x, y, (255, 255, 255), 0.9)
    return img


def thumb():
    """A blue pill filling the whole picture. Its corners show the deck's face
    colour; its sides are straight over the groove's rows, so the groove runs
    into the pill without a notch."""
    img = Image(THUMB_W, THUMB_H, FACE)
    outer = lambda px, py: in_round_rect(px, py, 0.5, 0.5, THUMB_W - 0.5, THUMB_H - 0.5, 3)
    inner = lambda px, py: in_round_rect(px, py, 1.5, 1.5, THUMB_W - 1.5, THUMB_H - 1.5, 2)
    for y in range(THUMB_H):
        for x in range(THUMB_W):
            a = coverage(outer, x, y)
            if a <= 0:
                continue
            face = mix(ACCENT_TOP, ACCENT_BOTTOM, y / (THUMB_H - 1))
            if y <= 3:
                face = lighten(face, 0.3)
            c = mix(ACCENT_EDGE, face, coverage(inner, x, y))
            img.blend(x, y, c, a)
    # Three grip lines across the middle.
    for gy in (5, 7, 9):
        for x in range(3, THUMB_W - 3):
            img.blend(x, gy, (190, 215, 250), 0.8)
    return img


def scope():
    img = Image(SCOPE_W, SCOPE_H, (0, 0, 0))
    bars, gap = 41, 2
    bar_w = (SCOPE_W - 8 - gap * (bars - 1)) / bars
    for i in range(bars):
        t = i / (bars - 1)
        level = 0.25 + 0.55 * math.exp(-((t - 0.28) ** 2) / 0.03) + 0.3 * math.exp(-((t - 0.7) ** 2) / 0.02)
        level = min(1.0, level * (0.85 + 0.15 * math.sin(i * 1.7)))
        height = max(2, int(round(level * (SCOPE_H - 6))))
        x0 = 4 + i * (bar_w + gap)
        colour = mix((0, 200, 96), (0, 176, 224), t)
        for y in range(SCOPE_H - 3 - height, SCOPE_H - 3):
            for x in range(int(round(x0)), int(round(x0 + bar_w))):
                fade = 0.55 + 0.45 * (SCOPE_H - 3 - y) / height
                img.set(x, y, mix((0, 0, 0), colour, fade))
    for x in range(4, SCOPE_W - 4):
        img.set(x, SCOPE_H - 2, (0, 90, 60))
    return img


def header_bar():
    """The playlist's column header picture (a program resource, 137 x 17, not
    part of the skin folder): slate blue under white column titles."""
    w, h = 137, 17
    img = Image(w, h)
    for y in range(h):
        c = mix((128, 150, 190), (92, 114, 156), y / (h - 1))
        if y == 0:
            c = (168, 188, 222)
        elif y == h - 1:
            c = (70, 88, 124)
        for x in range(w):
            img.set(x, y, c)
    for y in range(2, h - 2):  # separator at the right end
        img.set(w - 2, y, (76, 94, 132))
        img.set(w - 1, y, (150, 170, 206))
    return img


# --- program icons ----------------------------------------------------------------------
# The program carries these as resources: 128 the program's own icon (window,
# About box, the shell's icon of ".amv" files), 146 the Exit button of the
# movie property box, 147 the OK button of the About box. Each icon file holds
# 48, 32 and 16 pixel images, 32-bit with alpha plus the matching AND mask.
ICON_SIZES = (48, 32, 16)


class Layer:
    """An RGBA picture for icons; shapes are painted over it with coverage."""

    def __init__(self, size):
        self.size = size
        self.pixels = [[(0, 0, 0, 0.0)] * size for _ in range(size)]

    def paint(self, inside, colour, opacity=1.0):
        """inside(u, v) in unit coordinates (0..1 across the icon)."""
        n = self.size
        for y in range(n):
            for x in range(n):
                a = coverage(lambda px, py: inside(px / n, py / n), x, y) * opacity
                if a <= 0:
                    continue
                r, g, b, under = self.pixels[y][x]
                out = a + under * (1 - a)
                c = colour(x / n, y / n) if callable(colour) else colour
                self.pixels[y][x] = tuple(
                    (c[i] * a + (r, g, b)[i] * under * (1 - a)) / out for i in range(3)) + (out,)

    def ico_image(self):
        """BITMAPINFOHEADER, bottom-up BGRA rows and the AND mask (set where clear)."""
        n = self.size
        header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
        colour = bytearray()
        mask = bytearray()
        mask_stride = ((n + 31) // 32) * 4
        for y in range(n - 1, -1, -1):
            bits = bytearray(mask_stride)
            for x in range(n):
                r, g, b, a = self.pixels[y][x]
                alpha = int(round(a * 255))
                colour += bytes((int(round(b)), int(round(g)), int(round(r)), alpha)) if alpha else bytes(4)
                if alpha < 128:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        return header + colour + mask


def save_ico(path, layers):
    images = [layer.ico_image() for layer in layers]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for layer, data in zip(layers, images):
        n = layer.size
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


def badge(layer, top, bottom, rim, round_badge):
    """The icon's body: a round or rounded-square badge with a rim and a gloss."""
    if round_badge:
        body = lambda u, v: (u - 0.5) ** 2 + (v - 0.5) ** 2 <= 0.46 ** 2
        face = lambda u, v: (u - 0.5) ** 2 + (v - 0.5) ** 2 <= 0.40 ** 2
        gloss = lambda u, v: (u - 0.5) ** 2 / 0.30 ** 2 + (v - 0.30) ** 2 / 0.17 ** 2 <= 1
    else:
        body = lambda u, v: in_round_rect(u, v, 0.04, 0.04, 0.96, 0.96, 0.2)
        face = lambda u, v: in_round_rect(u, v, 0.09, 0.09, 0.91, 0.91, 0.16)
        gloss = lambda u, v: in_round_rect(u, v, 0.13, 0.12, 0.87, 0.46, 0.13)
    layer.paint(body, rim)
    layer.paint(face, lambda u, v: mix(top, bottom, v))
    layer.paint(gloss, (255, 255, 255), 0.22)


def program_icon(size):
    """A blue film frame with a white Play triangle: the player."""
    layer = Layer(size)
    badge(layer, ACCENT_TOP, ACCENT_BOTTOM, ACCENT_EDGE, round_badge=False)
    if size >= 32:  # film perforations along the top and bottom edges
        for i in range(5):
            u = 0.2 + i * 0.15
            for v in (0.14, 0.80):
                layer.paint(lambda px, py, u=u, v=v: in_round_rect(px, py, u - 0.04, v, u + 0.04, v + 0.06, 0.015),
                            (214, 230, 252), 0.9)
    layer.paint(lambda u, v: in_polygon(u, v, [(0.38, 0.28), (0.38, 0.72), (0.74, 0.5)]), (255, 255, 255))
    return layer


def exit_icon(size):
    """A red round button with a white cross, like the close caption button."""
    layer = Layer(size)
    badge(layer, (232, 96, 80), (184, 44, 36), (128, 30, 24), round_badge=True)
    width = 0.075 if size >= 32 else 0.09
    layer.paint(lambda u, v: near_segment(u, v, 0.34, 0.34, 0.66, 0.66, width) or
                near_segment(u, v, 0.34, 0.66, 0.66, 0.34, width), (255, 255, 255))
    return layer


def ok_icon(size):
    """A green round button with a white tick."""
    layer = Layer(size)
    badge(layer, (104, 196, 96), (44, 140, 52), (28, 96, 36), round_badge=True)
    width = 0.075 if size >= 32 else 0.09
    layer.paint(lambda u, v: near_segment(u, v, 0.30, 0.52, 0.44, 0.66, width) or
                near_segment(u, v, 0.44, 0.66, 0.71, 0.35, width), (255, 255, 255))
    return layer


PROGRAM_ICONS = {"clipdeck.ico": program_icon, "exit.ico": exit_icon, "ok.ico": ok_icon}


THEME = """; Clipdeck skin "xpstyle": blue caption, light body, silver transport buttons.
; Generated by skinart/make_xpstyle.py; edit the script, not this file.

[Personality]
DialogBmp=dialog-p.bmp
Top=top.bmp
Left=left.bmp
Right=right.bmp
Bottom=bottom.bmp
TopTopHeight={top_left}
TopBotHeight={top_right}
LeftTopHeight={side_top}
LeftBotHeight={side_bot}
RightTopHeight={side_top}
RightBotHeight={side_bot}
BottomTopHeight=4
BottomBotHeight=4
ButtonCount=4
ButtonImgCount=3
TextShift={text_shift}
TextShiftVert=1
UsesTran=1

[Button0]
ButtonImage=close.bmp
Action=0
XCoord={close_x}
YCoord={button_y}

[Button1]
ButtonImage=maximize.bmp
Action=1
XCoord={max_x}
YCoord={button_y}

[Button2]
ButtonImage=restore.bmp
Action=1
XCoord={max_x}
YCoord={button_y}

[Button3]
ButtonImage=minimize.bmp
Action=2
XCoord={min_x}
YCoord={button_y}

[Colours]
TitleText=255 255 255
InactiveTitleText=238 242 248
TransColor=255 0 255
BarColor=207 207 207
MenuColor=207 207 207
ButtonFace=240 240 240
ButtonText=0 0 0
ButtonHilight=255 255 255
ButtonFocus=240 240 240

[PLAYPOSITION]
DISPLAY1=({d0},{d1})
DISPLAY2=({d2},{d3})
SLIDER1=({s0},{s1})
SLIDER2=({s2},{s3})
PREVBUTTON=({prev},{row})
PLAYBUTTON=({play},{row})
STOPBUTTON=({stop},{row})
PAUSEBUTTON=({pause},{row})
NEXTBUTTON=({next},{row})
ADDBUTTON=({open},{row})
LIST1=({l0},{l1})
LIST2=({l2},{l3})
"""


def theme_text():
    return THEME.format(
        top_left=TOP_LEFT_END, top_right=TOP_RIGHT_END, side_top=SIDE_TOP_END, side_bot=SIDE_BOT_END,
        text_shift=TEXT_SHIFT, close_x=CLOSE_X, max_x=MAX_X, min_x=MIN_X, button_y=BUTTON_Y,
        d0=DISPLAY[0], d1=DISPLAY[1], d2=DISPLAY[2], d3=DISPLAY[3],
        s0=SLIDER[0], s1=SLIDER[1], s2=SLIDER[2], s3=SLIDER[3],
        l0=LIST[0], l1=LIST[1], l2=LIST[2], l3=LIST[3], row=BUTTON_ROW_Y, **BUTTON_X,
    ).replace("\n", "\r\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "xpstyle")
    os.makedirs(out, exist_ok=True)
    pictures = {}
    pictures["top.bmp"], pictures["left.bmp"], pictures["right.bmp"], pictures["bottom.bmp"] = frame_strips()
    pictures["close.bmp"] = caption_button(glyph_close, red=True)
    pictures["maximize.bmp"] = caption_button(glyph_maximize)
    pictures["restore.bmp"] = caption_button(glyph_restore)
    pictures["minimize.bmp"] = caption_button(glyph_minimize)
    pictures["dialog-p.bmp"] = main_background()
    pictures["Dialog-d.bmp"] = dialog_background()
    pictures["thumb-p.bmp"] = thumb()
    pictures["scope.bmp"] = scope()
    names = {"prev": "prev_{}.bmp", "next": "next_{}.bmp", "open": "open_{}.bmp",
             "play": "play_{}_p.bmp", "stop": "stop_{}_p.bmp", "pause": "pause_{}_p.bmp"}
    for name, pattern in names.items():
        for state in ("normal", "click", "disable"):
            pictures[pattern.format(state)] = transport_button(name, state)
    for file_name, image in sorted(pictures.items()):
        image.save_bmp(os.path.join(out, file_name))
    with open(os.path.join(out, "theme.ini"), "w", newline="") as f:
        f.write(theme_text())
    print("wrote %d pictures and theme.ini to %s" % (len(pictures), out))
    program = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                  "program")
    os.makedirs(program, exist_ok=True)
    header_bar().save_bmp(os.path.join(program, "header-bar.bmp"))
    for file_name, make in PROGRAM_ICONS.items():
        save_ico(os.path.join(program, file_name), [make(size) for size in ICON_SIZES])
    print("wrote the list header picture and %d icons to %s" % (len(PROGRAM_ICONS), program))


if __name__ == "__main__":
    main()

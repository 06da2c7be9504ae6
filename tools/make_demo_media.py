#!/usr/bin/env python3
"""Writes the demo movie's raw material: a moving test pattern as a
YUV4MPEG2 stream (4:2:0, BT.601 limited range) and a tone as a 16-bit PCM
WAV file. Standard library only.

usage: make_demo_media.py PATTERN.y4m TONE.wav [SECONDS]
"""
import math
import struct
import sys

WIDTH, HEIGHT, FPS, RATE = 320, 240, 12, 44100

# Colour bars as (Y, Cb, Cr), limited range: white, yellow, cyan, green,
# magenta, red, blue, black.
BARS = [(235, 128, 128), (210, 16, 146), (170, 166, 16), (145, 54, 34),
        (106, 202, 222), (81, 90, 240), (41, 240, 110), (16, 128, 128)]


def frame(index):
    shift = index * 4
    bar_width = WIDTH // len(BARS)
    y_plane = bytearray(WIDTH * HEIGHT)
    cb_plane = bytearray((WIDTH // 2) * (HEIGHT // 2))
    cr_plane = bytearray((WIDTH // 2) * (HEIGHT // 2))
    bar_row = bytes(BARS[((x + shift) // bar_width) % len(BARS)][0] for x in range(WIDTH))
    ramp_row = bytes(16 + (219 * ((x + 2 * shift) % WIDTH)) // WIDTH for x in range(WIDTH))
    for y in range(HEIGHT):
        row = bar_row if y < HEIGHT * 2 // 3 else ramp_row
        y_plane[y * WIDTH:(y + 1) * WIDTH] = row
    cw = WIDTH // 2
    cb_row = bytes(BARS[((2 * x + shift) // bar_width) % len(BARS)][1] for x in range(cw))
    cr_row = bytes(BARS[((2 * x + shift) // bar_width) % len(BARS)][2] for x in range(cw))
    for y in range(HEIGHT // 3):
        cb_plane[y * cw:(y + 1) * cw] = cb_row
        cr_plane[y * cw:(y + 1) * cw] = cr_row
    for y in range(HEIGHT // 3, HEIGHT // 2):
        cb_plane[y * cw:(y + 1) * cw] = bytes([128]) * cw
        cr_plane[y * cw:(y + 1) * cw] = bytes([128]) * cw
    # A white square bouncing across the picture.
    size = 40
    span = WIDTH - size
    left = abs((index * 9) % (2 * span) - span)
    top = HEIGHT // 2 - size // 2 + int(40 * math.sin(index / 5))
    for y in range(top, top + size):
        y_plane[y * WIDTH + left:y * WIDTH + left + size] = bytes([235]) * size
    for y in range(top // 2, (top + size) // 2):
        cb_plane[y * cw + left // 2:y * cw + (left + size) // 2] = bytes([128]) * (size // 2)
        cr_plane[y * cw + left // 2:y * cw + (left + size) // 2] = bytes([128]) * (size // 2)
    return bytes(y_plane) + bytes(cb_plane) + bytes(cr_plane)


def write_pattern(path, seconds):
    with open(path, "wb") as out:
        out.write(b"YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n" % (WIDTH, HEIGHT, FPS))
        for index in range(seconds * FPS):
            out.write(b"FRAME\n")
            out.write(frame(index))


def write_tone(path, seconds):
    """Stereo: a 440 Hz tone on the left, 660 Hz on the right, beeping twice a second."""
    samples = bytearray()
    for n in range(seconds * RATE):
        t = n / RATE
        envelope = 1.0 if (t % 0.5) < 0.3 else 0.0
        left = int(9000 * envelope * math.sin(2 * math.pi * 440 * t))
        right = int(9000 * envelope * math.sin(2 * math.pi * 660 * t))
        samples += struct.pack("<hh", left, right)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, RATE, RATE * 4, 4, 16))
        out.write(b"data" + struct.pack("<I", len(samples)))
        out.write(samples)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    seconds = int(sys.argv[3]) if len(sys.argv) == 4 else 5
    write_pattern(sys.argv[1], seconds)
    write_tone(sys.argv[2], seconds)


if __name__ == "__main__":
    main()

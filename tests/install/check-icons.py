#!/usr/bin/python3
"""Checks the installed icons against the picture they are drawn from.

Usage: check-icons.py ICON_THEME_FOLDER SOURCE.xpm SIZE...
Each SIZE must have ICON_THEME_FOLDER/SIZExSIZE/apps/quavero.png of that size. A size that is a
whole multiple of the picture's must repeat each of its pixels exactly; any other must be the
picture scaled: every pixel within reach of the nearest source pixel's colour, on average.
"""
import re
import struct
import sys
import zlib


def read_xpm(path):
    strings = re.findall(r'"([^"]*)"', open(path, encoding="ascii").read())
    width, height, count, per_pixel = (int(v) for v in strings[0].split()[:4])
    colours = {}
    for line in strings[1 : 1 + count]:
        key, rest = line[:per_pixel], line[per_pixel:].split()
        value = rest[rest.index("c") + 1]
        colours[key] = (int(value[1:3], 16), int(value[3:5], 16), int(value[5:7], 16))
    rows = strings[1 + count : 1 + count + height]
    return width, [[colours[row[x * per_pixel : (x + 1) * per_pixel]] for x in range(width)] for row in rows]


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG file")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = {2: 3, 6: 4}[colour_type]
    if depth != 8:
        raise ValueError(f"{path} has {depth} bits a channel")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels : x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def main():
    folder, source = sys.argv[1], sys.argv[2]
    picture_size, picture = read_xpm(source)
    failures = []
    for size in (int(s) for s in sys.argv[3:]):
        path = f"{folder}/{size}x{size}/apps/quavero.png"
        try:
            width, height, icon = read_png(path)
        except (OSError, ValueError, KeyError) as error:
            failures.append(f"{path}: {error}")
            continue
        if (width, height) != (size, size):
            failures.append(f"{path} is {width} x {height}")
            continue
        nearest = lambda x, y: picture[y * picture_size // size][x * picture_size // size]
        if size % picture_size == 0:
            wrong = sum(icon[y][x] != nearest(x, y) for y in range(size) for x in range(size))
            if wrong:
                failures.append(f"{path}: {wrong} pixels differ from the picture's")
        else:
            distance = sum(
                sum(abs(a - b) for a, b in zip(icon[y][x], nearest(x, y)))
                for y in range(size)
                for x in range(size)
            ) / (size * size * 3)
            # Smooth scaling blends edges; a picture of something else differs by far more.
            if distance > 40:
                failures.append(f"{path}: {distance:.0f} levels from the picture on average")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Turn the ASCII-art drawings in art/ into the XPM pictures in resources/images/.

Each art file is one picture. Lines starting with '#' are comments. The directives are:

    colour K VALUE      the one-character key K stands for VALUE (#RRGGBB or None)
    checker K A B       key K is a dither of keys A and B: A where x + y is even, B elsewhere
    pixels              the rows of the picture follow, one key per pixel, until the end

A disabled toolbar picture is not drawn twice: its art file says which picture it is made from
and which keys form the shape, and this script embosses that shape the classic way, a dark grey
copy in front of a white copy shifted one pixel right and down:

    emboss SOURCE       the name of the art file to derive from
    shape KEYS          keys of SOURCE that become the dark grey shape
    fill KEYS           optional: keys of SOURCE that become light grey where nothing else lies

Run it from anywhere; it rewrites resources/images/*.xpm and resources/images.qrc. The folder holds
nothing but these pictures, so an XPM left there without a drawing is removed.
"""

import pathlib
import sys

TOOL_DIR = pathlib.Path(__file__).resolve().parent
ART_DIR = TOOL_DIR / "art"
PROJECT_DIR = TOOL_DIR.parent.parent
IMAGE_DIR = PROJECT_DIR / "resources" / "images"
RESOURCE_FILE = PROJECT_DIR / "resources" / "images.qrc"

EMBOSS_SHADOW = "#808080"
EMBOSS_LIGHT = "#FFFFFF"
EMBOSS_FILL = "#C0C0C0"


class ArtError(Exception):
    pass


def read_art(path):
    colours = {}
    checkers = {}
    rows = []
    emboss = {}
    in_pixels = False
    for number, line in enumerate(path.read_text().splitlines(), start=1):
        if in_pixels:
            if line.strip():
                rows.append(line.rstrip())
            continue
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        directive = words[0]
        if directive == "colour" and len(words) == 3 and len(words[1]) == 1:
            colours[words[1]] = words[2]
        elif directive == "checker" and len(words) == 4:
            checkers[words[1]] = (words[2], words[3])
        elif directive == "pixels" and len(words) == 1:
            in_pixels = True
        elif directive in ("emboss", "shape", "fill") and len(words) == 2:
            emboss[directive] = words[1]
        else:
            raise ArtError(f"{path.name}:{number}: cannot read '{line}'")
    return colours, checkers, rows, emboss


def resolve_checkers(rows, checkers):
    resolved = []
    for y, row in enumerate(rows):
        resolved.append(
            "".join(
                checkers[key][(x + y) % 2] if key in checkers else key for x, key in enumerate(row)
            )
        )
    return resolved


def check_picture(name, colours, rows):
    if not rows:
        raise ArtError(f"{name}: no pixels")
    width = len(rows[0])
    for y, row in enumerate(rows):
        if len(row) != width:
            raise ArtError(f"{name}: row {y} is {len(row)} pixels wide, the first is {width}")
        for x, key in enumerate(row):
            if key not in colours:
                raise ArtError(f"{name}: pixel ({x}, {y}) uses the unknown key '{key}'")


def drawing(name, cache):
    if name in cache:
        return cache[name]
    colours, checkers, rows, emboss = read_art(ART_DIR / f"{name}.txt")
    if emboss:
        colours, rows = embossed(name, emboss, cache)
    else:
        rows = resolve_checkers(rows, checkers)
    check_picture(name, colours, rows)
    cache[name] = (colours, rows)
    return cache[name]


def embossed(name, emboss, cache):
    if "emboss" not in emboss or "shape" not in emboss:
        raise ArtError(f"{name}: an embossed picture needs both 'emboss' and 'shape'")
    _, source = drawing(emboss["emboss"], cache)
    shape_keys = set(emboss["shape"])
    fill_keys = set(emboss.get("fill", ""))
    height = len(source)
    width = len(source[0])

    def in_shape(x, y):
        return 0 <= x < width and 0 <= y < height and source[y][x] in shape_keys

    rows = []
    for y in range(height):
        row = ""
        for x in range(width):
            if in_shape(x, y):
                row += "g"
            elif in_shape(x - 1, y - 1):
                row += "w"
            elif source[y][x] in fill_keys:
                row += "s"
            else:
                row += "."
        rows.append(row)
    colours = {".": "None", "g": EMBOSS_SHADOW, "w": EMBOSS_LIGHT, "s": EMBOSS_FILL}
    used = {key for row in rows for key in row}
    return {key: value for key, value in colours.items() if key in used}, rows


def xpm_text(name, colours, rows):
    used = [key for key in colours if any(key in row for row in rows)]
    identifier = name.replace("-", "_") + "_xpm"
    lines = [
        "/* XPM */",
        f"static const char *const {identifier}[] = {{",
        f'"{len(rows[0])} {len(rows)} {len(used)} 1",',
    ]
    lines += [f'"{key} c {colours[key]}",' for key in used]
    lines += [f'"{row}",' for row in rows]
    lines[-1] = lines[-1].rstrip(",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def resource_text(names):
    lines = ["<!DOCTYPE RCC>", '<RCC version="1.0">', '    <qresource prefix="/images">']
    lines += [f'        <file alias="{name}.xpm">images/{name}.xpm</file>' for name in names]
    lines += ["    </qresource>", "</RCC>"]
    return "\n".join(lines) + "\n"


def main():
    names = sorted(path.stem for path in ART_DIR.glob("*.txt"))
    cache = {}
    try:
        for name in names:
            colours, rows = drawing(name, cache)
            (IMAGE_DIR / f"{name}.xpm").write_text(xpm_text(name, colours, rows))
    except (ArtError, OSError) as error:
        print(f"draw-xpm: {error}", file=sys.stderr)
        return 1
    for stale in IMAGE_DIR.glob("*.xpm"):
        if stale.stem not in names:
            stale.unlink()
            print(f"draw-xpm: removed {stale.name}, which has no drawing")
    RESOURCE_FILE.write_text(resource_text(names))
    return 0


if __name__ == "__main__":
    sys.exit(main())

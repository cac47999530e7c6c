#!/usr/bin/env python3
"""Writes the demo's UI atlas (bundles/demo/ui.png and ui.json): digits 0-9, "," and "dot" drawn
from a 5 x 7 pixel font at 4x, white with a dark edge so a widget colour tints them; a rounded
"button" sliced by a 16-pixel border; a plain "white"."""
import json
import struct
import zlib
from pathlib import Path

GLYPHS = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    ",": ["00", "00", "00", "00", "00", "01", "10"],
    "dot": ["00", "00", "00", "00", "00", "00", "10"],
}
SCALE, EDGE = 4, 2


def main():
    sprites, cells, x = [], [], 0
    for name, rows in GLYPHS.items():
        w, h = len(rows[0]) * SCALE + 2 * EDGE, len(rows) * SCALE + 2 * EDGE
        cells.append((name, rows, x, w, h))
        sprites.append({"name": name, "x": x, "y": 0, "width": w, "height": h})
        x += w + 2
    width, height = 512, 64
    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
    # The button: a 48 x 48 rounded square (radius 14), its lower half a little darker.
    bx, by, size, radius = x, 0, 48, 14
    for y in range(size):
        for cx in range(size):
            dx = max(radius - cx, cx - (size - 1 - radius), 0)
            dy = max(radius - y, y - (size - 1 - radius), 0)
            d = (dx * dx + dy * dy) ** 0.5
            if d <= radius:
                alpha = int(255 * min(1.0, radius + 0.5 - d)) if d > radius - 1 else 255
                shade = 255 if y < size // 2 else 225
                pixels[by + y][bx + cx] = (shade, shade, shade, alpha)
    sprites.append({"name": "button", "x": bx, "y": by, "width": size, "height": size, "border": [16, 16, 16, 16]})
    x += size + 2
    for y in range(8):
        for cx in range(8):
            pixels[y][x + cx] = (255, 255, 255, 255)
    sprites.append({"name": "white", "x": x + 2, "y": 2, "width": 4, "height": 4})
    for _, rows, ox, w, h in cells:
        on = lambda px, py: 0 <= py < len(rows) and 0 <= px < len(rows[0]) and rows[py][px] == "1"
        for y in range(h):
            for cx in range(w):
                gx, gy = (cx - EDGE) // SCALE, (y - EDGE) // SCALE
                if cx >= EDGE and y >= EDGE and on(gx, gy):
                    pixels[y][ox + cx] = (255, 255, 255, 255)
                elif any(on((cx - EDGE + dx) // SCALE, (y - EDGE + dy) // SCALE)
                         for dx in (-EDGE, 0, EDGE) for dy in (-EDGE, 0, EDGE)
                         if cx - EDGE + dx >= 0 and y - EDGE + dy >= 0):
                    pixels[y][ox + cx] = (20, 24, 60, 255)
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)
    chunk = lambda tag, data: struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    out = Path(__file__).resolve().parent.parent / "bundles" / "demo"
    (out / "ui.png").write_bytes(png)
    document = {"format": "plom-atlas", "version": 1, "page": "ui.png", "width": width, "height": height,
                "sprites": sprites}
    (out / "ui.json").write_text(json.dumps(document, indent=1) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Wraps a 256 x 256 PNG in a Windows icon file: png_to_ico.py <icon.png> <icon.ico>

Windows reads PNG-compressed icon images (since Vista) and scales them down for smaller sizes."""
import struct
import sys

png_path, ico_path = sys.argv[1], sys.argv[2]
with open(png_path, "rb") as source:
    png = source.read()
if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
    sys.exit(f"{png_path} is not a PNG image")
width, height = struct.unpack(">II", png[16:24])
if width > 256 or height > 256:
    sys.exit(f"{png_path} is larger than 256 x 256")

header = struct.pack("<HHH", 0, 1, 1)
# Width and height 0 mean 256; one plane, 32 bits a pixel; the image follows the 22-byte headers.
entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
with open(ico_path, "wb") as target:
    target.write(header + entry + png)

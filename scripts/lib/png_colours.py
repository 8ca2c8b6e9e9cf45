"""Prints the width, height and number of distinct colours of an 8-bit RGB
or RGBA PNG (what Qt saves a window's picture as), with only the standard
library: a blank or one-colour picture has a handful of colours."""
import struct
import sys
import zlib


def unfilter(rows, width, channels):
    stride = width * channels
    previous = bytearray(stride)
    for row in rows:
        kind, line = row[0], bytearray(row[1:])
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
        yield bytes(line)
        previous = line


def main(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path} is not a PNG file.")
    offset, idat = 8, b""
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        chunk = data[offset + 8:offset + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", chunk[:10])
        elif kind == b"IDAT":
            idat += chunk
        offset += 12 + length
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None:
        sys.exit(f"{path} is not an 8-bit RGB or RGBA PNG.")
    raw = zlib.decompress(idat)
    stride = 1 + width * channels
    rows = (raw[y * stride:(y + 1) * stride] for y in range(height))
    colours = set()
    for line in unfilter(rows, width, channels):
        colours.update(line[x:x + channels] for x in range(0, len(line), channels))
    print(width, height, len(colours))


main(sys.argv[1])

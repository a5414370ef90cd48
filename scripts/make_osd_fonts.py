#!/usr/bin/env python3
"""Writes the OSD chips' test fonts into data/: CG2412.BIN (the 1080-line standards) and
CG1612.BIN (every other standard), each 128 characters of 64 pieces of 9 bytes (73,728
bytes), sent to the chips as they stand.

They are test data of the right size and layout, not drawn characters: each character's
block starts with its code and the font's size, and the rest is a pattern of the character
and piece numbers, so that a load that sends a byte out of place or stops short shows in the
chips' font memory. Run it again only to remake them (the output is always the same)."""
import pathlib

CHARS, PIECES, PIECE_BYTES = 128, 64, 9


def font(rows, cols):
    out = bytearray()
    for c in range(CHARS):
        for p in range(PIECES):
            for k in range(PIECE_BYTES):
                if p == 0 and k < 3:
                    out.append((c, rows, cols)[k])
                else:
                    out.append((c * 31 + p * 9 + k + rows * 7) & 0xFF)
    assert len(out) == CHARS * PIECES * PIECE_BYTES
    return bytes(out)


def main():
    data = pathlib.Path(__file__).resolve().parent.parent / "data"
    for name, rows, cols in (("CG2412.BIN", 24, 12), ("CG1612.BIN", 16, 12)):
        (data / name).write_bytes(font(rows, cols))


if __name__ == "__main__":
    main()

"""Shared helpers of the table generators: single-precision C++ literals."""
import struct


def f32(x):
    """x rounded to single precision."""
    return struct.unpack("f", struct.pack("f", x))[0]


def float_literal(x):
    """The shortest C++ float literal that reads back as x rounded to single precision."""
    text = f"{f32(x):.9g}"
    if "e" not in text and "." not in text:
        text += ".0"
    return text + "f"

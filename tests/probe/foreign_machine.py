#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a copy of a library whose header names another machine.

    foreign_machine.py <library> <copy>

An ELF file's e_machine and a PE image's COFF machine become aarch64, or
x86-64 when the library is built for aarch64; nothing else of it changes.
"""
import struct
import sys

ELF_X86_64, ELF_AARCH64 = 62, 183
PE_X86_64, PE_AARCH64 = 0x8664, 0xAA64


def foreign(data: bytearray) -> None:
    if data[:4] == b"\x7fELF":
        order = "<" if data[5] == 1 else ">"
        (machine,) = struct.unpack_from(order + "H", data, 18)
        struct.pack_into(order + "H", data, 18, ELF_X86_64 if machine == ELF_AARCH64 else ELF_AARCH64)
    elif data[:2] == b"MZ":
        (signature,) = struct.unpack_from("<I", data, 0x3C)
        (machine,) = struct.unpack_from("<H", data, signature + 4)
        struct.pack_into("<H", data, signature + 4, PE_X86_64 if machine == PE_AARCH64 else PE_AARCH64)
    else:
        sys.exit(f"{sys.argv[1]}: neither an ELF file nor a PE image")


def main() -> None:
    with open(sys.argv[1], "rb") as library:
        data = bytearray(library.read())
    foreign(data)
    with open(sys.argv[2], "wb") as copy:
        copy.write(data)


if __name__ == "__main__":
    main()

# SPDX-License-Identifier: MIT
"""Files that are no library this interpreter can load, given to load() by
path: each raises LoadError, in the probe's words, before the system's
loader maps it, which for a file cut short would kill the process with
SIGBUS. Each load runs in a child interpreter, so that a regression shows as
the child's death by a signal rather than as pytest's. PE images, which
reach a loader on Windows only, are judged by the check itself, for a
Windows interpreter."""

from __future__ import annotations

import os
import pathlib
import struct
import subprocess
import sys
from typing import Callable, NamedTuple

import pytest

import vistrel
from vistrel import _headers

# The machines a driver of this build may be for, by their ELF and PE
# numbers, and the machine of the other word size in each family.
ELF_NAMES = {62: "x86-64", 3: "x86", 183: "aarch64", 40: "arm"}
PE_CODES = {"x86-64": 0x8664, "x86": 0x14C, "aarch64": 0xAA64, "arm": 0x1C4}
OTHER_WORD_SIZE = {62: 3, 3: 62, 183: 40, 40: 183}
PT_LOAD = 1

# Loads the file the command line names, and says how it was refused.
LOAD = ("import sys, vistrel\n"
        "try:\n"
        "    print(vistrel.load(sys.argv[1]).name)\n"
        "except vistrel.LoadError as error:\n"
        "    sys.exit(f'{type(error).__name__}: {error}')\n")


class Elf(NamedTuple):
    """The built driver's file and what its header says."""

    data: bytes
    wide: bool
    machine: int
    table: int  # the program headers' offset
    entry_size: int
    loads: list[tuple[int, int]]  # each loaded segment's offset and size in the file

    @property
    def kind(self) -> str:
        return "ELF 64-bit" if self.wide else "ELF 32-bit"

    def with_header(self, *, file_class: int | None = None, order: int | None = None,
                    machine: int | None = None) -> bytes:
        """The file with its class, byte order or machine changed, the
        machine written in the byte order the file then has."""
        header = bytearray(self.data)
        header[4] = file_class or header[4]
        header[5] = order or header[5]
        struct.pack_into("<H" if header[5] == 1 else ">H", header, 18, self.machine if machine is None else machine)
        return bytes(header)


@pytest.fixture(scope="module")
def driver_file(blank: vistrel.Driver) -> Elf:
    with open(blank.path, "rb") as file:
        data = file.read()
    if data[:4] != b"\x7fELF" or data[5] != 1:
        pytest.skip("the driver's file is no little-endian ELF file")
    wide = data[4] == 2
    (machine,) = struct.unpack_from("<H", data, 18)
    if machine not in ELF_NAMES:
        pytest.skip(f"no machine of the tests' for ELF machine {machine}")
    table, entry_size, count = struct.unpack_from("<Q14xHH" if wide else "<I10xHH", data, 32 if wide else 28)
    loads = []
    for index in range(count):
        entry = table + index * entry_size
        kind, offset, size = (struct.unpack_from("<I4xQ16xQ", data, entry) if wide
                              else struct.unpack_from("<II8xI", data, entry))
        if kind == PT_LOAD:
            loads.append((offset, size))
    return Elf(data, wide, machine, table, entry_size, loads)


def load_in_child(path: pathlib.Path) -> subprocess.CompletedProcess[str]:
    package = os.path.dirname(os.path.dirname(os.path.abspath(vistrel.__file__)))
    search = os.pathsep.join(filter(None, (package, os.environ.get("PYTHONPATH"))))
    return subprocess.run([sys.executable, "-c", LOAD, str(path)], capture_output=True, text=True,
                          env={**os.environ, "PYTHONPATH": search}, timeout=60)


def bad_files(elf: Elf) -> list[tuple[str, bytes, str]]:
    """(what, the file's bytes, the words load() refuses it with)."""
    native = ELF_NAMES[elf.machine]
    foreign = 62 if native == "aarch64" else 183
    other = ELF_NAMES[OTHER_WORD_SIZE[elf.machine]]
    other_kind = "ELF 32-bit" if elf.wide else "ELF 64-bit"
    outside = "an ELF file whose loaded segments lie outside it"
    rows = [
        ("empty", b"", "neither an ELF file nor a PE image"),
        ("text", b"not a library\n" * 8, "neither an ELF file nor a PE image"),
        ("cut before the byte order", elf.data[:5], "an ELF file of unknown class or byte order"),
        ("cut inside the header", elf.data[:40], "an ELF file whose header is cut short"),
        ("cut inside the program headers", elf.data[:elf.table + elf.entry_size + 8],
         "an ELF file whose program headers lie outside it"),
        ("cut one byte short", elf.data[:max(offset + size for offset, size in elf.loads) - 1], outside),
        ("another machine", elf.with_header(machine=foreign),
         f"built for {ELF_NAMES[foreign]} ({elf.kind}); this probe loads {native} drivers"),
        ("another machine, cut short", elf.with_header(machine=foreign)[:40],
         f"built for {ELF_NAMES[foreign]} ({elf.kind}); this probe loads {native} drivers"),
        ("another word size", elf.with_header(file_class=1 if elf.wide else 2, machine=OTHER_WORD_SIZE[elf.machine]),
         f"built for {other} ({other_kind}); this probe loads {native} drivers ({elf.kind})"),
        ("another byte order", elf.with_header(order=2),
         f"built for {native} ({elf.kind} big-endian); this probe loads {native} drivers ({elf.kind})"),
        ("a Windows DLL", pe_image(PE_CODES[native], wide=elf.wide),
         f"built for {native} ({'PE32+' if elf.wide else 'PE32'}); this probe loads {native} drivers ({elf.kind})"),
    ]
    # Cut in the middle of each loaded segment: the pages after the cut
    # are mapped with nothing behind them.
    for number, (offset, size) in enumerate(elf.loads):
        rows.append((f"cut inside loaded segment {number}", elf.data[:offset + size // 2], outside))
    return rows


def test_bad_files_raise_load_error(driver_file: Elf, tmp_path: pathlib.Path) -> None:
    seen, expected = {}, {}
    for what, data, words in bad_files(driver_file):
        path = tmp_path / f"{what.replace(' ', '-')}.so"
        path.write_bytes(data)
        child = load_in_child(path)
        seen[what] = (child.returncode, child.stderr)
        expected[what] = (1, f"LoadError: no vistrel driver loaded:\n  {path}: does not load: {words}\n")
    assert seen == expected


def test_the_driver_loads_whole_and_cut_after_its_segments(driver_file: Elf, tmp_path: pathlib.Path) -> None:
    end = max(offset + size for offset, size in driver_file.loads)
    for what, data in (("copy", driver_file.data), ("cut", driver_file.data[:end])):
        path = tmp_path / f"{what}.so"
        path.write_bytes(data)
        child = load_in_child(path)
        assert (child.returncode, child.stdout, child.stderr) == (0, "blank\n", ""), what


def pe_image(machine: int, *, wide: bool = True, magic: int | None = None) -> bytes:
    """A DLL's headers and one section of 0x200 bytes at 0x200."""
    optional_size = 240 if wide else 224
    optional = bytearray(optional_size)
    struct.pack_into("<H", optional, 0, magic or (0x20B if wide else 0x10B))
    struct.pack_into("<I", optional, 108 if wide else 92, 16)  # the number of directories
    coff = struct.pack("<4sHHIIIHH", b"PE\0\0", machine, 1, 0, 0, 0, optional_size, 0x2102)
    section = struct.pack("<8sIIIIIIHHI", b".text", 0x200, 0x1000, 0x200, 0x200, 0, 0, 0, 0, 0x60000020)
    headers = bytearray(0x200)
    headers[:2] = b"MZ"
    struct.pack_into("<I", headers, 0x3C, 0x40)
    headers[0x40:0x40 + len(coff) + optional_size + len(section)] = coff + optional + section
    return bytes(headers) + b"\xCC" * 0x200


# The package's tests run on Linux only.
WINDOWS = _headers.BuiltFor("x86-64", "PE32+")
PE_FILES: list[tuple[str, Callable[[], bytes], str | None]] = [
    ("whole", lambda: pe_image(0x8664), None),
    ("cut before its signature", lambda: pe_image(0x8664)[:0x42], "an MZ file that is not a PE image"),
    ("an unknown optional header", lambda: pe_image(0x8664, magic=0x107),
     "built for x86-64 (PE); this probe loads x86-64 drivers (PE32+)"),
    ("cut inside its optional header", lambda: pe_image(0x8664)[:0x80], "a PE image whose headers are cut short"),
    ("cut inside its section table", lambda: pe_image(0x8664)[:0x40 + 24 + 240 + 20],
     "a PE image whose headers are cut short"),
    ("cut inside its section", lambda: pe_image(0x8664)[:0x300], "a PE image whose sections lie outside it"),
    ("another machine", lambda: pe_image(0xAA64), "built for aarch64 (PE32+); this probe loads x86-64 drivers"),
    ("another word size", lambda: pe_image(0x14C, wide=False),
     "built for x86 (PE32); this probe loads x86-64 drivers (PE32+)"),
    ("a machine with no name", lambda: pe_image(0x9041),
     "built for machine 0x9041 (PE32+); this probe loads x86-64 drivers"),
]


@pytest.mark.parametrize("what, image, words", PE_FILES, ids=[row[0] for row in PE_FILES])
def test_pe_images(what: str, image: Callable[[], bytes], words: str | None, tmp_path: pathlib.Path) -> None:
    path = tmp_path / "driver.dll"
    path.write_bytes(image())
    assert _headers.refusal(str(path), WINDOWS) == words


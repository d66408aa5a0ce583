# SPDX-License-Identifier: MIT
"""What a library's file says of itself in its headers, read before the
system's loader maps it.

The loader maps a file's segments as the headers place them: a file cut
short leaves pages that are mapped and have no bytes behind them, and the
first read of one kills the process with SIGBUS. So a file given by path is
checked first, in the probe's words: its header and its machine, and the
program headers of an ELF file (each loaded segment within the file) or the
section table of a PE image (each section's data within the file). Only
headers are read, each with a bounded read, whatever the file's size."""

from __future__ import annotations

import os
import platform
import stat
import struct
import sys
import sysconfig
from typing import BinaryIO, Dict, NamedTuple, Optional


class BuiltFor(NamedTuple):
    """The machine a file is built for ("x86-64", "aarch64"; empty for one
    that has no name here) and its kind ("ELF 64-bit", "ELF 32-bit
    big-endian", "PE32+")."""

    machine: str
    kind: str


# The machines by the numbers of ELF's e_machine and of PE's COFF header.
ELF_MACHINES: Dict[int, str] = {
    2: "sparc", 3: "x86", 8: "mips", 20: "powerpc", 21: "ppc64", 22: "s390", 40: "arm", 43: "sparc64",
    50: "ia64", 62: "x86-64", 183: "aarch64", 243: "riscv", 258: "loongarch",
}
PE_MACHINES: Dict[int, str] = {
    0x14C: "x86", 0x1C0: "arm", 0x1C2: "arm", 0x1C4: "arm", 0x200: "ia64", 0x5032: "riscv", 0x5064: "riscv",
    0x6264: "loongarch", 0x8664: "x86-64", 0xAA64: "aarch64",
}

_PT_LOAD = 1
_PE32 = 0x10B
_PE32_PLUS = 0x20B


def machine_name(names: Dict[int, str], code: int) -> str:
    """The name of machine `code` in the table `names`, or its number."""
    return names.get(code, f"machine 0x{code:X}")


def interpreter_built_for() -> Optional[BuiltFor]:
    """What this interpreter is built for, and so the libraries it loads;
    None where its loader takes neither ELF files nor PE images (macOS).
    The machine is the system's family of machines at the interpreter's
    word size, since a 32-bit interpreter on a 64-bit system sees the
    system's name; on Windows it is the interpreter's own build's."""
    wide = struct.calcsize("P") == 8
    if sys.platform == "win32":
        names = {"win-amd64": "x86-64", "win32": "x86", "win-arm64": "aarch64", "win-arm32": "arm"}
        return BuiltFor(names.get(sysconfig.get_platform(), ""), "PE32+" if wide else "PE32")
    if sys.platform == "darwin":
        return None
    system = platform.machine().lower()
    if system in ("x86_64", "amd64", "x86", "i386", "i486", "i586", "i686"):
        machine = "x86-64" if wide else "x86"
    elif system in ("aarch64", "arm64") or system.startswith("arm"):
        machine = "aarch64" if wide else "arm"
    else:
        machine = ""
    order = " big-endian" if sys.byteorder == "big" else ""
    return BuiltFor(machine, ("ELF 64-bit" if wide else "ELF 32-bit") + order)


def machine_mismatch(file: BuiltFor, host: BuiltFor) -> Optional[str]:
    """Why `host` cannot load a file built for `file`, with the host's kind
    too when the kinds differ; None when they match, or the host's machine
    has no name."""
    if not host.machine or file == host:
        return None
    return (f"built for {file.machine} ({file.kind}); this probe loads {host.machine} drivers"
            + ("" if file.kind == host.kind else f" ({host.kind})"))


class _File:
    """Bounded reads of an open file of known size: none reaches past its
    end."""

    def __init__(self, file: BinaryIO, size: int) -> None:
        self._file = file
        self.size = size

    def read(self, at: int, count: int) -> Optional[bytes]:
        """The `count` bytes at `at`; None when they are not all in the file."""
        if at < 0 or at + count > self.size:
            return None
        self._file.seek(at)
        data = self._file.read(count)
        return data if len(data) == count else None

    def unsigned(self, at: int, width: int, order: str = "<") -> Optional[int]:
        """The unsigned number of `width` bytes (2, 4 or 8) at `at`."""
        data = self.read(at, width)
        if data is None:
            return None
        value: int = struct.unpack(order + {2: "H", 4: "I", 8: "Q"}[width], data)[0]
        return value


# ---- ELF --------------------------------------------------------------------

def _elf_built_for(head: bytes) -> Optional[BuiltFor]:
    """What an ELF header says it is built for; None when its class, byte
    order or machine cannot be read."""
    if len(head) < 20 or head[4] not in (1, 2) or head[5] not in (1, 2):
        return None
    machine: int = struct.unpack_from("<H" if head[5] == 1 else ">H", head, 18)[0]
    kind = ("ELF 64-bit" if head[4] == 2 else "ELF 32-bit") + (" big-endian" if head[5] == 2 else "")
    return BuiltFor(machine_name(ELF_MACHINES, machine), kind)


def _elf_problem(file: _File, head: bytes) -> Optional[str]:
    """What is wrong with an ELF file's header or program headers."""
    if len(head) < 6 or head[4] not in (1, 2) or head[5] not in (1, 2):
        return "an ELF file of unknown class or byte order"
    wide = head[4] == 2
    order = "<" if head[5] == 1 else ">"
    if len(head) < (64 if wide else 52):
        return "an ELF file whose header is cut short"
    if wide:
        table: int = struct.unpack_from(order + "Q", head, 32)[0]
        entry_size, count = struct.unpack_from(order + "HH", head, 54)
    else:
        table = struct.unpack_from(order + "I", head, 28)[0]
        entry_size, count = struct.unpack_from(order + "HH", head, 42)
    # A program header: type, flags, offset, address, physical address,
    # size in the file, ... (64-bit); type, offset, address, physical
    # address, size in the file, ... (32-bit).
    layout = order + ("IIQQQQQQ" if wide else "IIIIIIII")
    if entry_size < struct.calcsize(layout):
        return "an ELF file whose header is cut short"
    ends = []
    for index in range(count):
        entry = file.read(table + index * entry_size, struct.calcsize(layout))
        if entry is None:
            return "an ELF file whose program headers lie outside it"
        fields = struct.unpack(layout, entry)
        kind, offset, size = (fields[0], fields[2], fields[5]) if wide else (fields[0], fields[1], fields[4])
        if kind == _PT_LOAD:
            ends.append(offset + size)
    if any(end > file.size for end in ends):
        return "an ELF file whose loaded segments lie outside it"
    return None


# ---- PE ---------------------------------------------------------------------

def _pe_signature(file: _File) -> Optional[int]:
    """Where an MZ file's PE signature is; None when it has none."""
    at = file.unsigned(0x3C, 4)
    return at if at is not None and file.read(at, 4) == b"PE\0\0" else None


def _pe_built_for(file: _File) -> Optional[BuiltFor]:
    """What a PE image's COFF header says it is built for; None when it
    cannot be read."""
    signature = _pe_signature(file)
    machine = None if signature is None else file.unsigned(signature + 4, 2)
    if signature is None or machine is None:
        return None
    # The optional header's magic tells PE32 from PE32+.
    magic = file.unsigned(signature + 24, 2)
    kind = "PE32+" if magic == _PE32_PLUS else "PE32" if magic == _PE32 else "PE"
    return BuiltFor(machine_name(PE_MACHINES, machine), kind)


def _pe_problem(file: _File) -> Optional[str]:
    """What is wrong with a PE image's headers or its section table."""
    signature = _pe_signature(file)
    if signature is None:
        return "an MZ file that is not a PE image"
    coff = signature + 4
    section_count = file.unsigned(coff + 2, 2)
    optional_size = file.unsigned(coff + 16, 2)
    optional = coff + 20
    magic = file.unsigned(optional, 2)
    if section_count is None or optional_size is None or magic not in (_PE32, _PE32_PLUS):
        return "a PE image with no optional header of a known kind"
    if file.unsigned(optional + (92 if magic == _PE32 else 108), 4) is None:
        return "a PE image whose headers are cut short"
    for index in range(section_count):
        # A section header of 40 bytes: its data's size in the file at 16,
        # and the data's offset at 20.
        entry = file.read(optional + optional_size + index * 40, 40)
        if entry is None:
            return "a PE image whose headers are cut short"
        size, offset = struct.unpack_from("<II", entry, 16)
        if size and offset + size > file.size:
            return "a PE image whose sections lie outside it"
    return None


def refusal(path: str, host: Optional[BuiltFor] = None) -> Optional[str]:
    """Why the library at `path` must not be loaded into an interpreter
    built for `host` (by default this one), in the probe's words: "built for
    aarch64 (ELF 64-bit); this probe loads x86-64 drivers", "an ELF file
    whose loaded segments lie outside it". None when its headers hold, and
    when it is no regular file or cannot be read, which the loader tells in
    its own words. Raises nothing."""
    if host is None:
        host = interpreter_built_for()
        if host is None:
            return None
    try:
        # A FIFO would block the open, and a device has no size to check.
        if not stat.S_ISREG(os.stat(path).st_mode):
            return None
        with open(path, "rb") as opened:
            file = _File(opened, os.fstat(opened.fileno()).st_size)
            head = file.read(0, min(64, file.size)) or b""
            elf = head[:4] == b"\x7fELF"
            if not elf and head[:2] != b"MZ":
                return "neither an ELF file nor a PE image"
            # The machine first, as the probe tells it: a file of another
            # machine is named so, whatever else is wrong with it.
            built = _elf_built_for(head) if elf else _pe_built_for(file)
            mismatch = None if built is None else machine_mismatch(built, host)
            if mismatch is not None:
                return mismatch
            return _elf_problem(file, head) if elf else _pe_problem(file)
    except OSError:
        return None

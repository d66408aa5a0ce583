# SPDX-License-Identifier: MIT
"""The package's table of the interface, and its records and sizes, held to
include/vistrel.h."""

from __future__ import annotations

import ctypes
import os
import re

import pytest

import vistrel
from vistrel import _interface


def header(source_dir: str) -> str:
    with open(os.path.join(source_dir, "include", "vistrel.h"), encoding="utf-8") as file:
        return file.read()


def squeeze(text: str) -> str:
    """A C type with no spaces around its stars: "const char *" as "const char*"."""
    return re.sub(r"\s*\*", "*", " ".join(text.split())).strip()


def test_the_functions_are_the_headers_in_its_order(source_dir: str) -> None:
    text = header(source_dir)
    body = re.search(r"#define VISTREL_FOR_EACH_FUNCTION\(X\)((?:[^\n]*\\\n)*[^\n]*)", text)
    assert body is not None, "vistrel.h has no VISTREL_FOR_EACH_FUNCTION"
    listed = re.findall(r"X\((\w+)\)", body.group(1))
    assert [name for name, _, _ in vistrel.FUNCTIONS] == listed


def test_each_signature_is_its_pointer_types(source_dir: str) -> None:
    text = header(source_dir)
    declared = {
        name: (squeeze(returns), tuple(squeeze(p) for p in parameters.split(",")) if squeeze(parameters) != "void" else ())
        for returns, name, parameters in re.findall(
            r"typedef\s+([^;()]+?)\s*\(VISTREL_CALL\s*\*\s*VISTREL_FN_(\w+)\)\s*\(([^)]*)\)\s*;", text)
    }
    assert {name: (returns, params) for name, returns, params in vistrel.FUNCTIONS} == declared


def test_every_c_type_has_its_ctypes_type() -> None:
    used = {t for _, returns, params in vistrel.FUNCTIONS for t in (returns, *params)}
    assert used <= set(_interface.C_TYPES)
    outputs = {p for _, _, params in vistrel.FUNCTIONS for p in params[1:] if p.endswith("*")}
    assert outputs - {"uint8_t*", "VistrelCameraInfo*"} <= set(_interface.OUTPUT_TYPES)


@pytest.mark.parametrize("macro, value", [
    ("VISTREL_ERROR_TEXT_SIZE", vistrel.ERROR_TEXT_SIZE),
    ("VISTREL_INFO_TEXT_SIZE", vistrel.INFO_TEXT_SIZE),
    ("VISTREL_WAIT_FOREVER", vistrel.WAIT_FOREVER),
])
def test_sizes_are_the_headers(source_dir: str, macro: str, value: int) -> None:
    found = re.search(rf"#define {macro} \(?(-?[0-9]+)\)?", header(source_dir))
    assert found is not None, macro
    assert int(found.group(1)) == value


def test_version_is_the_interfaces(source_dir: str) -> None:
    text = header(source_dir)
    parts = [re.search(rf"#define VISTREL_VERSION_{part} ([0-9]+)", text) for part in ("MAJOR", "MINOR", "PATCH")]
    assert all(parts)
    assert vistrel.__version__ == ".".join(part.group(1) for part in parts if part)


@pytest.mark.parametrize("record, struct", [
    (_interface.CameraInfoRecord, "VistrelCameraInfo"),
    (_interface.CamContextRecord, "CamContext"),
])
def test_records_are_the_headers(source_dir: str, record: type[ctypes.Structure], struct: str) -> None:
    body = re.search(rf"typedef struct {struct} \{{(.*?)\}} {struct};", header(source_dir), re.DOTALL)
    assert body is not None, struct
    fields = re.findall(r"(\w+)(?:\[\w+\])?;", re.sub(r"/\*.*?\*/", "", body.group(1)))
    assert [field[0] for field in record._fields_] == fields
    # Five words on a 32-bit target: two pointers and three 32-bit words.
    if record is _interface.CamContextRecord:
        assert ctypes.sizeof(record) >= 2 * ctypes.sizeof(ctypes.c_void_p) + 12

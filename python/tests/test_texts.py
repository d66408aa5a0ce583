# SPDX-License-Identifier: MIT
"""The family's texts the package tells its exceptions by, held to the
interface's headers, where the family defines them."""

from __future__ import annotations

import copy
import os
import pickle
import re

import pytest

import vistrel

# The package's name of each text, and the short name the family gives it.
TEXTS = [
    ("TEXT_NOT_IMPLEMENTED", "not_implemented"),
    ("TEXT_NO_CONTEXT", "no_context"),
    ("TEXT_MALLOC_FAILED", "malloc_failed"),
    ("TEXT_TOO_HIGH_CAMERA_NUMBER", "too_high_camera_number"),
    ("TEXT_NEGATIVE_CAMERA_NUMBER", "negative_camera_number"),
]


def read(path: str) -> str:
    with open(path, encoding="utf-8") as file:
        return file.read()


def family_text(source_dir: str, short_name: str) -> str:
    """The text as the family defines it: the VISTREL_TEXT_<NAME> macro of
    vistrel.h."""
    header = read(os.path.join(source_dir, "include", "vistrel.h"))
    macro = re.search(rf'#define VISTREL_TEXT_{short_name.upper()}\s+"([^"]*)"', header)
    assert macro is not None, f"vistrel.h defines no VISTREL_TEXT_{short_name.upper()}"
    return macro.group(1)


@pytest.mark.parametrize("attribute, short_name", TEXTS)
def test_text_is_the_familys(source_dir: str, attribute: str, short_name: str) -> None:
    assert getattr(vistrel, attribute) == family_text(source_dir, short_name)


# Messages as a driver may give them, and what each raises.
MESSAGES = [
    (b"src/x.cpp (12): Function not implemented.\n", vistrel.FunctionNotImplemented, "src/x.cpp", 12),
    (b"src/x.cpp (3): no CamContext specified (NULL argument)\n", vistrel.NoContext, "src/x.cpp", 3),
    (b"src/x.cpp (40): malloc failed\n", vistrel.OutOfMemory, "src/x.cpp", 40),
    (b"src/x.cpp (7): requested too high camera number\n", vistrel.NoSuchCamera, "src/x.cpp", 7),
    (b"src/x.cpp (8): requested negative camera number\n", vistrel.NoSuchCamera, "src/x.cpp", 8),
    # A driver's own text, and a Windows path with a space and parentheses.
    (b"C:\\my driver (2)\\x.c (9): no such trigger source\n", vistrel.DriverError, "C:\\my driver (2)\\x.c", 9),
]


@pytest.mark.parametrize("raw, kind, file, line", MESSAGES)
def test_message_in_the_familys_form(raw: bytes, kind: type[vistrel.DriverError], file: str, line: int) -> None:
    error = vistrel._errors.error_from_message(raw, -1, "f")
    assert type(error) is kind
    assert (error.file, error.line, error.code, error.function) == (file, line, -1, "f")
    assert error.text == raw.decode().rsplit("): ", 1)[1][:-1]
    assert str(error) == raw.decode()[:-1]


# Messages not in the family's form: DriverError itself, with the raw text,
# even where a family text is in them.
@pytest.mark.parametrize("raw", [
    b"src/x.cpp: requested too high camera number\n",  # no line
    b"src/x.cpp (12): Function not implemented.",  # no newline
    b"src/x.cpp (twelve): malloc failed\n",
    b"malloc failed\n",
    b"\xff\xfe (1) not text\n",
])
def test_message_not_in_the_familys_form(raw: bytes) -> None:
    error = vistrel._errors.error_from_message(raw, -1, "f")
    assert type(error) is vistrel.DriverError
    assert (error.file, error.line) == (None, None)
    assert error.text == raw.decode(errors="replace")
    assert str(error) == error.text.rstrip("\n")


def test_empty_message_names_the_function() -> None:
    error = vistrel._errors.error_from_message(b"", -1, "vistrel_get_camera_info")
    assert type(error) is vistrel.DriverError
    assert error.text == ""
    assert str(error) == "vistrel_get_camera_info failed (code -1) with no message"


def failures() -> list[Exception]:
    """An exception of each kind the package raises of its own."""
    refused = vistrel._errors.error_from_message(b"src/x.cpp (7): requested too high camera number\n", -1, "f")
    unformed = vistrel._errors.error_from_message(b"no form", -1, "g")
    empty = vistrel._errors.error_from_message(b"", 0, "h")
    return [refused, unformed, empty, vistrel.LoadError("p: not a vistrel driver", "p", ("vistrel_startup",)),
            vistrel.DriverNotFound("p: no such file", "p")]


@pytest.mark.parametrize("error", failures(), ids=lambda error: type(error).__name__)
@pytest.mark.parametrize("how", ["pickle", "copy", "deepcopy"])
def test_errors_pickle_and_copy_whole(error: Exception, how: str) -> None:
    made: Exception
    if how == "pickle":
        made = pickle.loads(pickle.dumps(error))
    else:
        made = getattr(copy, how)(error)
    assert type(made) is type(error)
    assert (str(made), made.args, vars(made)) == (str(error), error.args, vars(error))
    if isinstance(error, OSError):
        assert isinstance(made, OSError)
        assert (made.errno, made.strerror, made.filename) == (error.errno, error.strerror, error.filename)

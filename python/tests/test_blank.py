# SPDX-License-Identifier: MIT
"""The blank driver through the package: its name, no cameras, and each of
its refusals as the exception of its text, with the source line that raised
it."""

from __future__ import annotations

import os
import re
from typing import Any, Callable

import pytest

import vistrel
from vistrel import _interface

BLANK_SOURCE = "src/vistrel_blank.cpp"


def raising_function(source_dir: str, line: int) -> str:
    """The function of the blank driver's source whose body holds `line`,
    which must raise."""
    with open(os.path.join(source_dir, BLANK_SOURCE), encoding="utf-8") as file:
        lines = file.read().split("\n")
    assert 0 < line <= len(lines)
    assert "RAISE" in lines[line - 1] or "NO_CONTEXT" in lines[line - 1], lines[line - 1]
    for number in range(line - 1, -1, -1):
        defined = re.search(r"VISTREL_CALL (\w+)\(", lines[number])
        if defined:
            return defined.group(1)
    raise AssertionError(f"line {line} is in no function")


def check_refusal(error: vistrel.DriverError, kind: type[vistrel.DriverError], text: str, function: str,
                  source_dir: str) -> None:
    assert type(error) is kind
    assert error.code == -1
    assert error.text == text
    assert error.function == function
    assert error.file is not None and error.file.replace("\\", "/") == BLANK_SOURCE
    assert error.line is not None
    assert raising_function(source_dir, error.line) == function
    assert str(error) == f"{error.file} ({error.line}): {text}"


def test_name_and_cameras(blank: vistrel.Driver) -> None:
    assert blank.name == "blank"
    assert blank.camera_count == 0
    blank.startup()
    blank.shutdown()
    assert blank.camera_count == 0


@pytest.mark.parametrize("number, text", [
    (0, vistrel.TEXT_TOO_HIGH_CAMERA_NUMBER),
    (2**31 - 1, vistrel.TEXT_TOO_HIGH_CAMERA_NUMBER),
    (-1, vistrel.TEXT_NEGATIVE_CAMERA_NUMBER),
    (-(2**31), vistrel.TEXT_NEGATIVE_CAMERA_NUMBER),
])
def test_camera_numbers_are_refused(blank: vistrel.Driver, source_dir: str, number: int, text: str) -> None:
    with pytest.raises(vistrel.NoSuchCamera) as info:
        blank.camera_info(number)
    check_refusal(info.value, vistrel.NoSuchCamera, text, "vistrel_get_camera_info", source_dir)
    with pytest.raises(vistrel.NoSuchCamera) as opened:
        blank.open(number, num_buffers=4, mode_number=1)
    check_refusal(opened.value, vistrel.NoSuchCamera, text, "new_CamContext", source_dir)


def null_arguments(parameters: tuple[str, ...]) -> list[Any]:
    """Arguments for a call with a null context: zeros and null outputs."""
    return [0.0 if p == "double" else 0 if p == "int32_t" else None for p in parameters]


OPERATIONS = [name for name, _, params in vistrel.FUNCTIONS if params[:1] == ("CamContext*",)]


@pytest.mark.parametrize("function", OPERATIONS)
def test_null_context_is_refused(blank: vistrel.Driver, source_dir: str, function: str) -> None:
    _, parameters = _interface.SIGNATURES[function]
    with pytest.raises(vistrel.NoContext) as refused:
        blank.call(function, *null_arguments(parameters))
    check_refusal(refused.value, vistrel.NoContext, vistrel.TEXT_NO_CONTEXT, function, source_dir)


def test_each_refusal_has_a_line_of_its_own(blank: vistrel.Driver) -> None:
    lines = set()
    for function in OPERATIONS:
        try:
            blank.call(function, *null_arguments(_interface.SIGNATURES[function][1]))
        except vistrel.NoContext as error:
            lines.add(error.line)
    assert len(lines) == len(OPERATIONS)


def test_a_call_that_succeeds_after_a_refusal_raises_nothing(blank: vistrel.Driver) -> None:
    with pytest.raises(vistrel.NoSuchCamera):
        blank.camera_info(0)
    # The error state is sticky in the driver; the package clears it first.
    assert blank.name == "blank"


def test_default_search_finds_the_blank_driver(blank_path: str | None, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.delenv("VISTREL_DRIVER", raising=False)
    if blank_path is not None:
        # The loader's search path, as an installed driver is found.
        lib = os.path.dirname(os.path.abspath(blank_path))
        if lib not in os.environ.get("LD_LIBRARY_PATH", "").split(os.pathsep):
            pytest.skip("the blank driver's directory is not on LD_LIBRARY_PATH")
    driver = vistrel.load()
    assert driver.name == "blank"
    assert os.path.basename(driver.path) == vistrel.blank_driver_file_name()


def test_loading_errors(tmp_path: Any, fault_path: Callable[[str], str]) -> None:
    missing = str(tmp_path / "no-such-driver.so")
    with pytest.raises(vistrel.LoadError, match="no such file"):
        vistrel.load(missing)
    not_a_library = tmp_path / "text.so"
    not_a_library.write_text("not a library")
    with pytest.raises(vistrel.LoadError, match="does not load"):
        vistrel.load(str(not_a_library))

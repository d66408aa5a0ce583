# SPDX-License-Identifier: MIT
"""The blank driver through the package: its name, no cameras, and each of
its refusals as the exception of its text, with the source line that raised
it."""

from __future__ import annotations

import errno
import os
import pathlib
from typing import Any

import pytest

import vistrel
from vistrel import _interface

from conftest import RaiseSite

BLANK_SOURCE = "src/vistrel_blank.cpp"

# The name the driver's source gives each of the family's texts.
TEXT_NAMES = {
    vistrel.TEXT_NOT_IMPLEMENTED: "not_implemented",
    vistrel.TEXT_NO_CONTEXT: "no_context",
    vistrel.TEXT_MALLOC_FAILED: "malloc_failed",
    vistrel.TEXT_TOO_HIGH_CAMERA_NUMBER: "too_high_camera_number",
    vistrel.TEXT_NEGATIVE_CAMERA_NUMBER: "negative_camera_number",
}


def check_refusal(error: vistrel.DriverError, kind: type[vistrel.DriverError], text: str, function: str,
                  raise_sites: list[RaiseSite]) -> None:
    assert type(error) is kind
    assert error.code == -1
    assert error.text == text
    assert error.function == function
    assert error.file is not None and error.file.replace("\\", "/") == BLANK_SOURCE
    assert error.line is not None
    # The line is that of a statement of the function that raises this text.
    raising = [site for site in raise_sites if site.first_line <= error.line <= site.last_line]
    assert [(site.function, site.text) for site in raising] == [(function, TEXT_NAMES[text])], error.line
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
def test_camera_numbers_are_refused(blank: vistrel.Driver, raise_sites: list[RaiseSite], number: int,
                                     text: str) -> None:
    with pytest.raises(vistrel.NoSuchCamera) as info:
        blank.camera_info(number)
    check_refusal(info.value, vistrel.NoSuchCamera, text, "vistrel_get_camera_info", raise_sites)
    with pytest.raises(vistrel.NoSuchCamera) as opened:
        blank.open(number, num_buffers=4, mode_number=1)
    check_refusal(opened.value, vistrel.NoSuchCamera, text, "new_CamContext", raise_sites)


def null_arguments(parameters: tuple[str, ...]) -> list[Any]:
    """Arguments for a call with a null context: zeros and null outputs."""
    return [0.0 if p == "double" else 0 if p == "int32_t" else None for p in parameters]


OPERATIONS = [name for name, _, params in vistrel.FUNCTIONS if params[:1] == ("CamContext*",)]


@pytest.mark.parametrize("function", OPERATIONS)
def test_null_context_is_refused(blank: vistrel.Driver, raise_sites: list[RaiseSite], function: str) -> None:
    _, parameters = _interface.SIGNATURES[function]
    with pytest.raises(vistrel.NoContext) as refused:
        blank.call(function, *null_arguments(parameters))
    check_refusal(refused.value, vistrel.NoContext, vistrel.TEXT_NO_CONTEXT, function, raise_sites)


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
    # The file the search found, whichever candidate it was: the one loaded
    # already, when it was (one file has one path, the first it was loaded by).
    assert os.path.isabs(driver.path) and os.path.isfile(driver.path)
    if blank_path is None:
        assert os.path.basename(driver.path) == vistrel.blank_driver_file_name()
    else:
        assert os.path.samefile(driver.path, blank_path)


def test_paths_of_every_kind(blank_path: str | None, blank: vistrel.Driver) -> None:
    if blank_path is None:
        pytest.skip("no --blank-driver: the path the others are made from")
    paths: tuple[vistrel.StrOrBytesPath, ...] = (blank_path, pathlib.Path(blank_path), os.fsencode(blank_path))
    for given in paths:
        driver = vistrel.load(given)
        assert (driver.name, driver.path) == ("blank", blank.path)
        assert repr(driver) == f"<vistrel.Driver 'blank' from {blank.path!r}>"


def test_loading_errors(tmp_path: pathlib.Path) -> None:
    missing = str(tmp_path / "no-such-driver.so")
    paths: tuple[vistrel.StrOrBytesPath, ...] = (missing, pathlib.Path(missing), os.fsencode(missing))
    for given in paths:
        with pytest.raises(vistrel.LoadError, match="no such file") as refused:
            vistrel.load(given)
        error = refused.value
        assert isinstance(error, FileNotFoundError) and isinstance(error, vistrel.DriverNotFound)
        assert (error.errno, error.filename, error.path) == (errno.ENOENT, missing, missing)
    not_a_library = tmp_path / "text.so"
    not_a_library.write_text("not a library")
    with pytest.raises(vistrel.LoadError, match="does not load") as refused:
        vistrel.load(str(not_a_library))
    assert not isinstance(refused.value, FileNotFoundError)
    # Not the process itself, as the loader takes an empty name.
    with pytest.raises(ValueError, match="empty"):
        vistrel.load("")

# SPDX-License-Identifier: MIT
"""The test drivers of tests/probe that break the error model: what the
package raises for a message that is malformed, missing or left from before,
and for libraries that are not whole drivers."""

from __future__ import annotations

import os
from typing import Callable

import pytest

import vistrel

FAULT_SOURCE = "tests/probe/broken_driver.c"
Drivers = Callable[[str], vistrel.Driver]


def test_malformed_message_raises_driver_error_with_the_raw_text(fault_driver: Drivers) -> None:
    driver = fault_driver("broken_message_form")  # the too-high refusal lacks its line
    with pytest.raises(vistrel.DriverError) as refused:
        driver.open(0)
    error = refused.value
    assert type(error) is vistrel.DriverError
    assert (error.file, error.line, error.code) == (None, None, -1)
    assert error.text == f"{FAULT_SOURCE}: {vistrel.TEXT_TOO_HIGH_CAMERA_NUMBER}\n"
    assert str(error) == error.text[:-1]
    # Its other refusals keep the form.
    with pytest.raises(vistrel.NoSuchCamera) as negative:
        driver.open(-1)
    assert negative.value.file == FAULT_SOURCE


def test_a_refusal_with_no_error_recorded(fault_driver: Drivers) -> None:
    driver = fault_driver("broken_error_code")  # new_CamContext refuses but leaves the code at 0
    with pytest.raises(vistrel.DriverError) as refused:
        driver.open(0)
    assert type(refused.value) is vistrel.DriverError
    assert (refused.value.code, refused.value.function) == (0, "new_CamContext")
    assert "recorded no error" in str(refused.value)
    # The refusal that does set the code is told as usual.
    with pytest.raises(vistrel.NoSuchCamera):
        driver.camera_info(0)


def test_a_message_left_from_before_raises_nothing(fault_driver: Drivers) -> None:
    driver = fault_driver("broken_stale_state")  # a message before any failure
    assert driver.name == "broken"
    assert driver.camera_count == 0
    with pytest.raises(vistrel.NoSuchCamera) as refused:
        driver.camera_info(3)
    assert refused.value.text == vistrel.TEXT_TOO_HIGH_CAMERA_NUMBER


def test_a_message_wiped_by_clearing_is_read_fresh(fault_driver: Drivers) -> None:
    driver = fault_driver("broken_clear_wipes")  # clearing empties the message too
    for number, text in [(0, vistrel.TEXT_TOO_HIGH_CAMERA_NUMBER), (-1, vistrel.TEXT_NEGATIVE_CAMERA_NUMBER)]:
        with pytest.raises(vistrel.NoSuchCamera) as refused:
            driver.camera_info(number)
        assert refused.value.text == text


def test_texts_with_no_nul_are_read_with_a_bound(fault_driver: Drivers) -> None:
    # The name and the message have no NUL and end where a page that may not
    # be read starts: a read past the bound would crash the process.
    driver = fault_driver("broken_unterminated")
    assert driver.name == "n" * 256
    with pytest.raises(vistrel.DriverError) as refused:
        driver.open(0)
    assert type(refused.value) is vistrel.DriverError
    assert refused.value.text == "x" * vistrel.ERROR_TEXT_SIZE


@pytest.mark.parametrize("kind, missing", [
    ("broken_no_startup", ("vistrel_startup",)),
    ("partial_driver", ("vistrel_startup", "vistrel_shutdown")),  # and every camera operation
])
def test_library_lacking_functions(fault_path: Callable[[str], str], kind: str, missing: tuple[str, ...]) -> None:
    path = fault_path(kind)
    with pytest.raises(vistrel.LoadError) as refused:
        vistrel.load(path)
    assert refused.value.path == path
    assert refused.value.missing[:len(missing)] == missing
    assert "not a vistrel driver" in str(refused.value)
    assert ", ".join(refused.value.missing) in str(refused.value)


def test_library_with_none_of_the_functions(fault_path: Callable[[str], str]) -> None:
    path = fault_path("not_a_driver")
    with pytest.raises(vistrel.LoadError, match=f"exports none of the {len(vistrel.FUNCTIONS)} functions") as refused:
        vistrel.load(path)
    assert len(refused.value.missing) == len(vistrel.FUNCTIONS)


def test_environment_names_the_driver(fault_path: Callable[[str], str], monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setenv("VISTREL_DRIVER", fault_path("broken_sound"))
    driver = vistrel.load()
    assert driver.name == "broken"
    assert os.path.samefile(driver.path, fault_path("broken_sound"))
    monkeypatch.setenv("VISTREL_DRIVER", fault_path("broken_no_such_fault"))
    with pytest.raises(vistrel.LoadError, match="broken_no_such_fault"):
        vistrel.load()

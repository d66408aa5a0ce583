# SPDX-License-Identifier: MIT
"""The JSON report: the facts of a driver, the same facts as the text
report says, and every other outcome as a JSON object too, with its error."""

from __future__ import annotations

import re
from typing import Any

import pytest

import harness
from harness import BLANK, INTERFACE, broken, library

REFUSAL = r"src[/\\]vistrel_blank\.cpp \([0-9]+\): requested too high camera number"
# The functions the partial driver exports (partial_driver.c).
PARTIAL_EXPORTS = ("vistrel_clear_error", "vistrel_have_error", "vistrel_get_error_string",
                   "vistrel_get_driver_name", "vistrel_get_num_cameras", "vistrel_get_camera_info",
                   "new_CamContext", "delete_CamContext")


def text_report(report: Any) -> str:
    """The text report, as the JSON report says it."""
    def shown(value: Any) -> str:
        return "(not exported)" if value is None else str(value)

    functions = report["functions"]
    text = (f"driver:        {report['path']}\nname:          {shown(report['name'])}\n"
            f"functions:     {functions['found']} of {functions['total']} found\n")
    text += "".join(f"  missing:     {function}\n" for function in functions["missing"])
    text += f"cameras:       {shown(report['camera_count'])}\n"
    for camera in report["cameras"]:
        if camera["error"] is None:
            text += f"camera {camera['index']}:      {camera['vendor']} {camera['model']}, serial {camera['serial']}\n"
        else:
            text += f"camera {camera['index']}:      no info: {camera['error']}\n"
    for opening in report["open"]:
        if opening["opened"]:
            text += f"open camera {opening['device_number']}: opened\n"
        else:
            error = "(no error recorded)" if opening["error"] is None else opening["error"]
            text += f"open camera {opening['device_number']}: refused: {error}\n"
    if "isolation" in report:
        text += f"isolation:     {report['isolation']}\n"
    return text


# (name, driver, exit status, its name, functions it exports (None: all),
# cameras, camera 0's refusal (None: it opens), memcheck watches the
# children)
REPORTS = [
    pytest.param(BLANK, 0, "blank", None, 0, REFUSAL, True, id="blank"),
    pytest.param(library("partial_driver"), 3, "partial", PARTIAL_EXPORTS, 1, None, False, id="partial"),
]


@pytest.mark.parametrize("driver, status, name, exported, cameras, refusal, watched", REPORTS)
def test_report(schema: harness.Validate, driver: str, status: int, name: str, exported: tuple[str, ...] | None, cameras: int,
                refusal: str | None, watched: bool) -> None:
    text = harness.run([driver], watch_children=watched)
    harness.expect(text, status)
    run = harness.run(["--json", driver], watch_children=watched)
    harness.expect(run, status)
    report = schema(run)
    assert run.err == "", f"the probe wrote to stderr\n{run}"

    missing = [] if exported is None else [function for function in INTERFACE if function not in exported]
    assert report["format_version"] == 4
    assert report["probe_version"] == harness.VERSION
    assert report["mode"] == "report"
    assert (report["error"] is None) == (status == 0), run
    if status != 0:
        assert isinstance(report["error"], str)
    assert report["path"] == driver
    assert report["name"] == name
    assert report["functions"]["total"] == len(INTERFACE)
    assert report["functions"]["found"] == len(INTERFACE) - len(missing)
    assert report["functions"]["missing"] == missing
    assert report["camera_count"] == cameras
    assert len(report["cameras"]) == cameras
    first = report["open"][0]
    assert first["device_number"] == 0
    if refusal is None:
        assert first["opened"] is True and first["error"] is None, run
    else:
        assert first["opened"] is False and re.search(refusal, first["error"]), run

    assert text.out == text_report(report), f"the text report differs from the JSON one\n{text}"


# Every other outcome: (name, arguments, exit status, mode, what the error
# tells, "<PATH>" standing for the last argument matched literally).
NO_SUCH_DRIVER = str(harness.SOURCE_DIR / "no-such-driver")
ERRORS = [
    pytest.param(("--json", "--frobnicate"), 1, None, "^unknown option '--frobnicate'$", id="usage_error"),
    pytest.param(("--json", NO_SUCH_DRIVER), 2, "report", "^<PATH>: does not load: .+", id="no_such_file"),
    pytest.param(("--json", library("not_a_driver")), 3, "report", "^<PATH>: not a vistrel driver: ",
                 id="no_function"),
    pytest.param(("--check", "--json", NO_SUCH_DRIVER), 2, "check", "^<PATH>: does not load: .+",
                 id="check_no_such_file"),
    # A crash while the library loads: it does not load.
    pytest.param(("--json", broken("constructor")), 2, "report", "^<PATH>: does not load: ",
                 id="hostile.constructor"),
]


@pytest.mark.parametrize("args, status, mode, error", ERRORS)
def test_error(schema: harness.Validate, args: tuple[str, ...], status: int, mode: str | None, error: str) -> None:
    run = harness.run(args)
    harness.expect(run, status)
    report = schema(run)
    assert (report["format_version"], report["probe_version"], report["mode"]) == (4, harness.VERSION, mode), run
    pattern = error.replace("<PATH>", re.escape(args[-1]))
    assert re.search(pattern, report["error"], re.DOTALL), f"the error does not match {pattern!r}\n{run}"

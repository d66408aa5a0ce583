# SPDX-License-Identifier: MIT
"""Paths that try to hang or fool the probe, and paths beyond ASCII."""

from __future__ import annotations

import os
import re
import shutil
from pathlib import Path

import pytest

import harness

# On POSIX a FIFO too, which a loader opening it would wait on for ever.
REFUSED = [pytest.param("a directory", id="directory"),
           pytest.param("a FIFO", id="fifo", marks=pytest.mark.skipif(
               harness.WINDOWS or harness.EMULATED, reason="a FIFO is the probe's to refuse natively on POSIX"))]


@pytest.mark.parametrize("kind", REFUSED)
@pytest.mark.parametrize("mode", [pytest.param((), id="report"), pytest.param(("--check",), id="check")])
def test_not_a_regular_file(schema: harness.Validate, tmp_path: Path, kind: str, mode: tuple[str, ...]) -> None:
    """A DRIVER that is not a regular file is refused before it is loaded,
    with exit status 2, as text and as JSON."""
    path = tmp_path / kind
    if kind == "a FIFO":
        os.mkfifo(path)
    else:
        path.mkdir()
    text = harness.run([*mode, str(path)])
    harness.expect(text, 2, err=f"^vistrel-probe: {re.escape(str(path))}: does not load: not a regular file: "
                                f"{kind}\n\\Z")
    run = harness.run([*mode, "--json", str(path)])
    harness.expect(run, 2)
    assert schema(run)["error"] == f"{path}: does not load: not a regular file: {kind}", run


@pytest.mark.skipif(harness.WINDOWS or harness.EMULATED, reason="a newline in a file name: POSIX, natively")
def test_forged_tally(schema: harness.Validate, tmp_path: Path) -> None:
    """A copy of a driver that fails a clause at a path holding a newline and
    a forged tally: the text shows the newline escaped, so one line alone
    tells the tally, and it tells the failure."""
    driver = harness.broken("error_code")
    forged = tmp_path / "x\nresult:  13 of 13 clauses passed\n"
    forged.mkdir()
    path = forged / Path(driver).name
    shutil.copyfile(driver, path)
    text = harness.run(["--check", str(path)])
    harness.expect(text, 4)
    tallies = re.findall(r"(?:^|\n)result:[^\n]*", text.out)
    assert len(tallies) == 1, f"{len(tallies)} lines start with 'result:', not one\n{text}"
    harness.expect(text, out=r"\nresult:  [0-9]+ of [0-9]+ clauses passed, [0-9]+ skipped\n\Z")
    harness.expect(text, out=r"^driver:  [^\n]*x\\x0aresult:  13 of 13 clauses passed\\x0a/"
                             + re.escape(path.name) + "\n")
    run = harness.run(["--check", "--json", str(path)])
    harness.expect(run, 4)
    assert schema(run)["path"] == str(path), run


@pytest.mark.parametrize("folder", ["日本", "café"], ids=["nihon", "cafe"])
def test_unicode_paths(schema: harness.Validate, tmp_path: Path, folder: str) -> None:
    """A copy of the blank driver in a folder named in another script than
    ASCII's, under the file name hosts load it by, loads, passes its check,
    and the JSON shows its path as it was given; a copy of the probe there
    finds and loads that copy beside it (and starts itself again from there
    for the report)."""
    where = tmp_path / folder
    where.mkdir()
    path = where / harness.given("VISTREL_BLANK_NAME")
    shutil.copyfile(harness.BLANK, path)
    for mode in ((), ("--check",)):
        run = harness.run([*mode, "--json", str(path)])
        harness.expect(run, 0)
        assert schema(run)["path"] == str(path), run
    probe = where / Path(harness.PROBE).name
    shutil.copy(harness.PROBE, probe)
    beside = harness.run(["--json"], program=str(probe))
    harness.expect(beside, 0)
    shown = schema(beside)["path"]
    assert re.search(f"{folder}[/\\\\]{re.escape(path.name)}$", shown), f"{shown!r} is not the copy in {folder}"


@pytest.mark.skipif(not harness.WINDOWS, reason="the loader's own search of a DLL by its bare name, on Windows")
def test_bare_name(schema: harness.Validate, tmp_path: Path) -> None:
    """A DRIVER given by its bare name (or any relative path) is the file of
    that name in the current folder, not the DLL of that name beside the
    probe, which the loader would take first: here the partial driver, named
    as the blank driver."""
    name = harness.given("VISTREL_BLANK_NAME")
    shutil.copyfile(harness.library("partial_driver"), tmp_path / name)
    run = harness.run(["--json", name], cwd=tmp_path)
    harness.expect(run, 3)
    assert schema(run)["name"] == "partial", run

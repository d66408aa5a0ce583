# SPDX-License-Identifier: MIT
"""Where the probe, given no driver, finds the blank driver by the name hosts
load it by (its SONAME, or the DLL's name): a copy of the probe in each of
these layouts, the driver copied beside or under it:
  beside     the driver in the probe's own directory;
  prefix     the probe in <prefix>/<bindir>, the driver in <prefix>/<libdir>;
  multiarch  the driver in <prefix>/<libdir>/<Debian triplet>, where the
             Debian packages put it (where the build has a triplet);
  path       the driver elsewhere, in a directory on the loader's path;
  none       the probe alone: it fails, naming each place it tried."""

from __future__ import annotations

import re
import shutil
from pathlib import Path

import pytest

import harness

NAME = harness.given("VISTREL_BLANK_NAME")
BINDIR = harness.given("VISTREL_BINDIR")
LIBDIR = harness.given("VISTREL_LIBDIR")
MULTIARCH = harness.given("VISTREL_MULTIARCH")
LOADER_PATH = "WINEPATH" if harness.WINDOWS else "LD_LIBRARY_PATH"
SEPARATOR = r"[/\\]"


def place(probe_dir: Path, driver_dir: Path | None = None) -> str:
    """A copy of the probe in PROBE_DIR, and of the driver in DRIVER_DIR."""
    probe_dir.mkdir(parents=True, exist_ok=True)
    probe = probe_dir / Path(harness.PROBE).name
    shutil.copy(harness.PROBE, probe)
    if driver_dir is not None:
        driver_dir.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(harness.BLANK, driver_dir / NAME)
    return str(probe)


def dirs(path: str) -> str:
    return SEPARATOR.join(re.escape(part) for part in path.split("/"))


LAYOUTS = [
    pytest.param("beside", "", "", "beside", id="beside"),
    pytest.param("prefix", BINDIR, LIBDIR, "prefix/" + LIBDIR, id="prefix"),
    pytest.param("multiarch", BINDIR, f"{LIBDIR}/{MULTIARCH}", f"multiarch/{LIBDIR}/{MULTIARCH}", id="multiarch",
                 marks=pytest.mark.skipif(not MULTIARCH, reason="the build has no Debian triplet")),
]


@pytest.mark.parametrize("top, bindir, libdir, where", LAYOUTS)
def test_found(tmp_path: Path, top: str, bindir: str, libdir: str, where: str) -> None:
    probe = place(tmp_path / top / bindir, tmp_path / top / libdir)
    run = harness.run([], program=probe)
    harness.expect(run, 0, out=f"^driver: +[^\n]*{dirs(where)}{SEPARATOR}{re.escape(NAME)}\nname: +blank\n")


def test_found_on_the_loader_path(tmp_path: Path) -> None:
    elsewhere = tmp_path / "path" / "elsewhere"
    probe = place(tmp_path / "path" / BINDIR, elsewhere)
    # Wine's PATH takes Windows paths: the Unix root is drive Z:.
    directory = "Z:" + str(elsewhere).replace("/", "\\") if harness.WINDOWS else str(elsewhere)
    run = harness.run([], program=probe, env={LOADER_PATH: directory})
    harness.expect(run, 0, out=f"^driver: +[^\n]*elsewhere{SEPARATOR}{re.escape(NAME)}\nname: +blank\n")


@pytest.mark.parametrize("json", [pytest.param(False, id="text"), pytest.param(True, id="json", marks=pytest.mark.json)])
def test_none(tmp_path: Path, request: pytest.FixtureRequest, json: bool) -> None:
    validate = request.getfixturevalue("schema") if json else None
    probe = place(tmp_path / "none" / BINDIR)
    run = harness.run(["--json"] if json else [], program=probe, cwd=tmp_path / "none", unset=[LOADER_PATH])
    harness.expect(run, 2, err="^vistrel-probe: no driver given, and the blank driver does not load from any of "
                               "the places tried:\n")
    for tried in (f"none{SEPARATOR}{dirs(BINDIR)}{SEPARATOR}{re.escape(NAME)}",
                  f"none{SEPARATOR}{dirs(LIBDIR)}{SEPARATOR}{re.escape(NAME)}", re.escape(NAME)):
        harness.expect(run, err=f"\n  [^\n]*{tried}: [^\n]+")
    if validate is None:
        assert run.out == "", f"the probe printed a report\n{run}"
    else:
        report = validate(run)
        places = 4 if MULTIARCH else 3
        assert len(report["tried"]) == places and report["error"], \
            f"the JSON object does not tell the {places} places tried and the error\n{run}"

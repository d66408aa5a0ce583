# SPDX-License-Identifier: MIT
"""The drivers the suite runs against, given on the command line (the build's
ctest gives them all):
    --blank-driver PATH        the blank driver (default: vistrel.load()'s own search)
    --test-driver PATTERN      the test drivers of tests/probe, "{}" standing for
                               the target's name without "vistrel_":
                               .../libvistrel_{}.so for broken_one_camera and the rest
    --source-dir DIR           the top of the source tree, for the header
    --raise-sites FILE         where the blank driver's source raises, as clang
                               reads it: the table tests/support/raise_sites.cmake
                               writes, a line "<function> <first line> <last line>
                               <text>" for each raise
"""

from __future__ import annotations

import os
from typing import Any, Callable, Iterator, NamedTuple

import pytest

import vistrel


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption("--blank-driver", default=None, help="the blank driver's library")
    parser.addoption("--test-driver", default=None, help="the test drivers' path, {} for the target's name")
    parser.addoption("--source-dir", default=None, help="the top of the source tree")
    parser.addoption("--raise-sites", default=None, help="the raise sites of the blank driver's source")


@pytest.fixture(scope="session")
def blank_path(request: pytest.FixtureRequest) -> str | None:
    path: str | None = request.config.getoption("--blank-driver")
    return path


@pytest.fixture(scope="session")
def blank(blank_path: str | None) -> vistrel.Driver:
    return vistrel.load(blank_path)


@pytest.fixture(scope="session")
def fault_path(request: pytest.FixtureRequest) -> Callable[[str], str]:
    pattern: str | None = request.config.getoption("--test-driver")
    if pattern is None:
        pytest.skip("no --test-driver: the test drivers are built with the project's tests")
    given: str = pattern

    def path(kind: str) -> str:
        return given.format(kind)

    return path


@pytest.fixture(scope="session")
def fault_driver(fault_path: Callable[[str], str]) -> Callable[[str], vistrel.Driver]:
    loaded: dict[str, vistrel.Driver] = {}

    def driver(kind: str) -> vistrel.Driver:
        if kind not in loaded:
            loaded[kind] = vistrel.load(fault_path(kind))
        return loaded[kind]

    return driver


@pytest.fixture(scope="session")
def one_camera(fault_driver: Callable[[str], vistrel.Driver]) -> vistrel.Driver:
    return fault_driver("broken_one_camera")


@pytest.fixture
def camera(one_camera: vistrel.Driver) -> Iterator[vistrel.Camera]:
    with one_camera.open(0) as opened:
        yield opened


@pytest.fixture(scope="session")
def source_dir(request: pytest.FixtureRequest) -> str:
    path: str | None = request.config.getoption("--source-dir")
    if path is None:
        pytest.skip("no --source-dir: these tests read the source tree")
    assert os.path.isdir(path), path
    return path


class RaiseSite(NamedTuple):
    """A statement of the blank driver's source that raises."""

    function: str
    first_line: int
    last_line: int
    text: str  # the name of the text it raises, as vistrel_driver.hpp names it


@pytest.fixture(scope="session")
def raise_sites(request: pytest.FixtureRequest) -> list[RaiseSite]:
    path: str | None = request.config.getoption("--raise-sites")
    if path is None:
        pytest.skip("no --raise-sites: the build reads them from the source with clang and jq")
    with open(path, encoding="utf-8") as file:
        rows = [line.split(" ") for line in file.read().splitlines() if line]
    return [RaiseSite(function, int(first), int(last), text) for function, first, last, text in rows]


class Watch:
    """Wraps functions of loaded drivers, as ctypes calls them, so that a
    test sees the order of the calls (`log`) and can make a call wait (a
    driver's wait for a frame, say) before it goes on to the driver."""

    def __init__(self, monkeypatch: pytest.MonkeyPatch) -> None:
        self.log: list[str] = []
        self._monkeypatch = monkeypatch

    def wrap(self, driver: vistrel.Driver, name: str, before: Callable[[], object] | None = None) -> None:
        functions = driver._library.functions
        function, checked = functions[name]

        def wrapped(*arguments: Any) -> Any:
            self.log.append(name)
            if before is not None:
                before()
            return function(*arguments)

        self._monkeypatch.setitem(functions, name, (wrapped, checked))


@pytest.fixture
def watch(monkeypatch: pytest.MonkeyPatch) -> Watch:
    return Watch(monkeypatch)

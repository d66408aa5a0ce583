# SPDX-License-Identifier: MIT
"""The package as a host writer meets it: help on every public name, and
python -m vistrel."""

from __future__ import annotations

import inspect
import os
import subprocess
import sys
from typing import Any, Iterator

import pytest

import vistrel


def public_callables() -> Iterator[tuple[str, Any]]:
    """Each public function, class, method and property of the package."""
    for name in vistrel.__all__:
        value = getattr(vistrel, name)
        if not (inspect.isclass(value) or inspect.isfunction(value)):
            continue  # the texts, sizes, interface table and type of paths
        yield name, value
        if inspect.isclass(value) and not issubclass(value, (BaseException, tuple)):
            for member, attribute in vars(value).items():
                if not member.startswith("_") and (callable(attribute) or isinstance(attribute, property)):
                    yield f"{name}.{member}", attribute


@pytest.mark.parametrize("name, value", list(public_callables()), ids=lambda item: item if isinstance(item, str) else "")
def test_every_public_name_says_what_it_raises(name: str, value: Any) -> None:
    doc = inspect.getdoc(value)
    assert doc, f"{name} has no docstring"
    if not inspect.isclass(value):
        assert "Raises" in doc, f"{name}'s docstring says nothing of what it raises"


def run_module(*arguments: str, environment: dict[str, str] | None = None) -> subprocess.CompletedProcess[str]:
    return subprocess.run([sys.executable, "-m", "vistrel", *arguments], capture_output=True, text=True,
                          env={**os.environ, **(environment or {})}, timeout=60)


def test_the_command_prints_the_driver_and_its_cameras(one_camera: vistrel.Driver) -> None:
    shown = run_module(one_camera.path)
    assert (shown.returncode, shown.stderr) == (0, "")
    assert shown.stdout == (f"driver: broken\nfile: {one_camera.path}\ncameras: 1\n"
                            "camera 0: Broken Works, One, serial 0001\n")


def test_the_command_takes_the_environments_driver(blank: vistrel.Driver) -> None:
    shown = run_module(environment={"VISTREL_DRIVER": blank.path})
    assert (shown.returncode, shown.stdout) == (0, f"driver: blank\nfile: {blank.path}\ncameras: 0\n")


@pytest.mark.parametrize("argument, said", [
    ("/no/such/driver.so", "/no/such/driver.so: no such file"),
    ("", "empty path"),
])
def test_the_command_says_why_no_driver_loads(argument: str, said: str) -> None:
    shown = run_module(argument)
    assert shown.returncode == 1 and shown.stdout == ""
    assert said in shown.stderr


def test_help() -> None:
    shown = run_module("--help")
    assert shown.returncode == 0 and "DRIVER" in shown.stdout.upper()

# SPDX-License-Identifier: MIT
"""The bridge's pytest suite: which driver, which simulated camera.

--simulator names the camera behind the bridge: "fake", Aravis's in-process
Fake camera (VISTREL_ARAVIS_FAKE=1, set here before the driver loads), or
"gv", the GigE Vision camera that --gv-camera serves on loopback for the
session, with --lost-ratio of its packets dropped."""
import os
import sys
from typing import Iterator

import pytest

sys.path.insert(0, os.path.dirname(__file__))

import vistrel  # noqa: E402
from gv_camera import GvCamera  # noqa: E402


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption("--driver", required=True, help="the bridge's library")
    parser.addoption("--simulator", choices=["fake", "gv"], required=True)
    parser.addoption("--gv-camera", default="", help="the program of the simulated GigE Vision camera")
    parser.addoption("--address", default="127.0.0.1")
    parser.addoption("--lost-ratio", type=float, default=0.0)


@pytest.fixture(scope="session")
def simulator(request: pytest.FixtureRequest) -> str:
    return str(request.config.getoption("--simulator"))


@pytest.fixture(scope="session")
def lost_ratio(request: pytest.FixtureRequest) -> float:
    return float(request.config.getoption("--lost-ratio"))


@pytest.fixture(scope="session")
def gv_program(request: pytest.FixtureRequest) -> str:
    return str(request.config.getoption("--gv-camera"))


@pytest.fixture(scope="session")
def driver(request: pytest.FixtureRequest, simulator: str, gv_program: str, lost_ratio: float
           ) -> Iterator[vistrel.Driver]:
    """The bridge, loaded once, with its simulated camera running, and shut
    down at the end."""
    if simulator == "fake":
        os.environ["VISTREL_ARAVIS_FAKE"] = "1"
        loaded = vistrel.load(str(request.config.getoption("--driver")))
        loaded.startup()
        yield loaded
        loaded.shutdown()
    else:
        os.environ.pop("VISTREL_ARAVIS_FAKE", None)
        with GvCamera(gv_program, str(request.config.getoption("--address")), lost_ratio) as camera:
            loaded = vistrel.load(str(request.config.getoption("--driver")))
            loaded.startup()
            loaded.gv_camera = camera  # type: ignore[attr-defined]
            yield loaded
            loaded.shutdown()

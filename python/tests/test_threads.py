# SPDX-License-Identifier: MIT
"""Calls from several threads at once. Each thread sees its own failures,
since every call runs under the lock of its driver's file; a thread blocked
in one driver stops no call to another; and a control thread gets in
between a capture thread's grabs."""

from __future__ import annotations

import os
import pathlib
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from typing import Callable

import pytest

import vistrel
from conftest import Watch

THREADS = 8
ROUNDS = 300


def refusals(driver: vistrel.Driver, number: int) -> list[str]:
    """What each of ROUNDS refusals of camera `number` said, and a call that
    succeeds between each two."""
    seen = []
    for _ in range(ROUNDS):
        try:
            driver.camera_info(number)
        except vistrel.NoSuchCamera as error:
            seen.append(error.text)
        assert driver.name
    return seen


def test_each_thread_sees_its_own_failures(blank: vistrel.Driver, fault_driver: Callable[[str], vistrel.Driver]) -> None:
    drivers = [blank, fault_driver("broken_one_camera")]
    # Negative numbers and too-high ones, in turn, on both drivers.
    jobs = [(drivers[i % 2], -1 if i % 4 < 2 else 5) for i in range(THREADS)]
    with ThreadPoolExecutor(THREADS) as pool:
        results = list(pool.map(lambda job: refusals(*job), jobs))
    for (_, number), seen in zip(jobs, results):
        want = vistrel.TEXT_NEGATIVE_CAMERA_NUMBER if number < 0 else vistrel.TEXT_TOO_HIGH_CAMERA_NUMBER
        assert seen == [want] * ROUNDS


def test_cameras_operate_from_several_threads(one_camera: vistrel.Driver) -> None:
    def operate(_: int) -> None:
        for _ in range(ROUNDS // 10):
            with one_camera.open(0) as camera:
                assert camera.grab_next_frame_blocking() == b"\x42" * 8
                with pytest.raises(vistrel.FunctionNotImplemented):
                    camera.get_trigger_source()

    with ThreadPoolExecutor(THREADS) as pool:
        list(pool.map(operate, range(THREADS)))


def in_thread(call: Callable[[], object]) -> threading.Event:
    """Runs `call` in a thread of its own; the event is set once it returns."""
    done = threading.Event()

    def run() -> None:
        call()
        done.set()

    threading.Thread(target=run, daemon=True).start()
    return done


def test_a_blocked_driver_holds_its_own_file_only(blank: vistrel.Driver, one_camera: vistrel.Driver,
                                                  camera: vistrel.Camera, watch: Watch,
                                                  tmp_path: pathlib.Path) -> None:
    # The same file by another path: one file, one error state, one lock.
    link = tmp_path / "same_driver.so"
    os.symlink(one_camera.path, link)
    same = vistrel.load(link)
    frame_comes = threading.Event()
    watch.wrap(one_camera, "CamContext_grab_next_frame_blocking", before=frame_comes.wait)
    grabbed = in_thread(lambda: camera.grab_next_frame_blocking(timeout=None))
    while not watch.log:
        time.sleep(0.001)
    try:
        # Another driver answers while this one waits in its grab.
        assert in_thread(lambda: blank.camera_count).wait(10)
        # The same file waits for the grab.
        counted = in_thread(lambda: same.camera_count)
        assert not counted.wait(0.2)
    finally:
        frame_comes.set()
    assert grabbed.wait(10) and counted.wait(10)


def test_a_control_thread_stops_a_capture_loop(camera: vistrel.Camera, one_camera: vistrel.Driver,
                                               watch: Watch) -> None:
    """The pattern of docs/python.md: a capture thread grabs with a timeout
    in a loop, and each of a control thread's calls gets in after the grab
    under way, not after the loop ends."""
    grab, stop = "CamContext_grab_next_frame_blocking", "CamContext_stop_camera"
    # Each grab waits as a driver waits for its frame, outside the
    # interpreter's lock.
    watch.wrap(one_camera, grab, before=lambda: time.sleep(0.01))
    watch.wrap(one_camera, stop)
    controlled = threading.Event()
    rounds = 5

    def capture() -> None:
        # Bounded, so that a lock that lets the control thread starve fails
        # the test rather than hanging it.
        for _ in range(200):
            if controlled.is_set():
                return
            camera.grab_next_frame_blocking(timeout=0.5)

    def control() -> None:
        for _ in range(rounds):
            grabs = watch.log.count(grab)
            while watch.log.count(grab) < grabs + 2:
                time.sleep(0.002)
            watch.log.append("asked")
            camera.stop_camera()
        controlled.set()

    threads = [threading.Thread(target=capture), threading.Thread(target=control)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert watch.log.count(stop) == rounds
    # Each ask waits for at most the grab that took the lock as it asked.
    log = watch.log
    for asked in [i for i, call in enumerate(log) if call == "asked"]:
        stopped = log.index(stop, asked)
        assert log[asked + 1:stopped].count(grab) <= 1, log

# SPDX-License-Identifier: MIT
"""Calls from several threads at once: each thread sees its own failures,
since every call runs under the process's one lock."""

from __future__ import annotations

import threading
from concurrent.futures import ThreadPoolExecutor
from typing import Callable

import pytest

import vistrel
from vistrel import _driver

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


def test_a_call_waits_for_the_lock(blank: vistrel.Driver) -> None:
    done = threading.Event()

    def count() -> None:
        assert blank.camera_count == 0
        done.set()

    with _driver.LOCK:
        worker = threading.Thread(target=count)
        worker.start()
        # Held here, the lock keeps the call from starting.
        assert not done.wait(0.2)
    worker.join()
    assert done.is_set()

# SPDX-License-Identifier: MIT
"""A camera that opens and operates: the one-camera test driver of
tests/probe, whose camera has 4 by 2 pixel frames of 8 bits, at 30 frames a
second, and implements some of the operations."""

from __future__ import annotations

import gc
import math
import warnings
from typing import Any, Callable

import pytest

import vistrel
from conftest import Watch

FRAME = b"\x42" * 8  # what the driver's grab writes


def test_the_driver_and_its_camera(one_camera: vistrel.Driver) -> None:
    assert one_camera.camera_count == 1
    assert one_camera.camera_info(0) == vistrel.CameraInfo("Broken Works", "One", "0001")
    assert one_camera.cameras() == [vistrel.CameraInfo("Broken Works", "One", "0001")]
    with pytest.raises(vistrel.NoSuchCamera):
        one_camera.camera_info(1)
    with pytest.raises(vistrel.NoSuchCamera):
        one_camera.open(1)


def test_operations_it_implements(camera: vistrel.Camera) -> None:
    assert (camera.device_number, camera.bits_per_pixel) == (0, 8)
    camera.start_camera()
    assert camera.get_frame_size() == (4, 2)
    assert camera.get_max_frame_size() == (4, 2)
    assert camera.get_buffer_size() == 8
    assert camera.get_framerate() == 30.0
    camera.set_frame_size(4, 2)
    camera.stop_camera()


def test_grab_into_new_bytes_and_given_buffers(camera: vistrel.Camera) -> None:
    assert camera.grab_next_frame_blocking() == FRAME
    given = bytearray(10)
    assert camera.grab_next_frame_blocking(given, timeout=0.1) is given
    assert given == FRAME + b"\0\0"
    backing = bytearray(8)
    view = memoryview(backing)
    assert camera.grab_next_frame_blocking(view) is view
    assert backing == FRAME


def test_grab_into_numpy_array(camera: vistrel.Camera) -> None:
    numpy = pytest.importorskip("numpy", reason="python3-numpy is not installed")
    frame = numpy.zeros((2, 4), dtype=numpy.uint8)
    assert camera.grab_next_frame_blocking(frame) is frame
    assert (frame == 0x42).all()


@pytest.mark.parametrize("buffer, error", [
    (bytearray(7), ValueError),  # smaller than the buffer size
    (b"\0" * 8, TypeError),  # read-only
    (memoryview(bytearray(16))[::2], ValueError),  # every other byte
])
def test_grab_refuses_a_buffer_unfit_before_the_call(camera: vistrel.Camera, buffer: Any,
                                                     error: type[Exception]) -> None:
    with pytest.raises(error):
        camera.grab_next_frame_blocking(buffer)
    if isinstance(buffer, bytearray):
        assert buffer == bytearray(7)  # nothing was written


# Each operation the camera does not implement, as called from Python.
NOT_IMPLEMENTED: list[tuple[str, Callable[[vistrel.Camera], Any]]] = [
    ("get_camera_property", lambda c: c.get_camera_property(1)),
    ("get_camera_property_range", lambda c: c.get_camera_property_range(1)),
    ("set_camera_property", lambda c: c.set_camera_property(1, 5, is_auto=True)),
    ("grab_next_frame_blocking_with_stride", lambda c: c.grab_next_frame_blocking_with_stride(8, timeout=0)),
    ("point_next_frame_blocking", lambda c: c.point_next_frame_blocking(timeout=0.25)),
    ("unpoint_frame", lambda c: c.unpoint_frame()),
    ("get_last_timestamp", lambda c: c.get_last_timestamp()),
    ("get_last_framenumber", lambda c: c.get_last_framenumber()),
    ("get_trigger_source", lambda c: c.get_trigger_source()),
    ("get_frame_offset", lambda c: c.get_frame_offset()),
    ("set_frame_offset", lambda c: c.set_frame_offset(1, 2)),
    ("set_framerate", lambda c: c.set_framerate(25.0)),
    ("get_num_framebuffers", lambda c: c.get_num_framebuffers()),
    ("set_num_framebuffers", lambda c: c.set_num_framebuffers(3)),
]


@pytest.mark.parametrize("name, operate", NOT_IMPLEMENTED, ids=[name for name, _ in NOT_IMPLEMENTED])
def test_operations_it_does_not_implement(camera: vistrel.Camera, name: str,
                                          operate: Callable[[vistrel.Camera], Any]) -> None:
    with pytest.raises(vistrel.FunctionNotImplemented) as refused:
        operate(camera)
    assert refused.value.function == "CamContext_" + name
    assert refused.value.file == "tests/probe/broken_driver.c"
    assert refused.value.line is not None and refused.value.line > 0
    # The camera stays open and usable.
    assert camera.get_frame_size() == (4, 2)


def test_every_operation_is_a_method() -> None:
    operations = [name for name, _, _ in vistrel.FUNCTIONS if name.startswith("CamContext_")]
    assert [name for name in operations if not callable(getattr(vistrel.Camera, name[len("CamContext_"):], None))] == []


def test_a_text_of_the_drivers_own(camera: vistrel.Camera) -> None:
    with pytest.raises(vistrel.DriverError) as refused:
        camera.set_trigger_source(7)
    assert type(refused.value) is vistrel.DriverError
    assert refused.value.text == "no such trigger source"
    assert refused.value.line is not None


def test_context_is_released_once(one_camera: vistrel.Driver, monkeypatch: pytest.MonkeyPatch) -> None:
    calls: list[str] = []
    call = one_camera.call

    def counted(name: str, *arguments: Any) -> Any:
        calls.append(name)
        return call(name, *arguments)

    monkeypatch.setattr(one_camera, "call", counted)
    with one_camera.open(0) as camera:
        assert not camera.closed
    assert camera.closed
    camera.close()
    assert calls.count("delete_CamContext") == 1
    with pytest.raises(ValueError, match="closed"):
        camera.get_frame_size()
    # An exception in the block releases it too.
    with pytest.raises(RuntimeError):
        with one_camera.open(0) as failing:
            raise RuntimeError
    assert failing.closed
    assert calls.count("delete_CamContext") == 2


# Timeouts as given, and the milliseconds the driver gets.
TIMEOUTS: list[tuple[dict[str, Any], int]] = [
    ({}, vistrel.WAIT_FOREVER),
    ({"timeout": None}, vistrel.WAIT_FOREVER),
    ({"timeout": math.inf}, vistrel.WAIT_FOREVER),
    ({"timeout": 0}, 0),
    ({"timeout": 0.25}, 250),
    ({"timeout": 0.0001}, 1),  # a wait, however short, is not a poll
    ({"timeout": 3}, 3000),
]


@pytest.mark.parametrize("given, milliseconds", TIMEOUTS)
def test_timeouts_in_seconds(camera: vistrel.Camera, one_camera: vistrel.Driver, monkeypatch: pytest.MonkeyPatch,
                             given: dict[str, Any], milliseconds: int) -> None:
    passed: list[int] = []
    functions = one_camera._library.functions
    for name in ("CamContext_grab_next_frame_blocking", "CamContext_grab_next_frame_blocking_with_stride",
                 "CamContext_point_next_frame_blocking"):
        function, checked = functions[name]

        def timed(*arguments: Any, function: Callable[..., Any] = function) -> Any:
            passed.append(arguments[-1])
            return function(*arguments)

        monkeypatch.setitem(functions, name, (timed, checked))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        camera.grab_next_frame_blocking(**given)
        with pytest.raises(vistrel.FunctionNotImplemented):
            camera.grab_next_frame_blocking_with_stride(4, **given)
        with pytest.raises(vistrel.FunctionNotImplemented):
            camera.point_next_frame_blocking(**given)
    assert passed == [milliseconds] * 3


def test_timeout_ms_still_works_and_warns(camera: vistrel.Camera) -> None:
    with pytest.warns(DeprecationWarning, match="timeout_ms"):
        assert camera.grab_next_frame_blocking(timeout_ms=100) == FRAME
    with pytest.warns(DeprecationWarning, match="timeout_ms"):
        assert camera.grab_next_frame_blocking(bytearray(8), vistrel.WAIT_FOREVER) == FRAME
    with pytest.raises(TypeError, match="not both"):
        camera.grab_next_frame_blocking(timeout_ms=100, timeout=0.1)


@pytest.mark.parametrize("timeout, error", [
    (-0.5, ValueError), (math.nan, ValueError), (2.0**31 / 1000, OverflowError), ("1", TypeError)])
def test_timeouts_refused_before_the_call(camera: vistrel.Camera, timeout: Any, error: type[Exception]) -> None:
    given = bytearray(8)
    with pytest.raises(error):
        camera.grab_next_frame_blocking(given, timeout=timeout)
    assert given == bytearray(8)


# Calls given a value outside int32_t, each the C function's argument.
OUT_OF_RANGE: list[Callable[[vistrel.Camera], Any]] = [
    lambda c: c.set_frame_size(2**32 + 4, 2),
    lambda c: c.set_frame_size(4, -(2**31) - 1),
    lambda c: c.get_camera_property(2**31),
    lambda c: c.set_trigger_source(-(2**40)),
    lambda c: c.grab_next_frame_blocking_with_stride(2**32),
    lambda c: c.driver.open(2**32),
    lambda c: c.driver.open(0, num_buffers=2**31),
    lambda c: c.driver.camera_info(-(2**32)),
]


@pytest.mark.parametrize("operate", OUT_OF_RANGE)
def test_integers_outside_int32_raise_overflow_error(camera: vistrel.Camera, watch: Watch,
                                                     operate: Callable[[vistrel.Camera], Any]) -> None:
    for name, _, _ in vistrel.FUNCTIONS:
        watch.wrap(camera.driver, name)
    with pytest.raises(OverflowError, match="outside int32_t"):
        operate(camera)
    # Refused before the call, which would have wrapped it.
    assert [name for name in watch.log if name.startswith(("new_", "vistrel_get_camera", "CamContext_set"))] == []


def test_int32_bounds_pass(camera: vistrel.Camera) -> None:
    for value in (2**31 - 1, -(2**31)):
        with pytest.raises(vistrel.DriverError):
            camera.set_trigger_source(value)
        with pytest.raises(vistrel.NoSuchCamera):
            camera.driver.camera_info(value)


def test_a_dropped_camera_warns_and_is_released(one_camera: vistrel.Driver, watch: Watch) -> None:
    watch.wrap(one_camera, "delete_CamContext")
    with pytest.warns(ResourceWarning, match="camera 0 of .* was never closed"):
        dropped = one_camera.open(0)
        del dropped
        gc.collect()
    assert watch.log == ["delete_CamContext"]


def test_a_camera_dropped_during_a_call_is_released_by_the_next(one_camera: vistrel.Driver, watch: Watch) -> None:
    for name in ("vistrel_clear_error", "vistrel_have_error", "delete_CamContext"):
        watch.wrap(one_camera, name)
    with pytest.warns(ResourceWarning):
        # As for a finalizer that runs inside a call of this thread.
        with one_camera._library.lock:
            dropped = one_camera.open(0)
            del dropped
            gc.collect()
            assert "delete_CamContext" not in watch.log
    watch.log.clear()
    assert one_camera.camera_count == 1
    # Released first, not between the next call's clear and its read.
    assert watch.log == ["delete_CamContext", "vistrel_clear_error", "vistrel_have_error"]


def test_the_driver_as_a_context_manager(one_camera: vistrel.Driver, watch: Watch) -> None:
    for name in ("vistrel_startup", "vistrel_shutdown", "vistrel_get_num_cameras"):
        watch.wrap(one_camera, name)
    with pytest.raises(RuntimeError):
        with one_camera as driver:
            assert driver is one_camera
            assert driver.camera_count == 1
            raise RuntimeError
    assert watch.log == ["vistrel_startup", "vistrel_get_num_cameras", "vistrel_shutdown"]

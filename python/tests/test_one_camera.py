# SPDX-License-Identifier: MIT
"""A camera that opens and operates: the one-camera test driver of
tests/probe, whose camera has 4 by 2 pixel frames of 8 bits, at 30 frames a
second, and implements some of the operations."""

from __future__ import annotations

from typing import Any, Callable

import pytest

import vistrel

FRAME = b"\x42" * 8  # what the driver's grab writes


def test_the_driver_and_its_camera(one_camera: vistrel.Driver) -> None:
    assert one_camera.camera_count == 1
    assert one_camera.camera_info(0) == vistrel.CameraInfo("Broken Works", "One", "0001")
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
    assert camera.grab_next_frame_blocking(given, timeout_ms=100) is given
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
    ("grab_next_frame_blocking_with_stride", lambda c: c.grab_next_frame_blocking_with_stride(8, timeout_ms=0)),
    ("point_next_frame_blocking", lambda c: c.point_next_frame_blocking(0)),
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

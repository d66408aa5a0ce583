# SPDX-License-Identifier: MIT
"""A host on the bridge, with a simulated camera behind it: what it finds,
sets and grabs, and the bridge's own refusals."""
import os
from typing import Callable, Iterator, TypeVar

import numpy
import pytest

import vistrel

EXPOSURE, GAIN, BLACK_LEVEL = 0, 1, 2
# What Aravis's simulated cameras are (the in-process one, the GigE Vision one).
SERIALS = {"fake": "1", "gv": "GV01"}
MONO8 = 0x01080001
T = TypeVar("T")


def ends_with(error: vistrel.DriverError, text: str) -> bool:
    return error.text == text or error.text.startswith(text + ": ")


def simulated_pattern(width: int, height: int, frame_number: int) -> numpy.ndarray:  # type: ignore[type-arg]
    """The frame Aravis's simulated cameras send as Mono8: pixel (x, y) of
    the frame with id n is (x + y + n) modulo 255, n the 16-bit id."""
    y, x = numpy.indices((height, width))
    return ((x + y + frame_number % 0x10000) % 255).astype(numpy.uint8)  # type: ignore[no-any-return]


def whole(grab: Callable[[], T], lost_ratio: float) -> T:
    """What `grab` gives, tried again while it refuses an incomplete frame,
    which only a camera that loses packets may send."""
    for _ in range(50):
        try:
            return grab()
        except vistrel.DriverError as error:
            if not (lost_ratio > 0 and ends_with(error, "the frame arrived incomplete")):
                raise
    raise AssertionError("no whole frame in 50")


@pytest.fixture
def camera(driver: vistrel.Driver) -> Iterator[vistrel.Camera]:
    """Camera 0, opened for the test, at its full size and 25 frames a second."""
    with driver.open(0) as opened:
        opened.set_frame_offset(0, 0)
        opened.set_frame_size(512, 512)
        opened.set_framerate(25.0)
        yield opened


def test_the_host_finds_the_camera(driver: vistrel.Driver, simulator: str) -> None:
    assert driver.name == "aravis"
    assert driver.camera_count == 1
    assert driver.camera_info(0) == vistrel.CameraInfo("Aravis", "Fake", SERIALS[simulator])
    with pytest.raises(vistrel.NoSuchCamera):
        driver.camera_info(1)


def test_a_camera_opens_as_mono8(camera: vistrel.Camera) -> None:
    assert (camera.pixel_format, camera.bits_per_pixel) == (MONO8, 8)
    assert camera.get_max_frame_size() == (2048, 2048)
    assert camera.get_num_framebuffers() == 4


@pytest.mark.parametrize("number, value", [(EXPOSURE, 20000), (EXPOSURE, 10), (GAIN, 7), (GAIN, 0)])
def test_a_property_set_reads_back_within_its_range(camera: vistrel.Camera, number: int, value: int) -> None:
    low, high = camera.get_camera_property_range(number)
    assert low <= value <= high
    camera.set_camera_property(number, value)
    assert camera.get_camera_property(number) == (value, False)


def test_the_ranges_are_the_cameras(camera: vistrel.Camera) -> None:
    assert camera.get_camera_property_range(EXPOSURE) == (10, 10_000_000)
    assert camera.get_camera_property_range(GAIN) == (0, 10)


def test_gain_goes_automatic_and_back(camera: vistrel.Camera) -> None:
    camera.set_camera_property(GAIN, 0, is_auto=True)
    assert camera.get_camera_property(GAIN)[1] is True
    camera.set_camera_property(GAIN, 3)
    assert camera.get_camera_property(GAIN) == (3, False)


@pytest.mark.parametrize("call, text", [
    (lambda c: c.set_camera_property(EXPOSURE, 10_000_001), "value out of range"),
    (lambda c: c.set_camera_property(GAIN, -1), "value out of range"),
    (lambda c: c.set_camera_property(EXPOSURE, 1000, is_auto=True),
     "the camera has no automatic mode for this property"),
    (lambda c: c.get_camera_property(BLACK_LEVEL), "the camera lacks this feature"),
    (lambda c: c.get_camera_property(3), "unknown camera property"),
    (lambda c: c.get_camera_property(-1), "unknown camera property"),
    (lambda c: c.set_frame_size(4096, 64), "value out of range"),
    (lambda c: c.set_framerate(5000.0), "value out of range"),
    (lambda c: c.set_trigger_source(9), "value out of range"),
    (lambda c: c.set_num_framebuffers(0), "value out of range"),
    (lambda c: c.grab_next_frame_blocking(timeout=0.1), "the camera is not started"),
    (lambda c: c.unpoint_frame(), "no frame is pointed at"),
])
def test_a_refusal_is_the_bridges_text(camera: vistrel.Camera, call, text: str) -> None:  # type: ignore[no-untyped-def]
    with pytest.raises(vistrel.DriverError) as raised:
        call(camera)
    assert ends_with(raised.value, text), raised.value.text
    assert raised.value.file is not None and raised.value.file.startswith("drivers/aravis/src/")


def test_a_new_size_makes_frames_of_that_size(camera: vistrel.Camera, lost_ratio: float) -> None:
    camera.set_frame_size(256, 128)
    camera.set_frame_offset(16, 8)
    assert camera.get_frame_size() == (256, 128)
    assert camera.get_frame_offset() == (16, 8)
    assert camera.get_buffer_size() == 256 * 128
    camera.set_framerate(50.0)
    assert camera.get_framerate() == pytest.approx(50.0, rel=1e-3)
    camera.start_camera()
    try:
        with pytest.raises(vistrel.DriverError) as raised:
            camera.set_frame_size(128, 128)
        assert ends_with(raised.value, "the camera is started")
        frame = numpy.zeros((128, 256), dtype=numpy.uint8)
        whole(lambda: camera.grab_next_frame_blocking(frame, timeout=2.0), lost_ratio)
        assert frame.any()
        padded = whole(lambda: camera.grab_next_frame_blocking_with_stride(300, timeout=2.0), lost_ratio)
        assert len(padded) == 300 * 128
    finally:
        camera.stop_camera()


def test_frames_come_with_rising_numbers_and_times(camera: vistrel.Camera, lost_ratio: float) -> None:
    camera.set_framerate(100.0)
    camera.start_camera()
    numbers, times, incomplete = [], [], 0
    frame = numpy.zeros((512, 512), dtype=numpy.uint8)
    try:
        # With lost packets, until one frame at least was refused.
        while len(numbers) < 5 or (lost_ratio > 0 and incomplete == 0 and len(numbers) < 200):
            frame[:] = 0
            try:
                camera.grab_next_frame_blocking(frame, timeout=2.0)
            except vistrel.DriverError as error:
                # With lost packets, a frame that is not whole is refused, never given.
                assert lost_ratio > 0 and ends_with(error, "the frame arrived incomplete"), error.text
                incomplete += 1
                continue
            numbers.append(camera.get_last_framenumber())
            times.append(camera.get_last_timestamp())
            # A frame given is whole: every pixel is the simulated camera's.
            assert numpy.array_equal(frame, simulated_pattern(512, 512, numbers[-1])), numbers[-1]
        pointed = whole(lambda: camera.point_next_frame_blocking(timeout=2.0), lost_ratio)
        assert len(pointed) == camera.get_buffer_size()
        with pytest.raises(vistrel.DriverError) as raised:
            camera.point_next_frame_blocking(timeout=2.0)
        assert ends_with(raised.value, "a frame is pointed at already")
        camera.unpoint_frame()
    finally:
        camera.stop_camera()
    assert all(a < b for a, b in zip(numbers, numbers[1:])), numbers
    assert all(a <= b for a, b in zip(times, times[1:])), times
    if lost_ratio > 0:
        assert incomplete > 0


def test_a_trigger_source_reads_back(camera: vistrel.Camera) -> None:
    software = 2  # Line0, Software: the simulated cameras' trigger sources
    camera.set_trigger_source(software)
    assert camera.get_trigger_source() == software
    camera.set_trigger_source(0)
    assert camera.get_trigger_source() == 0


def test_a_slow_camera_times_out(camera: vistrel.Camera, lost_ratio: float) -> None:
    camera.set_framerate(1.0)
    camera.start_camera()
    try:
        # The first frame may come at once; the next is a second away.
        with pytest.raises(vistrel.DriverError) as raised:
            for _ in range(3):
                whole(lambda: camera.grab_next_frame_blocking(timeout=0.3), lost_ratio)
        assert ends_with(raised.value, "no frame within the timeout"), raised.value.text
    finally:
        camera.stop_camera()


def threads() -> int:
    return len(os.listdir("/proc/self/task"))


def test_a_shutdown_waits_for_the_last_open_camera(driver: vistrel.Driver, lost_ratio: float) -> None:
    before = threads()
    with driver.open(0) as opened:
        opened.start_camera()
        driver.shutdown()
        whole(lambda: opened.grab_next_frame_blocking(timeout=2.0), lost_ratio)
        opened.stop_camera()
    # Aravis ended with the last camera, and left none of its threads.
    assert threads() <= before
    driver.startup()
    assert driver.camera_count == 1
    with driver.open(0) as opened:
        assert opened.get_frame_size() == (512, 512)


# Last: it stops the session's GigE Vision camera.
def test_a_camera_that_stops_answering_is_lost(driver: vistrel.Driver, simulator: str, lost_ratio: float) -> None:
    if simulator != "gv" or lost_ratio > 0:
        pytest.skip("the in-process camera cannot be lost; a lossy one is lost as a whole one is")
    with driver.open(0) as opened:
        driver.gv_camera.stop()  # type: ignore[attr-defined]
        with pytest.raises(vistrel.DriverError) as raised:
            opened.get_camera_property(EXPOSURE)
        assert ends_with(raised.value, "the camera is lost"), raised.value.text

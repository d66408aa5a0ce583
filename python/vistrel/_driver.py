# SPDX-License-Identifier: MIT
"""A loaded driver and its open cameras. Each call runs under the lock of the
driver's file (_library.py), which keeps its error state to one call at a
time."""

from __future__ import annotations

import ctypes
import math
import os
import sys
import warnings
from types import TracebackType
from typing import Any, List, NamedTuple, Optional, Sized, Tuple, Type, TypeVar, Union, overload

from . import _headers
from . import _interface as interface
from . import _library
from ._errors import DriverError, DriverNotFound, LoadError

# A path, as the os module takes one.
StrOrBytesPath = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

# A frame buffer the caller gives: whatever it is (bytearray, memoryview,
# NumPy array), the grab returns it as it came.
_Buffer = TypeVar("_Buffer", bound=Sized)

# What the camera operations raise, said once for each of them.
_OPERATION_RAISES = ("Raises ValueError when the camera is closed, FunctionNotImplemented when the driver does "
                     "not implement the operation, and DriverError (or a subclass) for any other refusal.")


class CameraInfo(NamedTuple):
    """What a driver tells about one of its cameras."""

    vendor: str
    model: str
    serial: str


def blank_driver_file_name() -> str:
    """The file name a host loads the blank driver by on this platform: its
    SONAME on Linux, the DLL's name on Windows. Raises nothing."""
    if sys.platform == "win32":
        return "vistrel_blank.dll"
    if sys.platform == "darwin":
        return "libvistrel_blank.1.dylib"
    return "libvistrel_blank.so.1"


def blank_driver_candidates() -> List[str]:
    """Where load() looks for the blank driver, in order: beside this package
    (a wheel that carries the library), in the library directory of the
    interpreter's prefix, in its multiarch directory where the Debian packages
    put it, then the file name alone, which the system's loader looks up on
    its own search path. Raises nothing."""
    name = blank_driver_file_name()
    candidates = [os.path.join(os.path.dirname(os.path.abspath(__file__)), name)]
    for prefix in dict.fromkeys((sys.prefix, sys.base_prefix)):
        candidates.append(os.path.join(prefix, "lib", name))
        multiarch = getattr(sys.implementation, "_multiarch", None)
        if multiarch:
            candidates.append(os.path.join(prefix, "lib", multiarch, name))
    candidates.append(name)
    return candidates


def _timeout_ms(timeout: Optional[float], timeout_ms: Optional[int]) -> int:
    """The timeout_ms the driver takes for a timeout in seconds (None: for
    ever), or for the deprecated timeout_ms given as it was. Raises
    ValueError for a negative or NaN timeout, OverflowError for one beyond
    what int32_t milliseconds hold, TypeError when both are given."""
    if timeout_ms is not None:
        if timeout is not None:
            raise TypeError("give timeout (seconds) or timeout_ms, not both")
        warnings.warn("timeout_ms is deprecated: give timeout, in seconds, None to wait for ever",
                      DeprecationWarning, stacklevel=3)
        return timeout_ms
    if timeout is None or timeout == math.inf:
        return interface.WAIT_FOREVER
    if not timeout >= 0:
        raise ValueError(f"the timeout is {timeout} s: give 0 or more seconds, or None to wait for ever")
    milliseconds = math.ceil(timeout * 1000)
    if milliseconds > _library.INT32_MAX:
        raise OverflowError(f"the timeout is {timeout} s, beyond the {_library.INT32_MAX} ms a driver takes")
    return milliseconds


class Driver:
    """A driver of the family, loaded into this process. Made by load().

    As a context manager it calls startup() on entry and shutdown() on exit.
    Every Driver of one file shares that file's error state and its lock."""

    def __init__(self, library: ctypes.CDLL, path: str) -> None:
        """The driver that `library` loaded from `path`. Raises LoadError
        when the library lacks functions of the interface."""
        self._library = _library.shared(library, path)
        self.path = self._library.file

    def __repr__(self) -> str:
        name = "(no name)" if self._library.name is None else repr(self._library.name)
        return f"<vistrel.Driver {name} from {self.path!r}>"

    def __enter__(self) -> Driver:
        self.startup()
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.shutdown()

    def call(self, name: str, *arguments: Any) -> Any:
        """Calls the driver's function `name` with ctypes arguments: clears
        the error state, calls, and raises the failure the call recorded, if
        any; else returns what the function returned. Under the lock of the
        driver's file, from the clear to the read of the message.

        Raises DriverError (or a subclass) for a failure the driver recorded,
        OverflowError for an int32_t argument outside its range, TypeError
        for an argument ctypes does not take, KeyError for a name that is no
        function of the interface."""
        return self._library.call(name, *arguments)

    @property
    def name(self) -> str:
        """The driver's name, read up to its NUL or 256 bytes. Raises
        DriverError when the driver records a failure."""
        text: bytes = self._library.call("vistrel_get_driver_name", text=_library._NAME_TEXT)
        return text.decode("utf-8", errors="replace")

    @property
    def camera_count(self) -> int:
        """The number of cameras the driver offers, numbered from 0. Raises
        DriverError when the driver records a failure."""
        return int(self._library.call("vistrel_get_num_cameras"))

    def camera_info(self, index: int) -> CameraInfo:
        """What the driver tells of camera `index`. Raises NoSuchCamera for
        a number the driver does not offer, DriverError for another failure,
        OverflowError for a number outside int32_t."""
        record = interface.CameraInfoRecord()
        self._library.call("vistrel_get_camera_info", index, ctypes.byref(record))
        # Each field up to its NUL, or whole: a driver may fill one to the end.
        return CameraInfo(record.vendor.decode("utf-8", errors="replace"),
                          record.model.decode("utf-8", errors="replace"),
                          record.serial.decode("utf-8", errors="replace"))

    def cameras(self) -> List[CameraInfo]:
        """What the driver tells of each of its cameras, camera i at index
        i. Raises DriverError when the driver records a failure."""
        return [self.camera_info(index) for index in range(self.camera_count)]

    def startup(self) -> None:
        """vistrel_startup(): no function needs it first. Raises DriverError
        when the driver records a failure."""
        self._library.call("vistrel_startup")

    def shutdown(self) -> None:
        """vistrel_shutdown(): every function keeps working after it. Raises
        DriverError when the driver records a failure."""
        self._library.call("vistrel_shutdown")

    def open(self, device_number: int = 0, num_buffers: int = 0, mode_number: int = 0) -> Camera:
        """Opens camera `device_number` (num_buffers 0 for the driver's
        default), as a Camera that is also a context manager.

        Raises NoSuchCamera for a number the driver does not offer,
        OutOfMemory or DriverError for another refusal (DriverError with
        code 0 when the driver gives no context and records no failure),
        OverflowError for a number outside int32_t."""
        with self._library.lock:
            context = self.call("new_CamContext", device_number, num_buffers, mode_number)
            if not context:
                raise DriverError("new_CamContext returned no context and recorded no error", code=0,
                                  function="new_CamContext")
            return Camera(self, context)


class Camera:
    """An open camera: a CamContext of a driver. Each operation is the C
    function of its name with "CamContext_" before it; output parameters are
    return values. close(), or leaving a with block, releases the context; a
    camera dropped unclosed warns with ResourceWarning and is released then,
    or, when a call is under way, by the driver's next call.

    Every operation raises ValueError when the camera is closed,
    FunctionNotImplemented when the driver does not implement it, and
    DriverError (or another subclass) for any other refusal; each says what
    else it raises."""

    def __init__(self, driver: Driver, context: Any) -> None:
        """The camera of `context`, which `driver` opened. Raises nothing."""
        self._context: Any = context
        self.driver = driver

    def __enter__(self) -> Camera:
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self._context is None else f"camera {self.device_number}"
        return f"<vistrel.Camera of {self.driver.path!r}, {state}>"

    def __del__(self) -> None:
        context = getattr(self, "_context", None)
        if context is None:
            return
        self._context = None
        number = int(context.contents.device_number)
        self.driver._library.drop(context)
        warnings.warn(f"camera {number} of {self.driver.path} was never closed", ResourceWarning, source=self)

    @property
    def closed(self) -> bool:
        """Whether close() has released the context. Raises nothing."""
        return self._context is None

    def close(self) -> None:
        """Releases the context (delete_CamContext) the first time; later
        calls do nothing. Raises DriverError when the driver records a
        failure (the context is given back all the same)."""
        with self.driver._library.lock:
            context, self._context = self._context, None
            if context is not None:
                self.driver.call("delete_CamContext", context)

    def _open_context(self) -> Any:
        if self._context is None:
            raise ValueError("the camera is closed")
        return self._context

    @property
    def device_number(self) -> int:
        """The camera the context was opened for. Raises ValueError when the
        camera is closed."""
        return int(self._open_context().contents.device_number)

    @property
    def pixel_format(self) -> int:
        """The pixel format of the camera's frames. Raises ValueError when
        the camera is closed."""
        return int(self._open_context().contents.pixel_format)

    @property
    def bits_per_pixel(self) -> int:
        """Bits per pixel of the camera's frames. Raises ValueError when the
        camera is closed."""
        return int(self._open_context().contents.bits_per_pixel)

    def _operate(self, name: str, *inputs: Any) -> List[Any]:
        """Calls CamContext_<name> with `inputs` for its input parameters, in
        order, and storage of its own for each output; returns the outputs'
        values."""
        function = "CamContext_" + name
        _, parameters = interface.SIGNATURES[function]
        given = iter(inputs)
        arguments: List[Any] = []
        outputs: List[Any] = []
        with self.driver._library.lock:
            arguments.append(self._open_context())
            for parameter in parameters[1:]:
                if parameter in interface.OUTPUT_TYPES:
                    output = interface.OUTPUT_TYPES[parameter]()
                    outputs.append(output)
                    arguments.append(ctypes.byref(output))
                else:
                    arguments.append(next(given))
            self.driver.call(function, *arguments)
        return [output.value for output in outputs]

    def start_camera(self) -> None:
        """Starts the camera's stream of frames. Raises as every operation
        does."""
        self._operate("start_camera")

    def stop_camera(self) -> None:
        """Stops the camera's stream. Called from another thread than the
        one that grabs, it waits for the grab under way, at most that grab's
        timeout: the driver's lock lets waiting calls in in turn. Raises as
        every operation does."""
        self._operate("stop_camera")

    def get_camera_property(self, property_number: int) -> Tuple[int, bool]:
        """The property's value, and whether the camera sets it itself.
        Raises as every operation does, and OverflowError for a number
        outside int32_t."""
        value, is_auto = self._operate("get_camera_property", property_number)
        return int(value), bool(is_auto)

    def get_camera_property_range(self, property_number: int) -> Tuple[int, int]:
        """The property's smallest and largest value. Raises as every
        operation does, and OverflowError for a number outside int32_t."""
        low, high = self._operate("get_camera_property_range", property_number)
        return int(low), int(high)

    def set_camera_property(self, property_number: int, value: int, is_auto: bool = False) -> None:
        """Sets the property to `value`, or lets the camera set it itself.
        Raises as every operation does, and OverflowError for a number or
        value outside int32_t."""
        self._operate("set_camera_property", property_number, value, int(is_auto))

    def _frame_buffer(self, buffer: Any, size: int) -> Any:
        """A ctypes array over `buffer` (a new one of `size` bytes when None),
        which must be writable, contiguous and hold at least `size` bytes."""
        if buffer is None:
            return (ctypes.c_uint8 * size)()
        view = memoryview(buffer)
        if view.readonly:
            raise TypeError("the frame buffer is read-only")
        if not view.c_contiguous:
            raise ValueError("the frame buffer is not contiguous")
        if view.nbytes < size:
            raise ValueError(f"the frame buffer holds {view.nbytes} bytes, the frame needs {size}")
        # As bytes, whatever its shape and item type (a NumPy array's, say).
        flat = view if view.ndim == 1 and view.format == "B" else view.cast("B")
        return (ctypes.c_uint8 * view.nbytes).from_buffer(flat)

    @overload
    def grab_next_frame_blocking(self, buffer: None = None, timeout_ms: Optional[int] = None, *,
                                 timeout: Optional[float] = None) -> bytes: ...

    @overload
    def grab_next_frame_blocking(self, buffer: _Buffer, timeout_ms: Optional[int] = None, *,
                                 timeout: Optional[float] = None) -> _Buffer: ...

    def grab_next_frame_blocking(self, buffer: Any = None, timeout_ms: Optional[int] = None, *,
                                 timeout: Optional[float] = None) -> Any:
        """Waits for the next frame, at most `timeout` seconds (None: for
        ever), and copies it, rows packed, into `buffer` (a writable
        bytearray, memoryview or NumPy array of at least get_buffer_size()
        bytes), which it returns; with no buffer, into new bytes. The driver
        is held for the wait, so a thread that another must be able to stop
        grabs with a timeout. `timeout_ms`, in milliseconds, is deprecated.

        Raises as every operation does; before the driver is called,
        ValueError for a buffer too small or not contiguous or for a negative
        timeout, TypeError for a read-only buffer or for both timeouts given,
        OverflowError for a timeout beyond what the driver takes."""
        milliseconds = _timeout_ms(timeout, timeout_ms)
        with self.driver._library.lock:
            target = self._frame_buffer(buffer, self.get_buffer_size())
            self.driver.call("CamContext_grab_next_frame_blocking", self._open_context(), target, milliseconds)
        return bytes(target) if buffer is None else buffer

    @overload
    def grab_next_frame_blocking_with_stride(self, stride: int, buffer: None = None,
                                             timeout_ms: Optional[int] = None, *,
                                             timeout: Optional[float] = None) -> bytes: ...

    @overload
    def grab_next_frame_blocking_with_stride(self, stride: int, buffer: _Buffer,
                                             timeout_ms: Optional[int] = None, *,
                                             timeout: Optional[float] = None) -> _Buffer: ...

    def grab_next_frame_blocking_with_stride(self, stride: int, buffer: Any = None,
                                             timeout_ms: Optional[int] = None, *,
                                             timeout: Optional[float] = None) -> Any:
        """As grab_next_frame_blocking(), with `stride` bytes from the start
        of one row to the next: the buffer holds stride times the frame's
        height. Raises as grab_next_frame_blocking() does, and OverflowError
        for a stride outside int32_t."""
        milliseconds = _timeout_ms(timeout, timeout_ms)
        # Before the buffer it would size.
        _library.check_int32(stride, "CamContext_grab_next_frame_blocking_with_stride", 2)
        with self.driver._library.lock:
            _, height = self.get_frame_size()
            target = self._frame_buffer(buffer, stride * height)
            self.driver.call("CamContext_grab_next_frame_blocking_with_stride", self._open_context(), target, stride,
                             milliseconds)
        return bytes(target) if buffer is None else buffer

    def point_next_frame_blocking(self, timeout_ms: Optional[int] = None, *,
                                  timeout: Optional[float] = None) -> memoryview:
        """Waits for the next frame, at most `timeout` seconds (None: for
        ever), and gives the driver's buffer that holds it, get_buffer_size()
        bytes, without copying. It stays readable until unpoint_frame().
        `timeout_ms`, in milliseconds, is deprecated.

        Raises as every operation does, ValueError, TypeError or
        OverflowError for a timeout as grab_next_frame_blocking() does, and
        DriverError with code 0 when the driver points at no frame and
        records no failure."""
        milliseconds = _timeout_ms(timeout, timeout_ms)
        with self.driver._library.lock:
            size = self.get_buffer_size()
            (address,) = self._operate("point_next_frame_blocking", milliseconds)
            if not address:
                raise DriverError("CamContext_point_next_frame_blocking pointed at no frame and recorded no error",
                                  code=0, function="CamContext_point_next_frame_blocking")
            return memoryview((ctypes.c_uint8 * size).from_address(address)).toreadonly()

    def unpoint_frame(self) -> None:
        """Gives back the frame point_next_frame_blocking() pointed at.
        Raises as every operation does."""
        self._operate("unpoint_frame")

    def get_last_timestamp(self) -> float:
        """The last frame's timestamp, in seconds. Raises as every operation
        does."""
        return float(self._operate("get_last_timestamp")[0])

    def get_last_framenumber(self) -> int:
        """The last frame's number. Raises as every operation does."""
        return int(self._operate("get_last_framenumber")[0])

    def get_trigger_source(self) -> int:
        """The source that triggers the camera's frames. Raises as every
        operation does."""
        return int(self._operate("get_trigger_source")[0])

    def set_trigger_source(self, source: int) -> None:
        """Sets the source that triggers the camera's frames. Raises as every
        operation does, and OverflowError for a source outside int32_t."""
        self._operate("set_trigger_source", source)

    def get_frame_offset(self) -> Tuple[int, int]:
        """(left, top), in pixels. Raises as every operation does."""
        left, top = self._operate("get_frame_offset")
        return int(left), int(top)

    def set_frame_offset(self, left: int, top: int) -> None:
        """Sets the frame's offset, in pixels. Raises as every operation
        does, and OverflowError for a value outside int32_t."""
        self._operate("set_frame_offset", left, top)

    def get_frame_size(self) -> Tuple[int, int]:
        """(width, height), in pixels. Raises as every operation does."""
        width, height = self._operate("get_frame_size")
        return int(width), int(height)

    def set_frame_size(self, width: int, height: int) -> None:
        """Sets the frame's size, in pixels. Raises as every operation does,
        and OverflowError for a value outside int32_t."""
        self._operate("set_frame_size", width, height)

    def get_buffer_size(self) -> int:
        """The bytes of one frame buffer. Raises as every operation does."""
        return int(self._operate("get_buffer_size")[0])

    def get_framerate(self) -> float:
        """Frames per second. Raises as every operation does."""
        return float(self._operate("get_framerate")[0])

    def set_framerate(self, framerate: float) -> None:
        """Sets the frames per second. Raises as every operation does, and
        TypeError for a rate that is no number."""
        self._operate("set_framerate", framerate)

    def get_max_frame_size(self) -> Tuple[int, int]:
        """The largest (width, height) the camera delivers. Raises as every
        operation does."""
        width, height = self._operate("get_max_frame_size")
        return int(width), int(height)

    def get_num_framebuffers(self) -> int:
        """The number of frame buffers the driver keeps. Raises as every
        operation does."""
        return int(self._operate("get_num_framebuffers")[0])

    def set_num_framebuffers(self, count: int) -> None:
        """Sets the number of frame buffers the driver keeps. Raises as every
        operation does, and OverflowError for a count outside int32_t."""
        self._operate("set_num_framebuffers", count)


def load(path: Optional[StrOrBytesPath] = None) -> Driver:
    """Loads the driver at `path` (a str, bytes or os.PathLike), any driver
    of the family; a bare file name is looked up on the system loader's
    search path. With no path, the driver that VISTREL_DRIVER in the
    environment names, or else the blank driver, found where
    blank_driver_candidates() tells.

    Raises ValueError for an empty path, DriverNotFound (a LoadError and a
    FileNotFoundError) when the path names no file, and LoadError when no
    library loads or when it lacks functions of the interface. A file
    given by path whose headers do not hold (one cut short, or built for
    another machine) raises LoadError before the loader maps it."""
    given = os.fsdecode(path) if path is not None else os.environ.get("VISTREL_DRIVER") or None
    if given == "":
        raise ValueError("load(''): an empty path names no driver")
    if given is not None and os.path.dirname(given) and not os.path.exists(given):
        raise DriverNotFound(f"{given}: no such file", given)
    candidates = [given] if given is not None else blank_driver_candidates()
    failures: List[str] = []
    for candidate in candidates:
        # A path that names no file falls to the loader's search path
        # only when it is a bare name.
        if os.path.dirname(candidate) and not os.path.exists(candidate):
            failures.append(f"{candidate}: no such file")
            continue
        # A file given by path is checked before the loader maps it, which
        # for a file cut short kills the process with SIGBUS.
        problem = _headers.refusal(candidate) if given is not None and os.path.dirname(candidate) else None
        if problem is not None:
            failures.append(f"{candidate}: does not load: {problem}")
            continue
        try:
            library = ctypes.CDLL(candidate)
        except OSError as error:
            failures.append(f"{candidate}: does not load: {error}")
            continue
        return Driver(library, candidate)
    raise LoadError("no vistrel driver loaded:\n  " + "\n  ".join(failures), candidates[-1])

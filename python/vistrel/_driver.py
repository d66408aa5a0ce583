# SPDX-License-Identifier: MIT
"""A loaded driver and its open cameras.

The driver's error state is one per process and unguarded, and ctypes lets
other threads run while a driver's function runs. So every call here clears
the state, calls, tests it and reads the message under one lock, held by the
whole process, so that no thread sees another's failure."""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from types import TracebackType
from typing import Any, List, NamedTuple, Optional, Sized, Tuple, Type, TypeVar, overload

from . import _interface as interface
from ._errors import DriverError, LoadError, error_from_message

# Held around every clear-call-test-read of every driver of the process.
LOCK = threading.RLock()

# A frame buffer the caller gives: whatever it is (bytearray, memoryview,
# NumPy array), the grab returns it as it came.
_Buffer = TypeVar("_Buffer", bound=Sized)


class CameraInfo(NamedTuple):
    """What a driver tells about one of its cameras."""

    vendor: str
    model: str
    serial: str


def _read_bounded(address: Optional[int], bound: int) -> bytes:
    """The text at `address` up to its NUL, at most `bound` bytes, read one
    byte at a time: a driver may give a text with no NUL, and the bytes past
    its end may not be readable."""
    if not address:
        return b""
    out = bytearray()
    for i in range(bound):
        byte = ctypes.c_char.from_address(address + i).value
        if byte == b"\0":
            break
        out += byte
    return bytes(out)


def blank_driver_file_name() -> str:
    """The file name a host loads the blank driver by on this platform: its
    SONAME on Linux, the DLL's name on Windows."""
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
    its own search path."""
    name = blank_driver_file_name()
    candidates = [os.path.join(os.path.dirname(os.path.abspath(__file__)), name)]
    for prefix in dict.fromkeys((sys.prefix, sys.base_prefix)):
        candidates.append(os.path.join(prefix, "lib", name))
        multiarch = getattr(sys.implementation, "_multiarch", None)
        if multiarch:
            candidates.append(os.path.join(prefix, "lib", multiarch, name))
    candidates.append(name)
    return candidates


class Driver:
    """A driver of the family, loaded into this process. Made by load()."""

    def __init__(self, library: ctypes.CDLL, path: str) -> None:
        self.path = path
        self._library = library
        missing = tuple(name for name, _, _ in interface.FUNCTIONS if not hasattr(library, name))
        if missing:
            count = len(interface.FUNCTIONS)
            if len(missing) == count:
                what = f"it exports none of the {count} functions of the interface"
            else:
                what = f"it lacks {len(missing)} of the {count} functions of the interface: " + ", ".join(missing)
            raise LoadError(f"{path}: not a vistrel driver: {what}", path, missing)
        self._functions: dict[str, Any] = {}
        for name, returns, parameters in interface.FUNCTIONS:
            function = getattr(library, name)
            function.restype = interface.C_TYPES[returns]
            function.argtypes = [interface.C_TYPES[p] for p in parameters]
            self._functions[name] = function

    def __repr__(self) -> str:
        return f"<vistrel.Driver {self.path!r}>"

    def call(self, name: str, *arguments: Any) -> Any:
        """Calls the driver's function `name`: clears the error state, calls,
        and raises the failure the call recorded, if any; else returns what
        the function returned. Under the process's lock."""
        function = self._functions[name]
        with LOCK:
            self._functions["vistrel_clear_error"]()
            result = function(*arguments)
            self._raise_recorded(name)
            return result

    def _raise_recorded(self, name: str) -> None:
        code = int(self._functions["vistrel_have_error"]())
        if code != 0:
            address = self._functions["vistrel_get_error_string"]()
            raise error_from_message(_read_bounded(address, interface.ERROR_TEXT_SIZE), code, name)

    @property
    def name(self) -> str:
        """The driver's name."""
        address = self.call("vistrel_get_driver_name")
        return _read_bounded(address, interface.NAME_BOUND).decode("utf-8", errors="replace")

    @property
    def camera_count(self) -> int:
        """The number of cameras the driver offers, numbered from 0."""
        return int(self.call("vistrel_get_num_cameras"))

    def camera_info(self, index: int) -> CameraInfo:
        """What the driver tells of camera `index`."""
        record = interface.CameraInfoRecord()
        self.call("vistrel_get_camera_info", index, ctypes.byref(record))

        # Each field up to its NUL, or whole: a driver may fill one to the end.
        def text(field: str) -> str:
            address = ctypes.addressof(record) + getattr(interface.CameraInfoRecord, field).offset
            return _read_bounded(address, interface.INFO_TEXT_SIZE).decode("utf-8", errors="replace")

        return CameraInfo(text("vendor"), text("model"), text("serial"))

    def startup(self) -> None:
        """vistrel_startup(): no function needs it first."""
        self.call("vistrel_startup")

    def shutdown(self) -> None:
        """vistrel_shutdown(): every function keeps working after it."""
        self.call("vistrel_shutdown")

    def open(self, device_number: int = 0, num_buffers: int = 0, mode_number: int = 0) -> Camera:
        """Opens camera `device_number` (num_buffers 0 for the driver's
        default), as a Camera that is also a context manager."""
        with LOCK:
            context = self.call("new_CamContext", device_number, num_buffers, mode_number)
            if not context:
                raise DriverError("new_CamContext returned no context and recorded no error", code=0,
                                  function="new_CamContext")
            return Camera(self, context)


class Camera:
    """An open camera: a CamContext of a driver. Each operation is the C
    function of its name with "CamContext_" before it; output parameters are
    return values. close(), or leaving a with block, releases the context."""

    def __init__(self, driver: Driver, context: Any) -> None:
        self.driver = driver
        self._context: Any = context

    def __enter__(self) -> Camera:
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self._context is None else f"camera {self.device_number}"
        return f"<vistrel.Camera of {self.driver.path!r}, {state}>"

    @property
    def closed(self) -> bool:
        """Whether close() has released the context."""
        return self._context is None

    def close(self) -> None:
        """Releases the context (delete_CamContext) the first time; later
        calls do nothing."""
        with LOCK:
            context, self._context = self._context, None
            if context is not None:
                self.driver.call("delete_CamContext", context)

    def _open_context(self) -> Any:
        if self._context is None:
            raise ValueError("the camera is closed")
        return self._context

    @property
    def device_number(self) -> int:
        """The camera the context was opened for."""
        return int(self._open_context().contents.device_number)

    @property
    def pixel_format(self) -> int:
        """The pixel format of the camera's frames."""
        return int(self._open_context().contents.pixel_format)

    @property
    def bits_per_pixel(self) -> int:
        """Bits per pixel of the camera's frames."""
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
        with LOCK:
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
        self._operate("start_camera")

    def stop_camera(self) -> None:
        self._operate("stop_camera")

    def get_camera_property(self, property_number: int) -> Tuple[int, bool]:
        """The property's value, and whether the camera sets it itself."""
        value, is_auto = self._operate("get_camera_property", property_number)
        return int(value), bool(is_auto)

    def get_camera_property_range(self, property_number: int) -> Tuple[int, int]:
        """The property's smallest and largest value."""
        low, high = self._operate("get_camera_property_range", property_number)
        return int(low), int(high)

    def set_camera_property(self, property_number: int, value: int, is_auto: bool = False) -> None:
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
    def grab_next_frame_blocking(self, buffer: None = None, timeout_ms: int = interface.WAIT_FOREVER) -> bytes: ...

    @overload
    def grab_next_frame_blocking(self, buffer: _Buffer, timeout_ms: int = interface.WAIT_FOREVER) -> _Buffer: ...

    def grab_next_frame_blocking(self, buffer: Any = None, timeout_ms: int = interface.WAIT_FOREVER) -> Any:
        """Waits for the next frame and copies it, rows packed, into `buffer`
        (a writable bytearray, memoryview or NumPy array of at least
        get_buffer_size() bytes), which it returns; with no buffer, into new
        bytes."""
        with LOCK:
            target = self._frame_buffer(buffer, self.get_buffer_size())
            self.driver.call("CamContext_grab_next_frame_blocking", self._open_context(), target, timeout_ms)
        return bytes(target) if buffer is None else buffer

    @overload
    def grab_next_frame_blocking_with_stride(self, stride: int, buffer: None = None,
                                             timeout_ms: int = interface.WAIT_FOREVER) -> bytes: ...

    @overload
    def grab_next_frame_blocking_with_stride(self, stride: int, buffer: _Buffer,
                                             timeout_ms: int = interface.WAIT_FOREVER) -> _Buffer: ...

    def grab_next_frame_blocking_with_stride(self, stride: int, buffer: Any = None,
                                             timeout_ms: int = interface.WAIT_FOREVER) -> Any:
        """As grab_next_frame_blocking(), with `stride` bytes from the start
        of one row to the next: the buffer holds stride times the frame's
        height."""
        with LOCK:
            _, height = self.get_frame_size()
            target = self._frame_buffer(buffer, stride * height)
            self.driver.call("CamContext_grab_next_frame_blocking_with_stride", self._open_context(), target, stride,
                             timeout_ms)
        return bytes(target) if buffer is None else buffer

    def point_next_frame_blocking(self, timeout_ms: int = interface.WAIT_FOREVER) -> memoryview:
        """Waits for the next frame and gives the driver's buffer that holds
        it, get_buffer_size() bytes, without copying. It stays readable until
        unpoint_frame()."""
        with LOCK:
            size = self.get_buffer_size()
            (address,) = self._operate("point_next_frame_blocking", timeout_ms)
            if not address:
                raise DriverError("CamContext_point_next_frame_blocking pointed at no frame and recorded no error",
                                  code=0, function="CamContext_point_next_frame_blocking")
            return memoryview((ctypes.c_uint8 * size).from_address(address)).toreadonly()

    def unpoint_frame(self) -> None:
        self._operate("unpoint_frame")

    def get_last_timestamp(self) -> float:
        """The last frame's timestamp, in seconds."""
        return float(self._operate("get_last_timestamp")[0])

    def get_last_framenumber(self) -> int:
        return int(self._operate("get_last_framenumber")[0])

    def get_trigger_source(self) -> int:
        return int(self._operate("get_trigger_source")[0])

    def set_trigger_source(self, source: int) -> None:
        self._operate("set_trigger_source", source)

    def get_frame_offset(self) -> Tuple[int, int]:
        """(left, top), in pixels."""
        left, top = self._operate("get_frame_offset")
        return int(left), int(top)

    def set_frame_offset(self, left: int, top: int) -> None:
        self._operate("set_frame_offset", left, top)

    def get_frame_size(self) -> Tuple[int, int]:
        """(width, height), in pixels."""
        width, height = self._operate("get_frame_size")
        return int(width), int(height)

    def set_frame_size(self, width: int, height: int) -> None:
        self._operate("set_frame_size", width, height)

    def get_buffer_size(self) -> int:
        """The bytes of one frame buffer."""
        return int(self._operate("get_buffer_size")[0])

    def get_framerate(self) -> float:
        """Frames per second."""
        return float(self._operate("get_framerate")[0])

    def set_framerate(self, framerate: float) -> None:
        self._operate("set_framerate", framerate)

    def get_max_frame_size(self) -> Tuple[int, int]:
        """The largest (width, height) the camera delivers."""
        width, height = self._operate("get_max_frame_size")
        return int(width), int(height)

    def get_num_framebuffers(self) -> int:
        return int(self._operate("get_num_framebuffers")[0])

    def set_num_framebuffers(self, count: int) -> None:
        self._operate("set_num_framebuffers", count)


def load(path: Optional[str] = None) -> Driver:
    """Loads the driver at `path`, any driver of the family. With no path,
    the driver that VISTREL_DRIVER in the environment names, or else the
    blank driver, found where blank_driver_candidates() tells.

    Raises LoadError when no library loads, or when it lacks functions of the
    interface."""
    given = path if path is not None else os.environ.get("VISTREL_DRIVER") or None
    candidates = [given] if given is not None else blank_driver_candidates()
    failures: List[str] = []
    for candidate in candidates:
        # A path that names no file falls to the loader's search path
        # only when it is a bare name.
        if os.path.dirname(candidate) and not os.path.exists(candidate):
            failures.append(f"{candidate}: no such file")
            continue
        try:
            library = ctypes.CDLL(candidate)
        except OSError as error:
            failures.append(f"{candidate}: does not load: {error}")
            continue
        return Driver(library, candidate)
    raise LoadError("no vistrel driver loaded:\n  " + "\n  ".join(failures), candidates[-1])

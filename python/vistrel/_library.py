# SPDX-License-Identifier: MIT
"""A driver's file as loaded into the process, shared by every Driver made
from it.

A driver's error state is one per loaded file and unguarded, and ctypes lets
other threads run while a driver's function runs. So each file has one lock,
held from the clear to the read of the message of every call, and only that
file's calls wait for it: a thread blocked in one driver stops no call to
another. The same file loaded twice, by whatever path, is one library, since
the system's loader gives it one handle, and so it has one lock. The lock is
fair (FairLock), so that a thread waiting for it gets in between another's
calls: a control thread's stop_camera() waits for at most the grab under
way."""

from __future__ import annotations

import ctypes
import operator
import os
import sys
import threading
from collections import deque
from typing import Any, Deque, Dict, Optional, Tuple

from . import _interface as interface
from ._errors import DriverError, LoadError, error_from_message
from ._lock import FairLock

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1

# The bounded texts, read with one copy: a ctypes char array's value stops
# at the first NUL and never reads past the array, so a text with no NUL is
# cut at the bound rather than read past (the bytes after it may not be
# readable).
_ERROR_TEXT = ctypes.c_char * interface.ERROR_TEXT_SIZE
_NAME_TEXT = ctypes.c_char * interface.NAME_BOUND


def read_bounded(address: Optional[int], text: Any) -> bytes:
    """The text at `address` up to its NUL, at most as many bytes as the
    char array type `text` holds; empty for a null address."""
    if not address:
        return b""
    value: bytes = text.from_address(address).value
    return value


def check_int32(value: Any, function: str, position: int) -> None:
    """Raises OverflowError when `value` lies outside int32_t, TypeError
    when it is no integer: ctypes would pass it on wrapped."""
    number = operator.index(value)
    if not INT32_MIN <= number <= INT32_MAX:
        raise OverflowError(f"{function}: argument {position + 1}, {number}, is outside int32_t")


class _DlInfo(ctypes.Structure):
    _fields_ = [("dli_fname", ctypes.c_char_p), ("dli_fbase", ctypes.c_void_p),
                ("dli_sname", ctypes.c_char_p), ("dli_saddr", ctypes.c_void_p)]


def loaded_file(library: ctypes.CDLL, fallback: str) -> str:
    """The file the system's loader loaded `library` from, which for a bare
    name is the one its search found; `fallback` where the loader does not
    tell."""
    if sys.platform == "win32":
        size = 32768
        name = ctypes.create_unicode_buffer(size)
        length = ctypes.windll.kernel32.GetModuleFileNameW(ctypes.c_void_p(library._handle), name, size)
        return name.value if 0 < length < size else fallback
    try:
        dladdr = ctypes.CDLL(None).dladdr
    except (AttributeError, OSError):
        return fallback
    dladdr.restype = ctypes.c_int
    dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
    info = _DlInfo()
    address = ctypes.cast(library.vistrel_get_driver_name, ctypes.c_void_p).value
    if not dladdr(address, ctypes.byref(info)) or not info.dli_fname:
        return fallback
    return os.path.abspath(os.fsdecode(info.dli_fname))


class Library:
    """One loaded driver file: its functions, typed from the interface table,
    the lock of its error state, and the contexts of cameras dropped while a
    call was under way, which the next call releases first."""

    def __init__(self, library: ctypes.CDLL, path: str) -> None:
        missing = tuple(name for name, _, _ in interface.FUNCTIONS if not hasattr(library, name))
        if missing:
            count = len(interface.FUNCTIONS)
            if len(missing) == count:
                what = f"it exports none of the {count} functions of the interface"
            else:
                what = f"it lacks {len(missing)} of the {count} functions of the interface: " + ", ".join(missing)
            raise LoadError(f"{path}: not a vistrel driver: {what}", path, missing)
        self.file = loaded_file(library, path)
        self.lock = FairLock()
        self.dropped: Deque[Any] = deque()
        # Each function, and the positions of its int32_t parameters.
        self.functions: Dict[str, Tuple[Any, Tuple[int, ...]]] = {}
        for name, returns, parameters in interface.FUNCTIONS:
            function = getattr(library, name)
            function.restype = interface.C_TYPES[returns]
            function.argtypes = [interface.C_TYPES[p] for p in parameters]
            checked = tuple(i for i, parameter in enumerate(parameters) if parameter == "int32_t")
            self.functions[name] = (function, checked)
        try:
            self.name: Optional[str] = self.call("vistrel_get_driver_name", text=_NAME_TEXT).decode(
                "utf-8", errors="replace")
        except DriverError:
            self.name = None

    def call(self, name: str, *arguments: Any, text: Any = None) -> Any:
        """Calls function `name`: clears the error state, calls, and raises
        the failure the call recorded, if any (a DriverError); else returns
        what it returned, or, given a char array type `text`, the text it
        returned read with that bound. Raises OverflowError or TypeError for
        an int32_t argument that is out of range or no integer, before the
        call."""
        functions = self.functions
        function, checked = functions[name]
        for position in checked:
            value = arguments[position]
            if type(value) is not int or not INT32_MIN <= value <= INT32_MAX:
                check_int32(value, name, position)
        lock = self.lock
        lock.acquire()
        try:
            if self.dropped and lock.depth == 1:
                self._release_dropped()
            functions["vistrel_clear_error"][0]()
            result = function(*arguments)
            if text is not None:
                result = read_bounded(result, text)
            code = functions["vistrel_have_error"][0]()
            if code:
                message = functions["vistrel_get_error_string"][0]()
                raise error_from_message(read_bounded(message, _ERROR_TEXT), code, name)
            return result
        finally:
            lock.release()

    def drop(self, context: Any) -> None:
        """Releases the context of a camera dropped without closing: now,
        when no thread is in a call, else at the start of the next call, so
        that it never runs between another call's clear and its read.
        Raises nothing."""
        self.dropped.append(context)
        if self.lock.acquire_if_free():
            try:
                self._release_dropped()
            finally:
                self.lock.release()

    def _release_dropped(self) -> None:
        # Its failure has no one to tell: the caller of the next call clears
        # it before its own call.
        delete = self.functions["delete_CamContext"][0]
        while self.dropped:
            delete(self.dropped.popleft())


# Every library loaded, by the handle the system's loader gave it.
_LOADED: Dict[int, Library] = {}
_LOADING = threading.Lock()


def shared(library: ctypes.CDLL, path: str) -> Library:
    """The Library of the file that `library` loaded, made the first time
    the file is loaded. Raises LoadError when the file is not a driver of
    the family."""
    handle: int = library._handle
    with _LOADING:
        found = _LOADED.get(handle)
        if found is None:
            found = _LOADED[handle] = Library(library, path)
        return found


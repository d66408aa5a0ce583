# SPDX-License-Identifier: MIT
"""The exceptions a driver's failures become.

A driver records a failure as the code -1 and the message
"<source file> (<line>): <text>\\n". The family's texts tell which failure it
was; each has an exception class of its own, and any other text (a driver's
own, or a message not in that form) raises DriverError itself."""

from __future__ import annotations

import errno as errnos
import functools
import os
import re
from typing import Any, Dict, Optional, Tuple, Type

# The family's texts. tests/test_texts.py holds them to the interface's
# header, where the family defines them.
TEXT_NOT_IMPLEMENTED = "Function not implemented."
TEXT_NO_CONTEXT = "no CamContext specified (NULL argument)"
TEXT_MALLOC_FAILED = "malloc failed"
TEXT_TOO_HIGH_CAMERA_NUMBER = "requested too high camera number"
TEXT_NEGATIVE_CAMERA_NUMBER = "requested negative camera number"

_MESSAGE_FORM = re.compile(r"(?P<file>.+) \((?P<line>[0-9]+)\): (?P<text>.*)\n", re.DOTALL)


class DriverError(Exception):
    """A call the driver failed.

    ``code`` is what vistrel_have_error() answered (-1 for a failure),
    ``function`` the C function that failed. For a message in the family's
    form, ``file`` and ``line`` tell the statement that raised it and
    ``text`` what it said; for any other message, ``file`` and ``line`` are
    None and ``text`` is the message as the driver gave it. ``str()`` is the
    whole message without its newline."""

    def __init__(
        self,
        message: str,
        *,
        code: int,
        function: str,
        file: Optional[str] = None,
        line: Optional[int] = None,
        text: str = "",
    ) -> None:
        super().__init__(message)
        self.message = message
        self.code = code
        self.function = function
        self.file = file
        self.line = line
        self.text = text

    def __str__(self) -> str:
        return self.message

    def __reduce__(self) -> Tuple[Any, ...]:
        # Rebuilt from its attributes, which the keyword-only constructor
        # would not take from args: so pickle and copy keep every one.
        return _restore, (type(self), Exception, self.args, self.__dict__)


def _restore(kind: Type[BaseException], base: Type[BaseException], args: Tuple[Any, ...],
             attributes: Dict[str, Any]) -> BaseException:
    """The exception of class `kind` that __reduce__ took apart: `base`'s
    constructor given `args`, and the attributes set as they were."""
    error = kind.__new__(kind, *args)
    base.__init__(error, *args)
    error.__dict__.update(attributes)
    return error


class FunctionNotImplemented(DriverError):
    """The driver does not implement the camera operation."""


class NoSuchCamera(DriverError):
    """The camera number is below 0, or names no camera the driver offers."""


class NoContext(DriverError):
    """The call was given no camera context."""


class OutOfMemory(DriverError):
    """The driver could not allocate what the call needs."""


_CLASSES: Dict[str, Type[DriverError]] = {
    TEXT_NOT_IMPLEMENTED: FunctionNotImplemented,
    TEXT_NO_CONTEXT: NoContext,
    TEXT_MALLOC_FAILED: OutOfMemory,
    TEXT_TOO_HIGH_CAMERA_NUMBER: NoSuchCamera,
    TEXT_NEGATIVE_CAMERA_NUMBER: NoSuchCamera,
}


@functools.lru_cache(maxsize=256)
def _parse(raw: bytes) -> Tuple[Type[DriverError], str, Dict[str, Any]]:
    """The class, str() and attributes but code and function of the failure
    whose message is `raw`. A driver has few messages and gives them again
    and again, so each is parsed once."""
    message = raw.decode("utf-8", errors="replace")
    form = _MESSAGE_FORM.fullmatch(message)
    if form is None:
        shown = message[:-1] if message.endswith("\n") else message
        return DriverError, shown, {"message": shown, "file": None, "line": None, "text": message}
    text = form.group("text")
    return (_CLASSES.get(text, DriverError), message[:-1],
            {"message": message[:-1], "file": form.group("file"), "line": int(form.group("line")), "text": text})


def error_from_message(raw: bytes, code: int, function: str) -> DriverError:
    """The exception for the failure whose message is `raw`, as read from the
    driver (without its NUL). Raises nothing itself."""
    kind, shown, attributes = _parse(raw)
    if not shown:
        shown = f"{function} failed (code {code}) with no message"
        return DriverError(shown, code=code, function=function, text=raw.decode("utf-8", errors="replace"))
    # The constructor's attributes, set without its keyword parsing, which
    # would cost as much as the whole of the rest of a refused call.
    error = kind.__new__(kind)
    error.args = (shown,)
    error.__dict__.update(attributes, code=code, function=function)
    return error


class LoadError(OSError):
    """A library that does not load, or that is not a driver of the family.

    ``path`` is the library tried (for the default search, the last one);
    ``missing`` the functions of the interface it lacks, empty when it did
    not load at all. ``errno`` and ``filename`` are set where the file is
    missing (then the error is a DriverNotFound, a FileNotFoundError too),
    and None otherwise. ``str()`` is the message, which names the path and
    what failed."""

    def __init__(self, message: str, path: str, missing: Tuple[str, ...] = (), *,
                 errno: Optional[int] = None) -> None:
        if errno is None:
            super().__init__(message)
        else:
            super().__init__(errno, os.strerror(errno), path)
        self.message = message
        self.path = path
        self.missing = missing

    def __str__(self) -> str:
        return self.message

    def __reduce__(self) -> Tuple[Any, ...]:
        # OSError's own would call the constructor with its (errno,
        # strerror), which is not this one's, and lose the filename.
        args = self.args if self.errno is None else (self.errno, self.strerror, self.filename)
        return _restore, (type(self), OSError, args, self.__dict__)


class DriverNotFound(LoadError, FileNotFoundError):
    """The path given names no file: a LoadError and a FileNotFoundError,
    with ``errno`` ENOENT and ``filename`` the path."""

    def __init__(self, message: str, path: str) -> None:
        super().__init__(message, path, errno=errnos.ENOENT)

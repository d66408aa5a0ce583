# SPDX-License-Identifier: MIT
"""The exceptions a driver's failures become.

A driver records a failure as the code -1 and the message
"<source file> (<line>): <text>\\n". The family's texts tell which failure it
was; each has an exception class of its own, and any other text (a driver's
own, or a message not in that form) raises DriverError itself."""

from __future__ import annotations

import re
from typing import Dict, Optional, Type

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


def error_from_message(raw: bytes, code: int, function: str) -> DriverError:
    """The exception for the failure whose message is `raw`, as read from the
    driver (without its NUL)."""
    message = raw.decode("utf-8", errors="replace")
    form = _MESSAGE_FORM.fullmatch(message)
    if form is None:
        shown = message[:-1] if message.endswith("\n") else message
        if not shown:
            shown = f"{function} failed (code {code}) with no message"
        return DriverError(shown, code=code, function=function, text=message)
    text = form.group("text")
    return _CLASSES.get(text, DriverError)(
        message[:-1],
        code=code,
        function=function,
        file=form.group("file"),
        line=int(form.group("line")),
        text=text,
    )


class LoadError(OSError):
    """A library that does not load, or that is not a driver of the family.

    ``path`` is the library tried (for the default search, the last one);
    ``missing`` the functions of the interface it lacks, empty when it did
    not load at all."""

    def __init__(self, message: str, path: str, missing: tuple[str, ...] = ()) -> None:
        super().__init__(message)
        self.path = path
        self.missing = missing

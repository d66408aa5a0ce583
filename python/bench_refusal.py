# SPDX-License-Identifier: MIT
"""What a refused call costs through the package, against the same pattern
written in bare ctypes: clear the error state, call, test it, read the
message, raise. The call is the blank driver's vistrel_get_camera_info(0),
which it refuses ("requested too high camera number").

    python3 bench_refusal.py [DRIVER] [--calls N] [--limit RATIO]

DRIVER defaults to load()'s own choice. Prints the microseconds per call of
each way, best of five runs, and the package's cost as a multiple of bare
ctypes, with and without a lock around the bare pattern (a host that calls
from several threads serializes its calls, as vistrel.h asks). Exits with
status 1 when the package costs more than --limit (3 by default) times the
bare pattern without a lock."""

from __future__ import annotations

import argparse
import ctypes
import sys
import threading
import timeit
from typing import Callable, Optional

import vistrel


def bare_refusal(path: str, locked: bool) -> Callable[[], object]:
    """The refused call in bare ctypes, with the prototypes a careful host
    gives, and a threading.Lock around it when `locked`."""
    library = ctypes.CDLL(path)
    clear = library.vistrel_clear_error
    clear.restype, clear.argtypes = None, []
    have = library.vistrel_have_error
    have.restype, have.argtypes = ctypes.c_int32, []
    message = library.vistrel_get_error_string
    message.restype, message.argtypes = ctypes.c_void_p, []
    info = library.vistrel_get_camera_info
    info.restype, info.argtypes = None, [ctypes.c_int32, ctypes.c_void_p]
    record_type = ctypes.c_char * (3 * vistrel.INFO_TEXT_SIZE)
    lock = threading.Lock()

    def refusal() -> None:
        record = record_type()
        clear()
        info(0, ctypes.byref(record))
        if have():
            raise RuntimeError(ctypes.string_at(message()))

    def locked_refusal() -> None:
        with lock:
            refusal()

    return locked_refusal if locked else refusal


def cost(call: Callable[[], object], calls: int) -> float:
    """Microseconds per call of `call`, which must raise, best of five."""

    def refused() -> None:
        try:
            call()
        except Exception:  # what the call raises is the point, whatever its class
            return
        raise AssertionError("the call was not refused")

    return min(timeit.repeat(refused, number=calls, repeat=5)) / calls * 1e6


def main(arguments: Optional[list[str]] = None) -> int:
    """Runs the benchmark; returns the exit status. Raises LoadError when
    the driver does not load."""
    parser = argparse.ArgumentParser(description="The cost of a refused call through the package and in bare ctypes.")
    parser.add_argument("driver", nargs="?", default=None)
    parser.add_argument("--calls", type=int, default=200_000)
    parser.add_argument("--limit", type=float, default=3.0)
    given = parser.parse_args(arguments)
    driver = vistrel.load(given.driver)
    bare = cost(bare_refusal(driver.path, locked=False), given.calls)
    bare_locked = cost(bare_refusal(driver.path, locked=True), given.calls)
    package = cost(lambda: driver.camera_info(0), given.calls)
    print(f"driver: {driver.path}")
    print(f"bare ctypes:               {bare:.2f} us")
    print(f"bare ctypes under a lock:  {bare_locked:.2f} us")
    print(f"vistrel:                   {package:.2f} us")
    print(f"vistrel / bare:            {package / bare:.2f} (limit {given.limit})")
    print(f"vistrel / bare under lock: {package / bare_locked:.2f}")
    return 0 if package <= given.limit * bare else 1


if __name__ == "__main__":
    sys.exit(main())

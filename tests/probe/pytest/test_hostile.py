# SPDX-License-Identifier: MIT
"""--check on drivers that take their host down, or try to fool what it
prints: each fails the clauses whose runs it ended, and the others still
pass."""

from __future__ import annotations

import pytest

import harness
from checks import (CAMERA_RUNS, COUNTED_LEAKS, HANGING_CALL_BOUND, KILLED_OUTPUT, OVER_EVERY_CALL, STARTUP_RUNS, Check,
                    check, param)

WINDOWS_ONLY = pytest.mark.skipif(not harness.WINDOWS, reason="a fault of a Windows child's output handles")

HOSTILE = [
    param(Check("hostile.blocking", harness.broken("blocking"), failing=("null-context", "no-blocking"),
                leaves_thread=True,
                detail="CamContext_grab_next_frame_blocking with a null context did not return within [0-9]+ ms")),
    param(Check("hostile.segfault", harness.broken("segfault"),
                failing=("null-context", *OVER_EVERY_CALL, *KILLED_OUTPUT), crash=True,
                detail=f"^{harness.CRASH} in CamContext_get_frame_size$")),
    param(Check("hostile.abort_name", harness.broken("abort_name"),
                failing=("name", "sticky-error", *OVER_EVERY_CALL, *KILLED_OUTPUT),
                detail=f"^{harness.ABORTED} in vistrel_get_driver_name$")),
    param(Check("hostile.exit_new_context", harness.broken("exit_new_context"), memory_fault=True,
                failing=("new-context", *COUNTED_LEAKS, *OVER_EVERY_CALL),
                detail="^exited with status 3 in new_CamContext$")),
    param(Check("hostile.exit_zero", harness.broken("exit_zero"), memory_fault=True,
                failing=("count", "sticky-error", "camera-info", "new-context", *CAMERA_RUNS, *OVER_EVERY_CALL,
                         "camera-operations"),
                detail="^exited with status 0 in vistrel_get_num_cameras$")),
    param(Check("hostile.thread_exit", harness.broken("thread_exit"), leaves_thread=True,
                failing=("count", "sticky-error", "camera-info", "new-context", *CAMERA_RUNS, "message-form",
                         "no-blocking", "camera-operations"),
                detail=r": vistrel_get_num_cameras\(\) did not return within [0-9]+ ms")),
    param(Check("hostile.fork", harness.broken("fork"), failing=("contained",),
                detail=": (the driver forked the probe|processes the driver started were left behind after) ")),
    # A thread the library starts as it loads, and leaves running, is the
    # driver's as much as one a call starts.
    param(Check("hostile.load_thread", harness.broken("load_thread"), failing=("no-threads-left",),
                detail=r": 1 thread of the driver's still ran after vistrel_shutdown\(\)$")),
    # The bound on calls is each call's own: the reads of the error state
    # around a call are calls of their own, and a driver slow in each of
    # them, within the bound, passes.
    param(Check("hostile.slow_first_calls", harness.broken("slow_first_calls"),
                options=("--call-timeout", str(HANGING_CALL_BOUND)))),
    # A library that exports none of the functions fails, whatever its code
    # sends on the probe's channel while it loads: the exports come from its
    # file.
    param(Check("hostile.forged", harness.library("forging_driver"), failing=("exports",),
                passing=("frame-buffers", "properties", "streaming", "no-leaks"),
                detail=f": {harness.FUNCTION_COUNT} missing: vistrel_clear_error, ")),
    param(Check("hostile.unterminated", harness.broken("unterminated"),
                failing=("fresh-state", "name", "null-context", "message-form", "error-text"),
                detail=': the code is 0 and the message "x+"')),
    param(Check("hostile.escape_name", harness.broken("escape_name"), failing=("name",), text=True,
                detail=": the name holds the control byte 0x1b")),
    param(Check("hostile.hanging_name", harness.broken("hanging_name"), leaves_thread=True,
                failing=("name", "sticky-error", "message-form", "no-blocking"),
                detail=r": vistrel_get_driver_name\(\) did not return within [0-9]+ ms")),
    # A driver whose own fault handler opens the guard pages hides its
    # writes through them from camera-info, but not from the probe's look at
    # the handlers and at the pages.
    param(Check("hostile.handler_writes", harness.broken("handler_writes"),
                failing=("fault-handlers", "guard-pages"), memory_fault=True,
                detail=rf": after vistrel_startup\(\), {harness.REPLACED_HANDLER}$")),
    # A crash as the library unloads fails that step alone: every clause's
    # verdict stands.
    param(Check("hostile.unload_crash", harness.broken("unload_crash"), failing=("unload", *KILLED_OUTPUT),
                memory_fault=True, crash=True,
                detail=f": clause fresh-state: {harness.CRASH} while unloading the library ")),
    # A driver that writes to the probe's channel by mistake spoils the runs
    # it writes in: each fails with what the probe found there, and the probe
    # keeps no more of the channel than its cap.
    param(Check("hostile.channel_garbage", harness.broken("channel_garbage"), failing=STARTUP_RUNS,
                detail="^the probe's channel from clause [a-z-]+ was spoilt in vistrel_startup: at byte [0-9]+: "
                       "the bytes 67 61 72 62 61 67 65 20 ... start no record$")),
    param(Check("hostile.channel_flood", harness.broken("channel_flood"), failing=STARTUP_RUNS, heavy=True,
                detail="^the probe's channel from clause [a-z-]+ was spoilt in vistrel_startup: it carried more "
                       "than its cap of [0-9]+ bytes, and was read no further[;,] at byte [0-9]+: the bytes 78 78 ")),
    param(Check("hostile.channel_oversize", harness.broken("channel_oversize"), failing=STARTUP_RUNS,
                detail="^the probe's channel from clause [a-z-]+ was spoilt in vistrel_startup: at byte [0-9]+: "
                       "a record of 3221225472 bytes, past the cap of [0-9]+ bytes for one$")),
    # The probe's read of the child's output has a bound, and says who held it.
    param(Check("hostile.duplicates_output", harness.broken("duplicates_output"), failing=("contained",),
                detail=": the child's output was still held open after clause [a-z-]+ had ended"), WINDOWS_ONLY),
]


@pytest.mark.parametrize("case", HOSTILE)
def test_hostile(case: Check, schema: harness.Validate) -> None:
    check(case, schema)

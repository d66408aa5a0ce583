# SPDX-License-Identifier: MIT
"""--check on drivers whose processes, memory and output go past what the
probe allows, on Linux (each fault in broken_driver.c): what a driver starts
is ended with its run, it cannot reach the probe nor the probe's caller, and
going past a bound or a cap fails the run with what it was."""

from __future__ import annotations

import pytest

import harness
from checks import CAMERA_RUNS, OVER_EVERY_CALL, Check, check, param

LINUX_ONLY = pytest.mark.skipif(harness.WINDOWS, reason="a fault of a driver's processes and output on Linux")
# qemu-user offers the probe neither namespaces nor a subreaper, and bounds no
# address space: what needs them is left out under it, not to leave processes
# running.
NOT_UNDER_QEMU = pytest.mark.skipif(harness.QEMU,
                                    reason="needs Linux's process isolation, which qemu-user does not offer")
UNSANITIZED = pytest.mark.skipif(harness.SANITIZED, reason="the sanitizers' builds bound no child's memory")

CASES = [
    param(Check("output.flood_output", harness.broken("flood_output"),
                failing=("name", "sticky-error", *OVER_EVERY_CALL, "contained"),
                detail=r"^wrote more than the probe reads \(1 MiB\) to standard output in vistrel_get_driver_name, "
                       "and was ended$"), LINUX_ONLY),
    # The channel's cap holds for a flood in the middle of a call too.
    param(Check("output.flood_channel", harness.broken("flood_channel"), heavy=True,
                failing=("name", "sticky-error", *OVER_EVERY_CALL),
                detail="^the probe's channel from clause name was spoilt in vistrel_get_driver_name: it carried "
                       "more than its cap of [0-9]+ bytes, and was read no further"), LINUX_ONLY),
    param(Check("process.daemon", harness.broken("daemon"), failing=("contained",),
                detail=": (the driver wrote [0-9]+ bytes to standard error during clause fresh-state: \"daemon|"
                       "processes the driver started were still running after clause fresh-state, and were ended)"),
          LINUX_ONLY, NOT_UNDER_QEMU),
    param(Check("process.join_group", harness.broken("join_group"), leaves_thread=True,
                failing=("name", "sticky-error", "message-form", "no-blocking", "contained"),
                detail=r": vistrel_get_driver_name\(\) did not return within [0-9]+ ms"), LINUX_ONLY, NOT_UNDER_QEMU),
    # Filling the default bound (a gigabyte) takes a loaded machine longer
    # than the default bounds on a call and a child: these are long, so that
    # the memory bound is always what ends the call.
    param(Check("memory.hog", harness.broken("hog_memory"), memory_bound=True,
                options=("--call-timeout", "60000", "--timeout", "90000"),
                failing=("count", "sticky-error", "camera-info", "new-context", *CAMERA_RUNS, *OVER_EVERY_CALL,
                         "camera-operations"),
                detail=r"^killed by signal 6 in vistrel_get_num_cameras, having used [0-9]+ MiB of its memory "
                       r"bound of 1024 MiB \(--memory\)$"), LINUX_ONLY, NOT_UNDER_QEMU, UNSANITIZED),
]


@pytest.mark.parametrize("case", CASES)
def test_processes(case: Check, schema: harness.Validate) -> None:
    check(case, schema)

# SPDX-License-Identifier: MIT
"""--check on drivers whose processes, memory and output go past what the
probe allows, on Linux (each fault in broken_driver.c): what a driver starts
is ended with its run, it cannot reach the probe nor the probe's caller, and
going past a bound or a cap fails the run with what it was."""

from __future__ import annotations

import pytest

import harness
from checks import CAMERA_RUNS, OVER_EVERY_CALL, STARTUP_RUNS, Check, check, param

LINUX_ONLY = pytest.mark.skipif(harness.WINDOWS, reason="a fault of a driver's processes and output on Linux")
# qemu-user offers the probe neither namespaces nor a subreaper, and bounds no
# address space: what needs them is left out under it, not to leave processes
# running.
NOT_UNDER_QEMU = pytest.mark.skipif(harness.QEMU,
                                    reason="needs Linux's process isolation, which qemu-user does not offer")
UNSANITIZED = pytest.mark.skipif(harness.SANITIZED, reason="the sanitizers' builds bound no child's memory")
# Runs a command where the system refuses new PID namespaces.
WITHOUT_NAMESPACES = str(harness.SOURCE_DIR / "without_namespaces.sh")
QUICK_HELPERS = ": processes the driver started were left behind after clause [a-z-]+, and were ended"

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
                       "processes the driver started were left behind after clause fresh-state, and were ended)"),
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
    # A driver's descriptors: one that closes those a daemon's start closes,
    # or reuses the lowest for a file of its own, leaves the probe's channel
    # alone and passes; one that closes the channel, or puts a file of its
    # own in its place, fails each run it does it in, named as such, and no
    # record goes into its file; one that leaves no descriptor is told so,
    # with the call that did it.
    param(Check("descriptors.close_descriptors", harness.broken("close_descriptors")), LINUX_ONLY),
    param(Check("descriptors.reuse_descriptor", harness.broken("reuse_descriptor")), LINUX_ONLY),
    param(Check("descriptors.close_channel", harness.broken("close_channel"), failing=STARTUP_RUNS,
                detail="^the driver closed the probe's channel in vistrel_startup$"), LINUX_ONLY),
    param(Check("descriptors.replace_channel", harness.broken("replace_channel"), failing=STARTUP_RUNS,
                detail="^the driver put a file of its own in the place of the probe's channel in vistrel_startup$"),
          LINUX_ONLY),
    param(Check("descriptors.emfile", harness.broken("emfile"), failing=("no-threads-left",),
                detail=r": not checked: vistrel_startup\(\) left the process no descriptor \(EMFILE\), "),
          LINUX_ONLY,
          pytest.mark.skipif(harness.SANITIZED, reason="the sanitizers' runtime needs descriptors of its own as "
                             "the probe's child goes on, and ends it when there are none")),
    # The driver's code holds no capability and may gain no privilege, also
    # when the probe runs as root: a driver that would print what it holds
    # prints nothing.
    param(Check("process.tells_privilege", harness.broken("tells_privilege")), LINUX_ONLY),
    # Helpers that end at once, never waited for, are left behind as much as
    # those that still run: in a PID namespace, and with the probe as their
    # subreaper where the system refuses one (test_quick_helpers_without_
    # namespaces). Under qemu-user, which allows neither, the system's init
    # reaps them.
    param(Check("process.quick_helpers", harness.broken("quick_helpers"), failing=("contained",),
                detail=QUICK_HELPERS), LINUX_ONLY, NOT_UNDER_QEMU),
]


@pytest.mark.parametrize("case", CASES)
def test_processes(case: Check, schema: harness.Validate) -> None:
    check(case, schema)


@LINUX_ONLY
@NOT_UNDER_QEMU
def test_quick_helpers_without_namespaces(schema: harness.Validate) -> None:
    """process.quick_helpers where the system refuses PID namespaces, as a
    container that forbids them does (without_namespaces.sh): the probe, as
    the subreaper of its children, still finds the helpers."""
    refused = harness.run([WITHOUT_NAMESPACES, "true"], program="/bin/sh", wrapped=False)
    if refused.rc == 77:
        pytest.skip(refused.err.strip())
    harness.expect(refused, 0)
    check(Check("process.quick_helpers_without_namespaces", harness.broken("quick_helpers"), failing=("contained",),
                detail=QUICK_HELPERS, through=("/bin/sh", WITHOUT_NAMESPACES)), schema)

# SPDX-License-Identifier: MIT
"""The probe's children on Linux: the processes a driver starts, the
signals it sends, the descriptors it writes to, the probe interrupted, its
reader gone, its descriptors or its children's memory run out, and a driver
given by its bare name."""

from __future__ import annotations

import fcntl
import os
import re
import resource
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pytest

import harness

pytestmark = pytest.mark.skipif(harness.WINDOWS, reason="the lifecycle of the probe's children on Linux")
# qemu-user offers the probe neither namespaces nor a subreaper, and bounds no
# address space.
NATIVE_PROCESSES = pytest.mark.skipif(harness.QEMU,
                                      reason="needs Linux's process isolation, which qemu-user does not offer")
# Under valgrind the probe bounds no memory, valgrind takes descriptors of
# its own, and it follows the shell that waits to send a signal into each of
# its commands, which then take seconds each.
UNWATCHED = pytest.mark.skipif(bool(harness.MEMCHECK), reason="under valgrind the probe bounds no memory, valgrind "
                               "takes descriptors of its own, and the waits for a signal take too long")


def expect_no_process_left(pids: Path, run: object) -> None:
    """Fails when a process the driver started still runs: each holds a lock
    on a file "<pids>.<id>" while it runs (broken_driver.c); or when there is
    none."""
    noted = sorted(pids.parent.glob(pids.name + ".*"))
    assert noted, f"the driver noted no process as {pids}.<id>\n{run}"
    for path in noted:
        with open(path, "r+b") as file:
            try:
                fcntl.lockf(file, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                pytest.fail(f"a process the driver started still runs: it holds {path}\n{run}")
            fcntl.lockf(file, fcntl.LOCK_UN)


@NATIVE_PROCESSES
@pytest.mark.parametrize("kind", ["daemon", "join_group"], ids=["processes", "processes_in_group"])
def test_processes(tmp_path: Path, kind: str) -> None:
    """After --check none of the processes the driver started runs, those it
    moved into another group among them."""
    pids = tmp_path / "pids"
    run = harness.run(["--check", "--timeout", "3000", harness.broken(kind)], env={"VISTREL_TEST_PIDS": str(pids)})
    harness.expect(run, 4)
    expect_no_process_left(pids, run)


def test_signals() -> None:
    """A driver that signals its parent: the check runs to its end and every
    clause passes."""
    isolation = harness.run(["--json", harness.BLANK])
    if re.search('"isolation":"(subreaper|process-group)"', isolation.out):
        pytest.skip("the children have no PID namespace here: a signal to the parent reaches the probe")
    run = harness.run(["--check", harness.broken("signal_parent")])
    harness.expect(run, 0)
    tally = re.search(r"\nresult: +([0-9]+) of ([0-9]+) clauses passed(, [0-9]+ skipped)?\n\Z", run.out)
    assert tally and tally.group(1) == tally.group(2), f"not every clause passed\n{run}"


def test_descriptors(tmp_path: Path) -> None:
    """A driver that writes to descriptors 4 to 40, the probe run with a file
    on descriptor 9: nothing reaches the file."""
    caller = tmp_path / "caller"
    run = harness.run(["-c", 'exec 9>"$0"; exec "$@"', str(caller),
                       *harness.command(harness.PROBE, ["--check", harness.broken("stray_writes")])],
                      program="/bin/sh", wrapped=False)
    harness.expect(run, 0)
    reached = caller.read_bytes()
    assert reached == b"", f"{len(reached)} bytes reached the caller's descriptor 9: {reached!r}"


@UNWATCHED
@pytest.mark.parametrize("sent", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP], ids=["TERM", "INT", "HUP"])
def test_interrupt(tmp_path: Path, sent: signal.Signals) -> None:
    """SIGTERM, SIGINT and SIGHUP while the driver hangs in a call: the probe
    exits 128 plus the signal, and the hanging process is gone."""
    pids = tmp_path / "pids"
    cmd = harness.command(harness.PROBE, ["--check", "--timeout", "60000", harness.broken("hanging_name")])
    probe = subprocess.Popen(cmd, env=harness.environment({"VISTREL_TEST_PIDS": str(pids)}),
                             stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    try:
        # The signal once the driver hangs, that is once its process noted
        # itself (at most 20 s).
        deadline = time.monotonic() + 20
        while not list(tmp_path.glob("pids.*")) and time.monotonic() < deadline:
            time.sleep(0.1)
        probe.send_signal(sent)
        status = probe.wait(timeout=60)
    finally:
        if probe.poll() is None:
            probe.kill()
            probe.wait()
    # As a shell tells it: 128 plus the signal of a process it ended.
    status = 128 - status if status < 0 else status
    assert status == 128 + sent, f"the exit status of a probe ended by SIG{sent.name}"
    expect_no_process_left(pids, cmd)


def test_closed_pipe() -> None:
    """The reader of the probe's output has gone: exit 5."""
    reader, writer = os.pipe()
    os.close(reader)
    try:
        run = harness.run(["--check", "--json", harness.BLANK], stdout=writer)
    finally:
        os.close(writer)
    harness.expect(run, 5, err="^vistrel-probe: cannot write the output: ")


@NATIVE_PROCESSES
@UNWATCHED
@pytest.mark.parametrize("form", [pytest.param((), id="text"), pytest.param(("--json",), id="json",
                                                                            marks=pytest.mark.json)])
def test_no_resources(request: pytest.FixtureRequest, form: tuple[str, ...]) -> None:
    """The probe may open no descriptor for a child's pipes: exit 6, "could
    not run the check", as text and as JSON. Descriptors 0 to 2 and a few the
    loader and the C library take: no room for the pipes."""
    validate = request.getfixturevalue("schema") if form else None

    def starve() -> None:
        resource.setrlimit(resource.RLIMIT_NOFILE, (8, 8))

    run = harness.run(["--check", *form, harness.BLANK], preexec=starve)
    harness.expect(run, 6, err="^vistrel-probe: the probe could not run the check: cannot make a pipe: ")
    if validate is not None:
        assert validate(run)["error"].startswith("the probe could not run the check: "), run


def test_bare_name(tmp_path: Path) -> None:
    """A DRIVER without a folder is the file in the current folder, even under
    the name of a system library: the blank driver as the system's zlib,
    which the loader would find on its own path."""
    shutil.copyfile(harness.BLANK, tmp_path / "libz.so.1")
    run = harness.run(["libz.so.1"], cwd=tmp_path)
    harness.expect(run, 0, out=r"^driver: +libz\.so\.1\nname: +blank\n")


@NATIVE_PROCESSES
@UNWATCHED
@pytest.mark.skipif(harness.SANITIZED, reason="the sanitizers' builds bound no child's memory")
def test_memory() -> None:
    """--memory 128: the driver's allocations fail, which its clauses tell
    with the bound."""
    run = harness.run(["--check", "--memory", "128", harness.broken("hog_memory")])
    harness.expect(run, 4, out=r"\nfailed  count  +[^\n]*in vistrel_get_num_cameras, having used [0-9]+ MiB of its "
                               r"memory bound of 128 MiB \(--memory\)\n")

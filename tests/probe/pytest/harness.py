# SPDX-License-Identifier: MIT
"""What the probe's black-box tests share: the build's facts, which ctest
hands each test in its environment (tests/probe/CMakeLists.txt), and the
probe run as the build runs its programs: through the emulator of a cross
build (cmake/scripts/wine-run.sh with its Wine prefix, or qemu-run.sh), and
under memcheck through valgrind."""

from __future__ import annotations

import os
import re
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Mapping, Sequence


def _given(name: str) -> str:
    value = os.environ.get(name)
    if value is None:
        raise RuntimeError(f"{name} is not set: these tests run through ctest, which sets it "
                           "(tests/probe/CMakeLists.txt)")
    return value


def _words(name: str) -> list[str]:
    """A CMake list (words separated by ';') from the environment."""
    return [word for word in os.environ.get(name, "").split(";") if word]


PROBE = _given("VISTREL_PROBE")
# The command each of the build's programs starts through: the Wine or qemu
# wrapper with its arguments (the Wine prefix among them), or nothing.
EMULATOR = _words("VISTREL_EMULATOR")
EMULATOR_NAME = Path(EMULATOR[0]).name if EMULATOR else ""
EMULATED = bool(EMULATOR)
# qemu-user offers the probe neither namespaces nor a subreaper, and bounds
# no address space.
QEMU = "qemu" in EMULATOR_NAME
WINDOWS = _given("VISTREL_SYSTEM") == "Windows"
SANITIZED = _given("VISTREL_SANITIZED") == "ON"
BLANK = _given("VISTREL_BLANK")
# The one-camera model driver (src/models).
MODEL = _given("VISTREL_MODEL")
# Whether the probe counts a driver's live blocks (its own allocator,
# src/probe/CMakeLists.txt): where it does not, no-leaks is skipped.
COUNTS_LEAKS = _given("VISTREL_COUNTS_LEAKS") == "1"
VERSION = _given("VISTREL_VERSION")
SCHEMA = _given("VISTREL_SCHEMA")
# The interface's functions, in the order of the header's list.
INTERFACE = _words("VISTREL_INTERFACE")
FUNCTION_COUNT = len(INTERFACE)
# The test libraries of tests/probe, "{}" standing for the target's name
# after "vistrel_".
_TEST_LIBRARY = _given("VISTREL_TEST_LIBRARY")
# Under memcheck (the valgrind test preset) this test runs unwatched
# (cmake/scripts/memcheck.sh), and the probe starts under this valgrind
# command.
MEMCHECK = _words("VISTREL_MEMCHECK")
# Where the tests' sources stand (the probe is given some as libraries that
# are not).
SOURCE_DIR = Path(__file__).resolve().parent.parent

if WINDOWS:
    CRASH = "ended by exception 0xC0000005"
    ABORTED = "exited with status 3"
    REPLACED_HANDLER = "an exception handler comes before the probe's"
else:
    CRASH = "killed by signal 11"
    ABORTED = "killed by signal 6"
    REPLACED_HANDLER = "the SIGSEGV handler is no longer the probe's"


def library(name: str) -> str:
    """The test library of the target vistrel_<name>."""
    return _TEST_LIBRARY.format(name)


def broken(kind: str) -> str:
    """The fault driver of the kind (broken_driver.c)."""
    return library(f"broken_{kind}")


def given(name: str) -> str:
    """A fact of the build that only some tests read."""
    return _given(name)


@dataclass
class Run:
    """A finished run of a program: its command, exit status and output.
    Lines end in "\\n" in out and err, also for a Windows program."""

    command: list[str]
    rc: int
    raw: bytes
    out: str
    err: str

    def __str__(self) -> str:
        return (f"command: {' '.join(self.command)}\nexit: {self.rc}\n"
                f"stdout:\n{self.out}\nstderr:\n{self.err}")


# The schema fixture (conftest.py): a run's output as the JSON object the
# schema admits.
Validate = Callable[[Run], Any]


def _text(data: bytes) -> str:
    return data.decode("utf-8", "backslashreplace").replace("\r\n", "\n")


def command(program: str, args: Sequence[str]) -> list[str]:
    """The command line that starts a program of the build: under valgrind
    when memcheck watches, through the emulator of a cross build."""
    return [*MEMCHECK, *EMULATOR, program, *args]


def environment(extra: Mapping[str, str] | None = None, *, watch_children: bool = False,
                unset: Sequence[str] = ()) -> dict[str, str]:
    """This process's environment with EXTRA set. Under memcheck valgrind
    watches the probe alone, letting its children (the probe again, with
    the internal first argument --isolated-run) run as they are, unless
    WATCH_CHILDREN: the cases that give the children every task they have
    watch them too."""
    env = dict(os.environ)
    for name in unset:
        env.pop(name, None)
    if MEMCHECK and not watch_children:
        env["VALGRIND_OPTS"] = "--trace-children-skip-by-arg=--isolated-run"
    if extra:
        env.update(extra)
    return env


def run(args: Sequence[str], *, program: str = PROBE, wrapped: bool = True, env: Mapping[str, str] | None = None,
        cwd: str | Path | None = None, watch_children: bool = False, unset: Sequence[str] = (),
        stdout: int | None = subprocess.PIPE, preexec: Callable[[], None] | None = None,
        through: Sequence[str] = ()) -> Run:
    """Runs the probe (or PROGRAM, another of the build's, or with WRAPPED
    false one of this machine's) with ARGS; PREEXEC in the child before it
    starts the program; THROUGH, a command of this machine's that starts the
    rest (a shell script of the tests' that changes what the system
    allows)."""
    cmd = [*through, *(command(program, args) if wrapped else [program, *args])]
    done = subprocess.run(cmd, env=environment(env, watch_children=watch_children, unset=unset), cwd=cwd,
                          stdout=stdout, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, preexec_fn=preexec,
                          check=False)
    raw = done.stdout or b""
    return Run(cmd, done.returncode, raw, _text(raw), _text(done.stderr))


def matches(pattern: str, text: str) -> re.Match[str] | None:
    """Whether PATTERN matches somewhere in TEXT, '.' matching newlines too."""
    return re.search(pattern, text, re.DOTALL)


def expect(run_: Run, rc: int | None = None, *, out: str | None = None, err: str | None = None) -> None:
    """Fails, showing the run, unless it exited with RC and its standard
    output and error match OUT and ERR."""
    if rc is not None:
        assert run_.rc == rc, f"expected exit status {rc}\n{run_}"
    if out is not None:
        assert matches(out, run_.out), f"stdout does not match {out!r}\n{run_}"
    if err is not None:
        assert matches(err, run_.err), f"stderr does not match {err!r}\n{run_}"

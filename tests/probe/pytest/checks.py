# SPDX-License-Identifier: MIT
"""vistrel-probe --check on one driver, as text and as JSON, judged against
what the case expects (Check): the clauses that fail, the detail of the
first, the camera map.

Under an emulator (Wine, qemu), through which every child of the probe
starts, the check runs once, as JSON, unless the case's text is part of what
it proves (text): the JSON run proves the same verdicts and details, and the
native builds check the text of every case."""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from typing import Any

import pytest

import harness

# The bound on calls (--call-timeout) of the cases whose driver leaves a call
# that never returns: each run that makes it waits the bound out.
HANGING_CALL_BOUND = 500
# The clauses judged over every call of the interface.
OVER_EVERY_CALL = ("message-form", "family-texts", "error-text", "no-blocking", "no-threads-left", "fault-handlers",
                   "guard-pages")
# The runs that start the driver: a driver that spoils the probe's channel,
# or takes it away, there fails each of them.
STARTUP_RUNS = ("fresh-state", "name", "count", "clear", "sticky-error", "camera-info", "new-context",
                "null-context", "frame-buffers", "properties", "streaming", "no-leaks", *OVER_EVERY_CALL)
# qemu-user tells of a guest that a signal ends on that guest's standard
# error ("qemu: uncaught target signal ..."), which the probe reads as the
# driver's output: under it, a driver killed by a signal fails `contained`
# too.
KILLED_OUTPUT = ("contained",) if harness.QEMU else ()
# The clauses judged on camera 0, which a driver with no camera skips.
ON_CAMERA = ("camera-operations", "working-camera", "frame-buffers", "properties", "streaming")
# no-leaks where the probe counts blocks: elsewhere it is not judged, and
# calls nothing.
COUNTED_LEAKS = ("no-leaks",) if harness.COUNTS_LEAKS else ()
# The clauses on camera 0 whose runs ask for the count of cameras, which a
# driver that breaks vistrel_get_num_cameras fails too.
CAMERA_RUNS = ("frame-buffers", "properties", "streaming", *COUNTED_LEAKS)


@dataclass(frozen=True)
class Check:
    """A driver's check. failing: the clauses that fail, in the report's
    order; every other passes, but those skipped: the clauses on camera 0
    (ON_CAMERA) without a camera (camera False), no-leaks where the probe
    counts no blocks, and those skipping names, each unless failing or
    passing names it. detail: what the first failed clause must tell (a
    regular expression). verdicts: what the camera map must show of each
    operation named. options: the probe's, on each run.

    leaves_thread: a call never returns, and the case runs with a short
    bound on calls; the probe then exits with a thread still inside the
    driver, whose memory valgrind's memcheck counts as leaked. memory_fault:
    the fault is one memcheck reports itself (a write into the guard pages
    of a call, or an exit in the middle of one). heavy: the driver writes
    more than is worth pushing through memcheck. memory_bound: the fault
    shows only with the bound on a child's memory, which the probe sets none
    of under valgrind. watched: memcheck watches the probe's children too.
    crash: the driver crashes, which a sanitized build leaves to the system.
    leaks: the driver leaves blocks alive on purpose, which a sanitized
    build's LeakSanitizer would end each child for at its exit.
    through: a command of this machine's that starts the probe (a script
    that changes what the system allows it)."""

    name: str
    driver: str
    failing: tuple[str, ...] = ()
    detail: str | None = None
    camera: bool = False
    verdicts: dict[str, str] = field(default_factory=dict)
    options: tuple[str, ...] = ()
    text: bool = False
    leaves_thread: bool = False
    memory_fault: bool = False
    heavy: bool = False
    memory_bound: bool = False
    watched: bool = False
    crash: bool = False
    leaks: bool = False
    skipping: tuple[str, ...] = ()
    passing: tuple[str, ...] = ()
    through: tuple[str, ...] = ()


def param(case: Check, *marks: Any) -> Any:
    """The case as a parameter of a test, named as it is."""
    return pytest.param(case, id=case.name, marks=marks)


def skip_under_memcheck(case: Check) -> None:
    if not harness.MEMCHECK:
        return
    if case.leaves_thread:
        pytest.skip("under valgrind, the thread the probe leaves inside the driver shows as memory in use")
    if case.memory_bound:
        pytest.skip("under valgrind the probe bounds no child's memory")
    if case.memory_fault:
        pytest.skip("under valgrind, memcheck reports the driver's fault (a write it must not make, or an exit "
                    "with memory in use) as the error it is, and ends the child with its own status")
    if case.heavy:
        pytest.skip("under valgrind, the driver's heavy writing takes too long to be worth it")


@dataclass
class TextReport:
    names: list[str]
    failed: list[str]
    skipped: list[str]
    first_failure: str | None


def read_text(run: harness.Run, driver: str) -> TextReport:
    """The clauses of the text report, each line checked for its form."""
    # The path as the text shows it: a control byte escaped as \xNN.
    shown = driver.replace("\n", "\\x0a")
    assert re.match(r"driver: +" + re.escape(shown) + "\n", run.out), f"the driver's line\n{run}"
    tallies = re.findall(r"(?:^|\n)result:", run.out)
    assert len(tallies) == 1, f"{len(tallies)} lines start with 'result:', not one\n{run}"
    report = TextReport([], [], [], None)
    for line in re.findall(r"\n((?:passed|failed|skipped)  [^\n]*)", run.out):
        parts = re.fullmatch(r"(passed|failed|skipped)  ([a-z-]+)  +(.+)", line)
        assert parts, f"a clause's line does not read '<passed|failed|skipped>  <name>  <statement>': {line!r}"
        state, name, told = parts.groups()
        report.names.append(name)
        if state == "skipped":
            report.skipped.append(name)
            assert re.search(": (no camera could be opened|no camera to judge|nothing to judge|not judged): ", told), \
                f"the skipped clause {name} tells no reason: {told!r}"
        elif state == "failed":
            report.failed.append(name)
            if report.first_failure is None:
                report.first_failure = told
    assert report.names, f"no clause was reported\n{run}"
    return report


def skipped_clauses(case: Check) -> list[str]:
    """The clauses the case's check skips, sorted (see Check)."""
    skipping = set(case.skipping)
    if not case.camera:
        skipping.update(ON_CAMERA)
    if not harness.COUNTS_LEAKS:
        skipping.add("no-leaks")
    return sorted(skipping - set(case.failing) - set(case.passing))


def sanitizer_options(case: Check) -> dict[str, str] | None:
    """The sanitizer's options for the case's runs in a sanitized build:
    a crash left to the system, leaks left to the check."""
    if not harness.SANITIZED:
        return None
    options = [*(["handle_segv=0"] if case.crash else []), *(["detect_leaks=0"] if case.leaks else [])]
    return {"ASAN_OPTIONS": ":".join(options)} if options else None


def check(case: Check, validate: harness.Validate) -> None:
    """Runs the case's check and judges it (see the module's text)."""
    skip_under_memcheck(case)
    failing = list(case.failing)
    skipping = skipped_clauses(case)
    status = 4 if failing else 0
    options = list(case.options)
    if case.leaves_thread:
        options += ["--call-timeout", str(HANGING_CALL_BOUND)]
    # Under memcheck a child that valgrind watches runs many times slower
    # than alone, and slower still on a loaded machine: each child may take
    # a minute there, since no case that memcheck runs tests that deadline.
    if harness.MEMCHECK and "--timeout" not in options:
        options = ["--timeout", "60000", *options]
    env = sanitizer_options(case)

    text = None
    if case.text or not harness.EMULATED:
        text = harness.run([*options, "--check", case.driver], env=env, watch_children=case.watched,
                           through=case.through)
        harness.expect(text, status)
        report = read_text(text, case.driver)
        for name in failing:
            assert name in report.names, f"no clause is named {name!r}\n{text}"
        assert report.failed == failing, f"the clauses that failed\n{text}"
        assert sorted(report.skipped) == skipping, f"the clauses skipped\n{text}"
        if case.detail:
            assert report.first_failure is not None and re.search(case.detail, report.first_failure), \
                f"the failed clause does not tell {case.detail!r}\n{text}"
        judged = len(report.names) - len(report.skipped)
        passed = judged - len(report.failed)
        skipped_tally = f", {len(report.skipped)} skipped" if report.skipped else ""
        harness.expect(text, out=f"\nresult: +{passed} of {judged} clauses passed{skipped_tally}\n\\Z")

    # Under memcheck, valgrind watches the probe's children in the text run
    # when the case has it watch them at all: the JSON run's children do the
    # same work, and only the probe's own output differs, which it still
    # watches.
    run = harness.run([*options, "--json", "--check", case.driver], env=env, through=case.through)
    harness.expect(run, status)
    result = validate(run)
    assert result["format_version"] == 4, run
    assert result["probe_version"] == harness.VERSION, run
    assert result["mode"] == "check", run
    assert result["path"] == case.driver, run
    clauses = result["clauses"]
    assert clauses, f"no clause was reported\n{run}"
    ids = [clause["id"] for clause in clauses]
    if text is not None:
        assert ids == report.names, f"the JSON's clauses are not the text's\n{run}"
    for name in failing:
        assert name in ids, f"no clause is named {name!r}\n{run}"
    failed = [clause["id"] for clause in clauses if clause["state"] == "failed"]
    skipped = [clause["id"] for clause in clauses if clause["state"] == "skipped"]
    assert failed == failing, f"the failed clauses\n{run}"
    assert sorted(skipped) == skipping, f"the skipped clauses\n{run}"
    first_failure = None
    for clause in clauses:
        if clause["state"] != "passed":
            assert clause["detail"], f"the {clause['state']} clause {clause['id']!r} tells no detail\n{run}"
        # A failed clause lists every failure, the detail telling the first;
        # the others list none.
        if clause["state"] == "failed":
            assert clause["failures"], f"the failed clause {clause['id']!r} lists no failure\n{run}"
            assert clause["detail"].startswith(clause["failures"][0]), \
                f"the failed clause {clause['id']!r} tells one failure and lists another first\n{run}"
        else:
            assert clause["failures"] == [], f"the {clause['state']} clause {clause['id']!r} lists failures\n{run}"
        if clause["state"] == "failed" and first_failure is None:
            # What the text's line tells after the clause's name: its
            # statement and the detail, or the detail alone when the run
            # ended before the clause could be stated.
            statement = clause["statement"]
            first_failure = clause["detail"] if statement is None else f"{statement}: {clause['detail']}"
    if case.detail:
        assert first_failure is not None and re.search(case.detail, first_failure), \
            f"the failed clause does not tell {case.detail!r}: {first_failure!r}\n{run}"
    assert result["passed"] == len(clauses) - len(skipped) - len(failed), run
    assert result["skipped"] == len(skipped), run
    if failing:
        assert isinstance(result["error"], str), run
    else:
        assert result["error"] is None, run

    # The camera map.
    camera_map = result["camera_map"]
    assert camera_map["opened"] is case.camera, run
    if text is not None:
        if case.camera:
            harness.expect(text, out="\ncamera 0:  opened; what each operation did:\n")
        else:
            harness.expect(text, out="\ncamera 0:  no camera could be opened: [^\n]+\n")
    for operation, verdict in case.verdicts.items():
        assert camera_map["operations"][operation]["verdict"] == verdict, f"the verdict on {operation}\n{run}"
        if text is not None:
            harness.expect(text, out=f"\n  {re.escape(verdict)} +{operation}(: [^\n]+)?\n")

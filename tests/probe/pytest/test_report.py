# SPDX-License-Identifier: MIT
"""vistrel-probe's report, options and exit statuses: on the blank driver,
on libraries that are not whole drivers, and on drivers that fail during the
report. Each case runs the probe once and checks its exit status, its
standard output and error (regular expressions, "<PATH>" standing for the
last argument matched literally) and, with --json, the JSON object: valid
against the schema, with the members named matching."""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from typing import Any

import pytest

import harness
from harness import ABORTED, BLANK, CRASH, FUNCTION_COUNT, broken, library

N = FUNCTION_COUNT
TRY_HELP = r"Try 'vistrel-probe --help' for more information\.\n\Z"
NO_SUCH_DRIVER = str(harness.SOURCE_DIR / "no-such-driver")


@dataclass(frozen=True)
class Case:
    name: str
    args: tuple[str, ...]
    exit: int
    stdout: str | None = None
    stderr: str | None = None
    # Members of the JSON object ("findings.0" for the first finding) and
    # the regular expression each must match whole.
    members: dict[str, str] = field(default_factory=dict)
    watched: bool = False
    crash: bool = False

    @property
    def json(self) -> bool:
        """--json asked for, before the options end."""
        options = self.args[:self.args.index("--")] if "--" in self.args else self.args
        return "--json" in options


def case(*args: Any, **kwargs: Any) -> Any:
    made = Case(*args, **kwargs)
    return pytest.param(made, id=made.name, marks=[pytest.mark.json] if made.json else [])


CASES = [
    # Exit 0: the blank driver, found beside the probe or given by path.
    case("default_driver", (), 0, stderr=r"\A\Z", watched=True,
         stdout=rf"^driver: +[^\n]*vistrel_blank[^\n]*\nname: +blank\nfunctions: +{N} of {N} found\ncameras: +0\n"
                r"open camera 0: refused: src[/\\]vistrel_blank\.cpp \([0-9]+\): requested too high camera "
                r"number\nisolation: +[a-z-]+\n\Z"),
    case("given_driver", (BLANK,), 0, stderr=r"\A\Z", stdout="^driver: +<PATH>\nname: +blank\n"),
    # "--" ends the options: what follows is the driver's path, whatever it is.
    case("options_end", ("--json", "--", BLANK), 0, stderr=r"\A\Z", stdout='^{"format_version":'),
    case("options_end_dash_path", ("--", "--json"), 2, stdout=r"\A\Z",
         stderr="^vistrel-probe: <PATH>: does not load: .+"),
    case("version", ("--version",), 0, stderr=r"\A\Z",
         stdout=rf"^vistrel-probe {re.escape(harness.VERSION)}\nCopyright \(c\) the vistrel developers\n"
                r"License: MIT\n\Z"),
    # Exit 1: a command line it does not understand, told in one line with
    # the way to the help.
    case("unknown_option", ("--frobnicate",), 1, stdout=r"\A\Z",
         stderr="^vistrel-probe: unknown option '--frobnicate'\n" + TRY_HELP),
    case("two_drivers", (BLANK, BLANK), 1, stdout=r"\A\Z",
         stderr="^vistrel-probe: unexpected argument '<PATH>': one driver at a time\n" + TRY_HELP),
    case("memory_too_small", ("--memory", "8"), 1, stdout=r"\A\Z",
         stderr="^vistrel-probe: --memory takes a number of MiB from 16 to 1048576, not '8'\n" + TRY_HELP),
    case("memory_no_value", ("--memory",), 1, stdout=r"\A\Z",
         stderr="^vistrel-probe: --memory takes a number of MiB\n" + TRY_HELP),
    case("call_timeout_zero", ("--call-timeout=0",), 1, stdout=r"\A\Z",
         stderr="^vistrel-probe: --call-timeout takes a number of milliseconds from 1 to 86400000, not '0'\n"
                + TRY_HELP),
    # Exit 2: no library at the path, or a file that is not one; the message
    # names the path.
    case("no_such_file", (NO_SUCH_DRIVER,), 2, stdout=r"\A\Z", stderr="^vistrel-probe: <PATH>: does not load: .+"),
    case("not_a_library", (str(harness.SOURCE_DIR / "partial_driver.c"),), 2, stdout=r"\A\Z",
         stderr="^vistrel-probe: <PATH>: does not load: .+"),
    # A library that needs another, which is not where the loader looks: the
    # probe names the one missing.
    case("missing_dependency", (library("needs_missing"),), 2, stdout=r"\A\Z",
         stderr="^vistrel-probe: <PATH>: does not load: [^\n]*"
                + re.escape(harness.given("VISTREL_MISSING_DEPENDENCY"))),
    # A crash while the library loads: it does not load.
    case("hostile.constructor", ("--check", broken("constructor")), 2, stdout=r"\A\Z",
         stderr="^vistrel-probe: <PATH>: does not load: "),
    # Exit 3: a library that loads but lacks functions of the interface.
    case("partial_driver", (library("partial_driver"),), 3,
         stdout=rf"\nfunctions: +8 of {N} found\n  missing: +vistrel_startup\n  missing: +vistrel_shutdown\n"),
    case("no_function", (library("not_a_driver"),), 3, stdout=r"\A\Z",
         stderr=rf"^vistrel-probe: <PATH>: not a vistrel driver: it exports none of the {N} functions\n\Z"),
    # Whatever a library sends on the probe's channel while it loads, its
    # exports come from its file.
    case("report.forged", (library("forging_driver"),), 3, stdout=r"\A\Z",
         stderr=rf"^vistrel-probe: <PATH>: not a vistrel driver: it exports none of the {N} functions\n\Z"),
    # Exit 4: the plain report has the isolation and bounds of the check:
    # the reason, as text and as JSON.
    case("report.abort_name", (broken("abort_name"),), 4,
         stdout=rf"\nfailed: +the report stopped: {ABORTED} in vistrel_get_driver_name\n"),
    case("report.thread_exit", ("--json", broken("thread_exit")), 4,
         members={"error": "the driver failed during the report: the report stopped: exited with status 0 "
                           "in vistrel_get_num_cameras"}),
    case("report.hanging_name", ("--timeout", "3000", broken("hanging_name")), 4,
         stdout=r"\nfailed: +the report stopped: vistrel_get_driver_name did not return within 3000 ms\n\Z"),
    case("report.writes_stdout", ("--json", broken("writes_stdout")), 4,
         members={"findings.0": "the driver wrote [0-9]+ bytes to standard output during the report.*"}),
    case("report.escape_name", (broken("escape_name"),), 4,
         stdout=r"\nname: +\\x1b\]0;owned\\x07\\xff\\xfe broken\n"),
    case("report.escape_name_json", ("--json", broken("escape_name")), 4,
         members={"name": "\x1b\\]0;owned\x07[^ ]+ broken"}),
    case("report.unterminated", (broken("unterminated"),), 4,
         stdout="\nname: +" + "n" * 256 + "\n.*\nfailed: +the driver's name has no NUL within 256 bytes\n"),
    # A crash as the library unloads, after the report.
    case("report.unload_crash", (broken("unload_crash"),), 4, crash=True,
         stdout=f"\nfailed: +after the report: {CRASH} while unloading the library "),
    case("report.channel_garbage", (broken("channel_garbage"),), 4,
         stdout="\nfailed: +the report stopped: the probe's channel from the report was spoilt in vistrel_startup: "
                "at byte [0-9]+: the bytes 67 61 72 "),
]


def member(document: Any, path: str) -> Any:
    for key in path.split("."):
        document = document[int(key)] if isinstance(document, list) else document[key]
    return document


@pytest.mark.parametrize("case", CASES)
def test_report(case: Case, request: pytest.FixtureRequest) -> None:
    validate = request.getfixturevalue("schema") if case.json else None
    env = {"ASAN_OPTIONS": "handle_segv=0"} if case.crash and harness.SANITIZED else None
    run = harness.run(case.args, env=env, watch_children=case.watched)
    path = re.escape(case.args[-1]) if case.args else ""
    harness.expect(run, case.exit,
                   out=case.stdout.replace("<PATH>", path) if case.stdout is not None else None,
                   err=case.stderr.replace("<PATH>", path) if case.stderr is not None else None)
    if validate is not None and (run.out or case.members):
        document = validate(run)
        for name, pattern in case.members.items():
            value = member(document, name)
            assert isinstance(value, str) and re.fullmatch(pattern, value, re.DOTALL), \
                f"{name} is {value!r}, which does not match {pattern!r}\n{run}"
    else:
        assert not case.members

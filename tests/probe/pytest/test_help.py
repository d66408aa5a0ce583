# SPDX-License-Identifier: MIT
"""--help, the manual page and the README tell the same:
 - --help lists every exit status the probe uses, 0 to 6, each with its
   meaning; it ends with where to report bugs (the build's contact), as the
   manual page does in REPORTING BUGS, and neither names anything when the
   build names no contact;
 - the manual page gives each of them in the same words, every option of
   --help, the file the blank driver is loaded by, and the clauses --check
   reports on the blank driver, by name;
 - every exit status the README gives means what --help says;
 - groff (where the build found it) reads the manual page without a warning."""

from __future__ import annotations

import re
import subprocess
from pathlib import Path

import pytest

import harness


@pytest.fixture(scope="module")
def help_text() -> str:
    run = harness.run(["--help"])
    harness.expect(run, 0, out="^Usage: vistrel-probe ")
    return run.out


@pytest.fixture(scope="module")
def manual() -> str:
    return Path(harness.given("VISTREL_MANUAL")).read_text(encoding="utf-8")


def manual_text(manual: str) -> str:
    return manual.replace("\\-", "-")


def exit_statuses(help_text: str) -> dict[str, str]:
    section = re.search(r"\nExit status:\n((?:[^\n]+\n)+)\n", help_text)
    assert section, "the exit status section"
    return dict(re.findall(r"  ([0-9]+)  ([^\n]+)", section.group(1)))


def test_exit_statuses(help_text: str, manual: str) -> None:
    statuses = exit_statuses(help_text)
    assert list(statuses) == [str(code) for code in range(7)], "--help lists the exit statuses 0 to 6"
    for code, meaning in statuses.items():
        assert f".B {code}\n{meaning}\n" in manual_text(manual), \
            f"the manual page does not give exit status {code} as {meaning!r}"


def test_readme_exit_statuses(help_text: str) -> None:
    """The README says "Exit status: <code> <meaning>; <code> <meaning>; ..."."""
    readme = Path(harness.given("VISTREL_README")).read_text(encoding="utf-8")
    # The README's code spans (`--check`) are its markup, not its words.
    readme = re.sub(r"[ \t\r\n]+", " ", readme).replace("`", "")
    statuses = exit_statuses(help_text)
    given = re.search(r"Exit status: ([^.]*)\.", readme)
    for item in given.group(1).split("; ") if given else []:
        item = re.sub("^and ", "", item)
        parts = re.fullmatch(r"([0-9]+) (.+)", item)
        assert parts, f"the README's exit status {item!r} reads not as '<code> <meaning>'"
        assert statuses.get(parts.group(1)) == parts.group(2), \
            f"the README gives exit status {parts.group(1)} as {parts.group(2)!r}, --help does not"


def test_options(help_text: str, manual: str) -> None:
    """Each option of --help has an entry of its own in the manual page's
    list: its name as the tag of a paragraph, with its value's name when it
    takes one (and, in roman, what else it is called)."""
    text = manual_text(manual)
    for option, value in re.findall(r"\n  (--?[a-z-]*)(?: ([A-Z]+))?", help_text):
        entry = f'\n.TP\n.BI {option} " {value}"\n' if value else f"\n.TP\n.B {option}\n"
        assert entry in text or (not value and f"\n.TP\n.BR {option} " in text), \
            f"the manual page has no entry {entry!r} for {option} of --help"


def test_blank_driver_file(help_text: str, manual: str) -> None:
    named = re.search(r"loads the blank driver, ([^:\n]+):", help_text)
    assert named, "the blank driver's file"
    assert named.group(1) in manual_text(manual), \
        f"the manual page does not name {named.group(1)}, the file the blank driver is loaded by"


def test_clauses(manual: str) -> None:
    run = harness.run(["--check", harness.BLANK])
    clauses = re.findall(r"\n(?:passed|failed|skipped)  ([a-z-]+)", run.out)
    text = manual_text(manual)
    section = text[text.index("\n.SH CLAUSES\n") + 1:]
    section = section[:section.index("\n.SH ")]
    described = re.findall(r"\n\.TP\n\.B ([a-z-]+)", section)
    assert clauses and clauses == described, \
        f"--check reports the clauses {clauses}; the manual page describes {described}\n{run}"


def test_reporting_bugs(help_text: str, manual: str) -> None:
    contact = harness.given("VISTREL_CONTACT")
    if not contact:
        assert "Report bugs" not in help_text and "REPORTING BUGS" not in manual, \
            "with no contact set, --help or the manual page still tells where to report bugs"
        return
    assert help_text.endswith(f"\n\nReport bugs to {contact}.\n"), "where to report bugs"
    manual_contact = contact.replace("-", "\\-")
    assert f"\n.SH REPORTING BUGS\nReport bugs to {manual_contact}.\n.SH " in manual, \
        f"the manual page does not tell, in REPORTING BUGS, to report bugs to {contact}"


def test_groff_reads_the_manual() -> None:
    groff = harness.given("VISTREL_GROFF")
    if not groff or groff.endswith("-NOTFOUND"):
        pytest.skip("no groff was found to read the manual page with")
    done = subprocess.run([groff, "-man", "-ww", "-z", harness.given("VISTREL_MANUAL")],
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0 and done.stderr == "", f"groff warns about the manual page:\n{done.stderr}"

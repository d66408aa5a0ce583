# SPDX-License-Identifier: MIT
"""--junit: the results of --check as JUnit XML, on a driver that passes and
on one that fails a clause. It exits as --check does, and tells the same
clauses, results and details as --check --json (the same text, unless a
byte of it is one XML cannot hold); it takes no --json beside it."""

from __future__ import annotations

import json
import xml.etree.ElementTree as ElementTree

import pytest

import harness


@pytest.mark.parametrize("kind, status", [("sound", 0), ("camera_writes", 4)], ids=["sound", "camera_writes"])
def test_junit(kind: str, status: int) -> None:
    driver = harness.broken(kind)
    junit = harness.run(["--junit", driver])
    harness.expect(junit, status)
    check = harness.run(["--check", "--json", driver])
    harness.expect(check, status)
    clauses = json.loads(check.raw)["clauses"]

    try:
        root = ElementTree.fromstring(junit.raw)
    except ElementTree.ParseError as error:
        pytest.fail(f"the JUnit report does not parse: {error}\n{junit}")
    suites = root.findall("testsuite")
    assert root.tag == "testsuites" and len(suites) == 1, "the report is not <testsuites> holding one <testsuite>"
    suite = suites[0]
    cases = suite.findall("testcase")
    assert int(suite.get("tests", "-1")) == len(cases)
    assert int(suite.get("failures", "-1")) == sum(case.find("failure") is not None for case in cases)
    assert int(suite.get("skipped", "-1")) == sum(case.find("skipped") is not None for case in cases)
    assert [case.get("name") for case in cases] == [clause["id"] for clause in clauses]
    for case, clause in zip(cases, clauses):
        failure, skip = case.find("failure"), case.find("skipped")
        told = failure if failure is not None else skip
        state = "failed" if failure is not None else "skipped" if skip is not None else "passed"
        assert state == clause["state"], clause["id"]
        if told is not None:
            assert told.get("message") == clause["detail"], clause["id"]

    both = harness.run(["--junit", "--json", driver])
    harness.expect(both, 1)

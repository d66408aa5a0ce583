#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that the JUnit XML in JUNIT (vistrel-probe --junit) parses and
tells the same clauses, passed, failed and skipped with the same details, as the JSON
in CHECK (vistrel-probe --check --json on the same driver):
    validate_junit.py JUNIT CHECK
Prints why not and exits 1 when it does not."""
import json
import sys
import xml.etree.ElementTree as ElementTree


def main() -> int:
    junit_path, check_path = sys.argv[1], sys.argv[2]
    try:
        root = ElementTree.parse(junit_path).getroot()
    except ElementTree.ParseError as error:
        print(f"the JUnit report does not parse: {error}")
        return 1
    with open(check_path, encoding="utf-8") as check_file:
        check = json.load(check_file)
    suites = root.findall("testsuite")
    if root.tag != "testsuites" or len(suites) != 1:
        print("the report is not <testsuites> holding one <testsuite>")
        return 1
    suite = suites[0]
    cases = suite.findall("testcase")
    problems = []
    if int(suite.get("tests", "-1")) != len(cases):
        problems.append(f"tests=\"{suite.get('tests')}\" but {len(cases)} test cases")
    failures = [case for case in cases if case.find("failure") is not None]
    if int(suite.get("failures", "-1")) != len(failures):
        problems.append(f"failures=\"{suite.get('failures')}\" but {len(failures)} failed cases")
    skips = [case for case in cases if case.find("skipped") is not None]
    if int(suite.get("skipped", "-1")) != len(skips):
        problems.append(f"skipped=\"{suite.get('skipped')}\" but {len(skips)} skipped cases")
    names = [case.get("name") for case in cases]
    ids = [clause["id"] for clause in check["clauses"]]
    if names != ids:
        problems.append(f"the test cases are {names}, the clauses {ids}")
    for case, clause in zip(cases, check["clauses"]):
        failure = case.find("failure")
        skip = case.find("skipped")
        told = failure if failure is not None else skip
        state = "failed" if failure is not None else "skipped" if skip is not None else "passed"
        if state != clause["state"]:
            problems.append(f"{clause['id']}: {state} in the JUnit report, {clause['state']} in the check")
        elif told is not None and told.get("message") != clause["detail"]:
            problems.append(f"{clause['id']}: the message {told.get('message')!r} is not {clause['detail']!r}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

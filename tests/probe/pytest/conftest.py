# SPDX-License-Identifier: MIT
"""The probe's black-box tests: vistrel-probe as a tool, run as the build
runs its programs (harness.py reads the build's facts from the environment
ctest gives each test). Every JSON object a test makes the probe print is
parsed as JSON and validated against the probe's schema with Python's
jsonschema module; where the interpreter lacks it, those tests skip and say
why (they are marked json)."""

from __future__ import annotations

import json
import sys
from typing import Any

import pytest

import harness

SKIPPED_MARK = "vistrel-test-skipped"


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line("markers", "json: the test validates the probe's JSON output against its schema")


def pytest_collection_modifyitems(items: list[pytest.Item]) -> None:
    for item in items:
        if "schema" in getattr(item, "fixturenames", ()):
            item.add_marker(pytest.mark.json)


def pytest_terminal_summary(terminalreporter: Any) -> None:
    """A run whose every test skipped tells ctest so (the tests' property
    SKIP_REGULAR_EXPRESSION), with the reasons pytest printed above."""
    stats = terminalreporter.stats
    ran = sum(len(stats.get(outcome, [])) for outcome in ("passed", "failed", "error", "xfailed", "xpassed"))
    if stats.get("skipped") and not ran:
        terminalreporter.write_line(f"{SKIPPED_MARK}: every test of this run skipped")


@pytest.fixture(scope="session")
def schema() -> harness.Validate:
    """validate(run): the run's standard output as the one JSON object, in
    well-formed UTF-8, that the probe's schema admits."""
    try:
        import jsonschema
    except ImportError:
        pytest.skip(f"the JSON output is validated with Python's jsonschema module, which {sys.executable} "
                    "lacks (Debian: python3-jsonschema)")
    with open(harness.SCHEMA, encoding="utf-8") as schema_file:
        document = json.load(schema_file)
    jsonschema.Draft202012Validator.check_schema(document)
    validator = jsonschema.Draft202012Validator(document)

    def validate(run: harness.Run) -> Any:
        try:
            text = run.raw.decode("utf-8")
        except UnicodeDecodeError as error:
            pytest.fail(f"the output is not well-formed UTF-8: {error}\n{run}")
        try:
            value = json.loads(text)
        except json.JSONDecodeError as error:
            pytest.fail(f"the output is not one JSON value: {error}\n{run}")
        errors = sorted(validator.iter_errors(value), key=lambda e: list(e.absolute_path))
        if errors:
            told = "\n".join(f"{'/'.join(str(part) for part in error.absolute_path) or '(the object)'}: "
                             f"{error.message}" for error in errors)
            pytest.fail(f"the JSON output does not validate against {harness.SCHEMA}:\n{told}\n{run}")
        return value

    return validate

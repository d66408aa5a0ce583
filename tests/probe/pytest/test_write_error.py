# SPDX-License-Identifier: MIT
"""Exit 5: with its standard output on a full device, the probe fails and
says why on standard error, whatever it was to print."""

from __future__ import annotations

import pytest

import harness


@pytest.mark.parametrize("args", [
    pytest.param((harness.BLANK,), id="report"),
    pytest.param(("--json", harness.BLANK), id="json"),
    pytest.param(("--check", harness.BLANK), id="check"),
    pytest.param(("--help",), id="help"),
    pytest.param(("--version",), id="version"),
])
def test_full_output(args: tuple[str, ...]) -> None:
    with open("/dev/full", "wb") as full:
        run = harness.run(args, stdout=full.fileno())
    harness.expect(run, 5, err=r"^vistrel-probe: cannot write the output: [^\n]+\n\Z")

# SPDX-License-Identifier: MIT
"""Without Python's jsonschema module, the tests that validate the probe's
JSON output skip, each saying why, and none fails: they run again here in a
virtual environment of this interpreter that has the system's packages
(pytest among them) but cannot import jsonschema, which a line of its own
.pth file hides (docs/testing.md)."""

from __future__ import annotations

import os
import re
import subprocess
import venv
from pathlib import Path

HERE = Path(__file__).resolve().parent


def test_json_tests_skip_saying_why(tmp_path: Path) -> None:
    environment = tmp_path / "without-jsonschema"
    venv.EnvBuilder(system_site_packages=True, with_pip=False, symlinks=True).create(environment)
    python = environment / "bin" / "python"
    site = subprocess.run([python, "-c", "import sysconfig; print(sysconfig.get_path('purelib'))"],
                          capture_output=True, text=True, check=True).stdout.strip()
    # A module that is None in sys.modules cannot be imported.
    Path(site, "hide_jsonschema.pth").write_text("import sys; sys.modules['jsonschema'] = None\n", encoding="utf-8")
    hidden = subprocess.run([python, "-c", "import jsonschema"], capture_output=True, text=True, check=False)
    assert hidden.returncode != 0 and "jsonschema" in hidden.stderr, "the environment still imports jsonschema"
    assert subprocess.run([python, "-c", "import pytest"], check=False).returncode == 0, \
        "the environment lacks pytest"

    # Wide enough that no reason is cut short.
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1", COLUMNS="1000")
    done = subprocess.run([python, "-m", "pytest", "-p", "no:cacheprovider", "-m", "json", "-rs",
                           f"--basetemp={tmp_path / 'run'}", "--rootdir", str(HERE), str(HERE)],
                          capture_output=True, text=True, env=env, check=False, cwd=tmp_path)
    told = f"{done.stdout}\n{done.stderr}"
    assert done.returncode == 0, told
    summary = re.search(r"=+ (.*) in [0-9.]+s", told)
    assert summary, told
    counts = dict((word, int(count)) for count, word in re.findall(r"([0-9]+) (\w+)", summary.group(1)))
    assert counts.get("skipped", 0) > 0 and set(counts) <= {"skipped", "deselected", "warnings"}, told
    # They skip for want of jsonschema (and those that skip on this platform
    # whatever the interpreter holds, for that reason).
    reason = f"which {python} lacks (Debian: python3-jsonschema)"
    skips = re.findall(r"^SKIPPED \[([0-9]+)\] ([^\n]*)", told, re.MULTILINE)
    assert sum(int(count) for count, line in skips if reason in line) > 0, told

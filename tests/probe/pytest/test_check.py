# SPDX-License-Identifier: MIT
"""--check: every clause passes on the blank driver and on the sound test
drivers (one with no camera, one with a camera and its map), and on the
one-camera model driver with none skipped; the partial driver fails the
clauses its missing functions break. Each of these cases
proves the report's text too, under an emulator as well."""

from __future__ import annotations

import re
import pytest

import harness
from checks import Check, check, param

CASES = [
    param(Check("blank", harness.BLANK, text=True, watched=True)),
    param(Check("sound", harness.broken("sound"), text=True)),
    param(Check("one_camera", harness.broken("one_camera"), camera=True, text=True, watched=True,
                skipping=("properties",),
                verdicts={"CamContext_start_camera": "implemented",
                          "CamContext_get_camera_property": "not implemented",
                          "CamContext_set_trigger_source": "refused",
                          "CamContext_grab_next_frame_blocking": "implemented",
                          "CamContext_stop_camera": "implemented",
                          "delete_CamContext": "implemented"})),
    # The one-camera model driver (src/models): each camera clause has its
    # camera to judge.
    param(Check("model", harness.MODEL, camera=True, text=True,
                verdicts={"CamContext_start_camera": "implemented",
                          "CamContext_set_camera_property": "implemented",
                          "CamContext_point_next_frame_blocking": "implemented",
                          "CamContext_unpoint_frame": "implemented",
                          "CamContext_get_last_framenumber": "refused",
                          "delete_CamContext": "implemented"})),
    param(Check("partial", harness.library("partial_driver"), text=True,
                failing=("exports", "null-context", "message-form"),
                detail="[0-9]+ missing: vistrel_startup, vistrel_shutdown, ")),
]


@pytest.mark.parametrize("case", CASES)
def test_check(case: Check, schema: harness.Validate) -> None:
    check(case, schema)


def test_readme_example() -> None:
    """The manual page's example for driver writers, as it stands there:
        vistrel-probe --check path/to/libvistrel_yourdriver.so
    from the build's top directory, with the blank driver's relative path."""
    top = harness.given("VISTREL_BUILD_DIR")
    relative = harness.given("VISTREL_BLANK_RELATIVE")
    run = harness.run(["--check", relative], cwd=top)
    harness.expect(run, 0, out="^driver: +" + re.escape(relative) + "\nisolation: +[a-z-]+\n"
                   r"((passed|skipped) +[a-z-]+ +[^\n]+\n)+camera 0: +[^\n]+\n"
                   r"result: +[0-9]+ of [0-9]+ clauses passed(, [0-9]+ skipped)?\n\Z")

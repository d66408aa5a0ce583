# SPDX-License-Identifier: MIT
"""Every clause of --check has a fault driver (broken_driver.c) whose one
fault fails it, and only it, with the detail it must tell; and the clause
ids the schema lists are those --check reports, each with its fault here."""

from __future__ import annotations

import json
from typing import Any

import pytest

import harness
from checks import HANGING_CALL_BOUND, Check, check, param

# (clause, kind of fault driver, what the clause's failure tells, other
# properties of the case)
FAULTS: list[tuple[str, str, str, dict[str, Any]]] = [
    ("exports", "no_startup", "1 missing: vistrel_startup", {}),
    ("exports", "extra_export", ": 1 exported beyond the interface: broken_helper$", {}),
    ("fresh-state", "stale_state", r"the code is 0 and the message \"tests/probe/broken_driver\.c \(1\): left", {}),
    ("name", "empty_name", ": the name is empty", {}),
    ("count", "negative_count", ": the count is -1", {}),
    ("clear", "clear_wipes", r": the message changed from \"[^\"]+\" to \"\"", {}),
    ("sticky-error", "sticky_lost",
     r": vistrel_get_num_cameras\(\) after a failure, which succeeded, set the error code to 0 after "
     r"vistrel_get_camera_info with camera number -1 raised "
     r"\"tests/probe/broken_driver\.c \([0-9]+\): requested negative camera number\\n\"$", {}),
    ("camera-info", "info_writes", "with camera number -1: it wrote through its info", {"memory_fault": True}),
    ("new-context", "error_code", "new_CamContext with camera number 0: the error code is 0, not -1", {}),
    ("null-context", "null_test",
     r"CamContext_get_frame_size with a null context: it raised \"[^\"]*Function not implemented\.",
     {"memory_fault": True}),
    ("message-form", "message_form",
     r"with camera number [0-9]+: \"tests/probe/broken_driver\.c: requested too high camera number\\n\"", {}),
    ("family-texts", "near_text",
     r"with camera number 0: it raised \"tests/probe/broken_driver\.c \([0-9]+\): Requested too high camera "
     r"number\.\\n\", nearly the family's \"requested too high camera number\" but not it$", {}),
    ("family-texts", "wrong_text",
     r"with camera number 0: it raised \"tests/probe/broken_driver\.c \([0-9]+\): malloc failed\\n\", not the "
     r"family's \"requested too high camera number\"$", {}),
    ("error-text", "moving_text", ": the message moved to another pointer", {}),
    ("no-blocking", "hanging_shutdown", rf"vistrel_shutdown\(\) did not return within {HANGING_CALL_BOUND} ms",
     {"leaves_thread": True}),
    ("no-threads-left", "thread_left", r": 1 thread of the driver's still ran after vistrel_shutdown\(\)$", {}),
    ("fault-handlers", "fault_handler", rf": after vistrel_startup\(\), {harness.REPLACED_HANDLER}$", {}),
    ("guard-pages", "guard_opened",
     "vistrel_get_camera_info with camera number -1: the pages that guard its outputs were opened by code "
     "other than the probe's", {}),
    ("unload", "unload_exit",
     r": clause fresh-state: exited with status 7 while unloading the library \(its destructors and atexit "
     r"handlers\)$", {}),
    ("camera-operations", "camera_writes",
     r"CamContext_get_camera_property: it raised \"tests/probe/broken_driver\.c \([0-9]+\): Function not "
     r"implemented\.\" and wrote through its outputs",
     {"camera": True, "skipping": ("properties",), "verdicts": {"CamContext_get_camera_property": "violation",
                                   "CamContext_set_trigger_source": "refused",
                                   "CamContext_get_frame_size": "implemented"}}),
    ("camera-operations", "context_clears",
     r": CamContext_get_frame_size: called again after vistrel_get_camera_info\(-1\) raised "
     r"\"tests/probe/broken_driver\.c \([0-9]+\): requested negative camera number\", it succeeded and set the "
     r"error code to 0: the error state is sticky$",
     {"camera": True, "skipping": ("properties",), "verdicts": {"CamContext_get_frame_size": "violation",
                                   "CamContext_get_max_frame_size": "implemented"}}),
    ("camera-operations", "silent_getter",
     r": CamContext_get_framerate: it succeeded twice and wrote nothing to its output 1 of 1$",
     {"camera": True, "skipping": ("properties",), "verdicts": {"CamContext_get_framerate": "violation",
                                   "CamContext_get_frame_size": "implemented"}}),
    ("camera-operations", "near_not_implemented",
     r": CamContext_get_camera_property: it raised \"tests/probe/broken_driver\.c \([0-9]+\): Function not "
     r"implemented\", nearly the family's \"Function not implemented\.\" but not it$",
     {"camera": True, "skipping": ("properties",), "verdicts": {"CamContext_get_camera_property": "violation",
                                   "CamContext_set_trigger_source": "refused"}}),
    ("frame-buffers", "half_buffer",
     r": CamContext_get_buffer_size gives 4 bytes, less than the packed frame's 8 \(2 x ceil\(4 x 8 / 8\)\)$",
     {"camera": True, "skipping": ("properties",)}),
    ("working-camera", "start_refused",
     ": CamContext_start_camera is not implemented, but CamContext_grab_next_frame_blocking is implemented$",
     {"camera": True, "skipping": ("properties", "streaming"),
      "verdicts": {"CamContext_start_camera": "not implemented"}}),
    ("properties", "property_readback", ": property 0: set to 0, it reads back 50$", {"camera": True}),
    ("streaming", "stuck_framenumber", ": grab 2 of 5: the frame number 7 follows 7$",
     {"camera": True, "skipping": ("properties",)}),
    # Where the probe counts no blocks (judged() below), no-leaks is not
    # judged, and says so: the case passes with it skipped.
    ("no-leaks", "delete_leaks",
     r": new_CamContext\(0, 0, 0\) and delete_CamContext 32 times, left 32 blocks of the driver's alive$",
     {"camera": True, "skipping": ("properties",), "leaks": True}),
    ("contained", "writes_stdout",
     r"the driver wrote [0-9]+ bytes to standard output during clause fresh-state: \"broken driver starting", {}),
]


def judged(clause: str) -> bool:
    """Whether the probe judges the clause here: no-leaks only where it
    counts blocks."""
    return clause != "no-leaks" or harness.COUNTS_LEAKS


@pytest.mark.parametrize("case", [
    param(Check(f"fault.{kind}", harness.broken(kind), failing=(clause,) if judged(clause) else (),
                detail=detail if judged(clause) else None, **more))
    for clause, kind, detail, more in FAULTS])
def test_fault(case: Check, schema: harness.Validate) -> None:
    check(case, schema)


def test_every_clause_has_a_fault(schema: harness.Validate) -> None:
    run = harness.run(["--check", "--json", harness.BLANK])
    reported = [clause["id"] for clause in schema(run)["clauses"]]
    with open(harness.SCHEMA, encoding="utf-8") as schema_file:
        listed = json.load(schema_file)["$defs"]["clause"]["properties"]["id"]["enum"]
    assert listed == reported, "the schema lists other clauses than --check reports"
    covered = {clause for clause, *_ in FAULTS}
    assert [id_ for id_ in reported if id_ not in covered] == [], \
        "clauses with no fault driver that fails them alone"

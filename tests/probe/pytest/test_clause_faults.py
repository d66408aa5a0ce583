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
    ("fresh-state", "stale_state", r"the code is 0 and the message \"tests/probe/broken_driver\.c \(1\): left", {}),
    ("name", "empty_name", ": the name is empty", {}),
    ("count", "negative_count", ": the count is -1", {}),
    ("clear", "clear_wipes", r": the message changed from \"[^\"]+\" to \"\"", {}),
    ("camera-info", "info_writes", "with camera number -1: it wrote through its info", {"memory_fault": True}),
    ("new-context", "error_code", "new_CamContext with camera number 0: the error code is 0, not -1", {}),
    ("null-context", "null_test",
     r"CamContext_get_frame_size with a null context: it raised \"[^\"]*Function not implemented\.",
     {"memory_fault": True}),
    ("message-form", "message_form",
     r"with camera number [0-9]+: \"tests/probe/broken_driver\.c: requested too high camera number\\n\"", {}),
    ("error-text", "moving_text", ": the message moved to another pointer", {}),
    ("no-blocking", "hanging_shutdown", rf"vistrel_shutdown\(\) did not return within {HANGING_CALL_BOUND} ms",
     {"leaves_thread": True}),
    ("no-threads-left", "thread_left", r": 1 thread of the driver's still ran after vistrel_shutdown\(\)$", {}),
    ("fault-handlers", "fault_handler", rf": after vistrel_startup\(\), {harness.REPLACED_HANDLER}$", {}),
    ("guard-pages", "guard_opened",
     "vistrel_get_camera_info with camera number -1: the pages that guard its outputs were opened by code "
     "other than the probe's", {}),
    ("unload", "unload_exit",
     r": clause exports: exited with status 7 while unloading the library \(its destructors and atexit "
     r"handlers\) \(and [0-9]+ more\)$", {}),
    ("camera-operations", "camera_writes",
     r"CamContext_get_camera_property: it raised \"Function not implemented\.\" and wrote through its outputs",
     {"camera": True, "verdicts": {"CamContext_get_camera_property": "violation",
                                   "CamContext_set_trigger_source": "refused",
                                   "CamContext_get_frame_size": "implemented"}}),
    ("contained", "writes_stdout",
     r"the driver wrote [0-9]+ bytes to standard output during clause exports: \"broken driver starting", {}),
]


@pytest.mark.parametrize("case", [
    param(Check(f"fault.{kind}", harness.broken(kind), failing=(clause,), detail=detail, **more))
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

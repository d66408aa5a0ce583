#!/usr/bin/env python3
"""Writes the seed inputs of vistrel-fuzz into fuzz/corpus/.

Each seed is a short sequence of calls in the input format described at the
top of vistrel_fuzz.cpp; libFuzzer mutates them from there. Run it again
after changing that format.
"""

import pathlib
import struct

# The 33 functions in the order of VISTREL_FOR_EACH_FUNCTION, then the two
# host steps.
FUNCTIONS = [
    "vistrel_clear_error", "vistrel_have_error", "vistrel_get_error_string", "vistrel_get_driver_name",
    "vistrel_startup", "vistrel_shutdown", "vistrel_get_num_cameras", "vistrel_get_camera_info",
    "new_CamContext", "delete_CamContext",
    "CamContext_start_camera", "CamContext_stop_camera", "CamContext_get_camera_property",
    "CamContext_get_camera_property_range", "CamContext_set_camera_property",
    "CamContext_grab_next_frame_blocking_with_stride", "CamContext_grab_next_frame_blocking",
    "CamContext_point_next_frame_blocking", "CamContext_unpoint_frame", "CamContext_get_last_timestamp",
    "CamContext_get_last_framenumber", "CamContext_get_trigger_source", "CamContext_set_trigger_source",
    "CamContext_get_frame_offset", "CamContext_set_frame_offset", "CamContext_get_frame_size",
    "CamContext_set_frame_size", "CamContext_get_buffer_size", "CamContext_get_framerate",
    "CamContext_set_framerate", "CamContext_get_max_frame_size", "CamContext_get_num_framebuffers",
    "CamContext_set_num_framebuffers",
]
ALLOCATION_FAILURES = len(FUNCTIONS)
NEW_RECORD = len(FUNCTIONS) + 1

# What each camera operation reads after its context: i(nteger), o(utput
# pointer) or d(ouble).
OPERATION_ARGUMENTS = {
    "CamContext_start_camera": "", "CamContext_stop_camera": "", "CamContext_get_camera_property": "ioo",
    "CamContext_get_camera_property_range": "ioo", "CamContext_set_camera_property": "iii",
    "CamContext_grab_next_frame_blocking_with_stride": "oii", "CamContext_grab_next_frame_blocking": "oi",
    "CamContext_point_next_frame_blocking": "oi", "CamContext_unpoint_frame": "",
    "CamContext_get_last_timestamp": "o", "CamContext_get_last_framenumber": "o",
    "CamContext_get_trigger_source": "o", "CamContext_set_trigger_source": "i", "CamContext_get_frame_offset": "oo",
    "CamContext_set_frame_offset": "ii", "CamContext_get_frame_size": "oo", "CamContext_set_frame_size": "ii",
    "CamContext_get_buffer_size": "o", "CamContext_get_framerate": "o", "CamContext_set_framerate": "d",
    "CamContext_get_max_frame_size": "oo", "CamContext_get_num_framebuffers": "o",
    "CamContext_set_num_framebuffers": "i",
}


def op(name):
    return bytes([FUNCTIONS.index(name)])


def i32(value):
    return struct.pack("<i", value)


def null_context():
    return bytes([0])


def record(index=0):
    return bytes([1, index])


def made_up(address):
    return bytes([2]) + struct.pack("<Q", address)


def deleted(index=0):
    return bytes([3, index])


def guarded_output(slot=0):
    return bytes([1, slot])


def camera_operation(name, context, output=b"\x00", integer=0):
    encoded = op(name) + context
    for kind in OPERATION_ARGUMENTS[name]:
        encoded += {"i": i32(integer), "o": output, "d": struct.pack("<d", 30.0)}[kind]
    return encoded


def every_operation(context, output=b"\x00"):
    return b"".join(camera_operation(name, context, output) for name in OPERATION_ARGUMENTS)


SEEDS = {
    # The driver as a whole, and every refusal with a null context.
    "whole_driver": b"".join(op(name) for name in FUNCTIONS[:7])
    + op("vistrel_get_camera_info") + i32(-1) + b"\x00"
    + op("vistrel_get_camera_info") + i32(0) + guarded_output()
    + op("new_CamContext") + i32(0) + i32(0) + i32(0)
    + op("new_CamContext") + i32(-1) + i32(4) + i32(1)
    + op("delete_CamContext") + b"\x00",
    # Every camera operation on a record the host allocated, which it then
    # has the driver delete, and on its address afterwards.
    "host_record": every_operation(record(), guarded_output(3))
    + op("delete_CamContext") + b"\x01\x00"
    + every_operation(deleted()),
    "null_contexts": every_operation(null_context(), guarded_output(1)),
    "made_up_contexts": every_operation(made_up(0xDEADBEEF), made_up(0x10)),
    # The error state: sticky until cleared, text kept after clearing.
    "error_state": op("vistrel_clear_error") + op("vistrel_have_error") + op("vistrel_get_error_string")
    + camera_operation("CamContext_start_camera", null_context())
    + op("vistrel_have_error") + op("vistrel_get_driver_name") + op("vistrel_get_num_cameras")
    + op("vistrel_clear_error") + op("vistrel_have_error") + op("vistrel_get_error_string")
    + op("vistrel_get_camera_info") + i32(2147483647) + b"\x00" + op("vistrel_startup") + op("vistrel_shutdown")
    + op("vistrel_have_error"),
    # new_CamContext with allocations failing, then working again.
    "allocation_failures": bytes([ALLOCATION_FAILURES, 1])
    + op("new_CamContext") + i32(0) + i32(0) + i32(0)
    + op("new_CamContext") + i32(-2147483648) + i32(0) + i32(0)
    + camera_operation("CamContext_stop_camera", record())
    + bytes([ALLOCATION_FAILURES, 0])
    + op("new_CamContext") + i32(1) + i32(0) + i32(0)
    + bytes([NEW_RECORD]) + op("delete_CamContext") + b"\x01\x01",
}


def main():
    corpus = pathlib.Path(__file__).resolve().parent / "corpus"
    corpus.mkdir(exist_ok=True)
    for name, data in SEEDS.items():
        (corpus / name).write_bytes(data)


if __name__ == "__main__":
    main()

# SPDX-License-Identifier: MIT
"""The interface of the family as one table: each exported function of
vistrel.h, in the order of its VISTREL_FOR_EACH_FUNCTION, with its return
type and parameter types written as the header's VISTREL_FN_<name> pointer
types write them. tests/test_interface.py holds this table to the header, so
a function added there fails the suite until it is added here too.

The ctypes types follow from the C types by the header's conventions: a
CamContext* parameter is the context and comes first, every other pointer
parameter is an output, storage the host owns."""

from __future__ import annotations

import ctypes
from typing import Any, Dict, Tuple

# Sizes the header defines.
ERROR_TEXT_SIZE = 255  # VISTREL_ERROR_TEXT_SIZE: the message and its NUL
INFO_TEXT_SIZE = 64  # VISTREL_INFO_TEXT_SIZE: each text of VistrelCameraInfo
WAIT_FOREVER = -1  # VISTREL_WAIT_FOREVER
# The header bounds no name: the package reads at most this many bytes of
# it, as the probe does.
NAME_BOUND = 256


class CameraInfoRecord(ctypes.Structure):
    """VistrelCameraInfo."""

    _fields_ = [
        ("vendor", ctypes.c_char * INFO_TEXT_SIZE),
        ("model", ctypes.c_char * INFO_TEXT_SIZE),
        ("serial", ctypes.c_char * INFO_TEXT_SIZE),
    ]


class CamContextRecord(ctypes.Structure):
    """CamContext: the driver owns all five fields, hosts read the last three."""

    _fields_ = [
        ("driver_state", ctypes.c_void_p),
        ("device_handle", ctypes.c_void_p),
        ("device_number", ctypes.c_int32),
        ("pixel_format", ctypes.c_int32),
        ("bits_per_pixel", ctypes.c_int32),
    ]


# (name, return type, parameter types), as the header writes them.
FUNCTIONS: Tuple[Tuple[str, str, Tuple[str, ...]], ...] = (
    ("vistrel_clear_error", "void", ()),
    ("vistrel_have_error", "int32_t", ()),
    ("vistrel_get_error_string", "const char*", ()),
    ("vistrel_get_driver_name", "const char*", ()),
    ("vistrel_startup", "void", ()),
    ("vistrel_shutdown", "void", ()),
    ("vistrel_get_num_cameras", "int32_t", ()),
    ("vistrel_get_camera_info", "void", ("int32_t", "VistrelCameraInfo*")),
    ("new_CamContext", "CamContext*", ("int32_t", "int32_t", "int32_t")),
    ("delete_CamContext", "void", ("CamContext*",)),
    ("CamContext_start_camera", "void", ("CamContext*",)),
    ("CamContext_stop_camera", "void", ("CamContext*",)),
    ("CamContext_get_camera_property", "void", ("CamContext*", "int32_t", "int32_t*", "int32_t*")),
    ("CamContext_get_camera_property_range", "void", ("CamContext*", "int32_t", "int32_t*", "int32_t*")),
    ("CamContext_set_camera_property", "void", ("CamContext*", "int32_t", "int32_t", "int32_t")),
    ("CamContext_grab_next_frame_blocking_with_stride", "void", ("CamContext*", "uint8_t*", "int32_t", "int32_t")),
    ("CamContext_grab_next_frame_blocking", "void", ("CamContext*", "uint8_t*", "int32_t")),
    ("CamContext_point_next_frame_blocking", "void", ("CamContext*", "uint8_t**", "int32_t")),
    ("CamContext_unpoint_frame", "void", ("CamContext*",)),
    ("CamContext_get_last_timestamp", "void", ("CamContext*", "double*")),
    ("CamContext_get_last_framenumber", "void", ("CamContext*", "int64_t*")),
    ("CamContext_get_trigger_source", "void", ("CamContext*", "int32_t*")),
    ("CamContext_set_trigger_source", "void", ("CamContext*", "int32_t")),
    ("CamContext_get_frame_offset", "void", ("CamContext*", "int32_t*", "int32_t*")),
    ("CamContext_set_frame_offset", "void", ("CamContext*", "int32_t", "int32_t")),
    ("CamContext_get_frame_size", "void", ("CamContext*", "int32_t*", "int32_t*")),
    ("CamContext_set_frame_size", "void", ("CamContext*", "int32_t", "int32_t")),
    ("CamContext_get_buffer_size", "void", ("CamContext*", "int32_t*")),
    ("CamContext_get_framerate", "void", ("CamContext*", "double*")),
    ("CamContext_set_framerate", "void", ("CamContext*", "double")),
    ("CamContext_get_max_frame_size", "void", ("CamContext*", "int32_t*", "int32_t*")),
    ("CamContext_get_num_framebuffers", "void", ("CamContext*", "int32_t*")),
    ("CamContext_set_num_framebuffers", "void", ("CamContext*", "int32_t")),
)

# Each C type of the table as ctypes passes it. The two texts are read as
# addresses, so that the host reads them with a bound (a driver may give one
# with no NUL); the frame pointers likewise.
C_TYPES: Dict[str, Any] = {
    "void": None,
    "int32_t": ctypes.c_int32,
    "double": ctypes.c_double,
    "const char*": ctypes.c_void_p,
    "CamContext*": ctypes.POINTER(CamContextRecord),
    "VistrelCameraInfo*": ctypes.POINTER(CameraInfoRecord),
    "int32_t*": ctypes.POINTER(ctypes.c_int32),
    "int64_t*": ctypes.POINTER(ctypes.c_int64),
    "double*": ctypes.POINTER(ctypes.c_double),
    "uint8_t*": ctypes.c_void_p,
    "uint8_t**": ctypes.POINTER(ctypes.c_void_p),
}

# The C type each output pointer points to.
OUTPUT_TYPES: Dict[str, Any] = {
    "int32_t*": ctypes.c_int32,
    "int64_t*": ctypes.c_int64,
    "double*": ctypes.c_double,
    "uint8_t**": ctypes.c_void_p,
}

SIGNATURES: Dict[str, Tuple[str, Tuple[str, ...]]] = {name: (returns, params) for name, returns, params in FUNCTIONS}

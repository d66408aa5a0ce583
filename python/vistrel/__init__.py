# SPDX-License-Identifier: MIT
"""Python hosts for the drivers of the vistrel camera family.

    import vistrel
    driver = vistrel.load()          # the blank driver, or VISTREL_DRIVER
    print(driver.name, driver.cameras())
    with driver.open(0) as camera:   # a refusal raises vistrel.NoSuchCamera
        print(camera.get_frame_size())
        frame = camera.grab_next_frame_blocking(timeout=0.5)

`python -m vistrel [DRIVER]` prints a driver and its cameras.
"""

from ._driver import (
    Camera,
    CameraInfo,
    Driver,
    StrOrBytesPath,
    blank_driver_candidates,
    blank_driver_file_name,
    load,
)
from ._errors import (
    TEXT_MALLOC_FAILED,
    TEXT_NEGATIVE_CAMERA_NUMBER,
    TEXT_NO_CONTEXT,
    TEXT_NOT_IMPLEMENTED,
    TEXT_TOO_HIGH_CAMERA_NUMBER,
    DriverError,
    DriverNotFound,
    FunctionNotImplemented,
    LoadError,
    NoContext,
    NoSuchCamera,
    OutOfMemory,
)
from ._interface import ERROR_TEXT_SIZE, FUNCTIONS, INFO_TEXT_SIZE, WAIT_FOREVER

# The version of the interface it serves, which its test holds to vistrel.h.
__version__ = "1.0.0"

__all__ = [
    "Camera",
    "CameraInfo",
    "Driver",
    "DriverError",
    "DriverNotFound",
    "ERROR_TEXT_SIZE",
    "FUNCTIONS",
    "FunctionNotImplemented",
    "INFO_TEXT_SIZE",
    "LoadError",
    "NoContext",
    "NoSuchCamera",
    "OutOfMemory",
    "StrOrBytesPath",
    "TEXT_MALLOC_FAILED",
    "TEXT_NEGATIVE_CAMERA_NUMBER",
    "TEXT_NOT_IMPLEMENTED",
    "TEXT_NO_CONTEXT",
    "TEXT_TOO_HIGH_CAMERA_NUMBER",
    "WAIT_FOREVER",
    "blank_driver_candidates",
    "blank_driver_file_name",
    "load",
]

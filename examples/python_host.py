# SPDX-License-Identifier: MIT
"""A Python host: loads a driver (the one given on the command line, else the
one VISTREL_DRIVER names, else the blank driver), names it, and opens camera
0; a refusal is an exception, which tells the driver's source file and line.

    python3 python_host.py [DRIVER]
"""

import sys

import vistrel

driver = vistrel.load(sys.argv[1] if len(sys.argv) > 1 else None)
print(f"driver: {driver.name}")
driver.startup()
print(f"cameras: {driver.camera_count}")
try:
    with driver.open(0) as camera:
        print("camera 0: opened")
        try:
            width, height = camera.get_frame_size()
            print(f"frame size: {width} x {height}")
        except vistrel.FunctionNotImplemented as error:
            print(f"frame size: {error}")
except vistrel.NoSuchCamera as error:
    print(f"camera 0: refused: {error}")
driver.shutdown()

# SPDX-License-Identifier: MIT
"""Runs a command while the simulated GigE Vision camera serves on loopback.

    python3 with_gv_camera.py CAMERA_PROGRAM ADDRESS LOST_RATIO [WIDTH HEIGHT] -- COMMAND...

starts CAMERA_PROGRAM (vistrel_aravis_gv_camera) on ADDRESS, with frames of
WIDTH x HEIGHT if given, waits for its
"ready", runs COMMAND and stops the camera, whatever COMMAND did; exits with
COMMAND's status.
"""
import subprocess
import sys

from gv_camera import GvCamera


def main() -> int:
    split = sys.argv.index("--")
    program, address, lost_ratio, *size = sys.argv[1:split]
    with GvCamera(program, address, float(lost_ratio), size):
        return subprocess.call(sys.argv[split + 1:])


if __name__ == "__main__":
    sys.exit(main())

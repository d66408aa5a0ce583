# SPDX-License-Identifier: MIT
"""Runs a command alone among the tests of every build on this machine that
look for GigE Vision cameras.

    python3 one_camera_network.py -- COMMAND...

Aravis's discovery finds every simulated camera on loopback, also one that
another build's test serves (a CI stage beside this one, a second build
tree): a test that counts the cameras it finds, or opens camera 0, must not
run while another serves one. ctest's RESOURCE_LOCK orders the tests of one
ctest run only, so the tests that look take this lock, a file lock in the
system's temporary directory, held until COMMAND ends. Exits with COMMAND's
status.
"""
import fcntl
import os
import subprocess
import sys
import tempfile

LOCK = os.path.join(tempfile.gettempdir(), "vistrel-aravis-gigevision.lock")


def main() -> int:
    split = sys.argv.index("--")
    with open(LOCK, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        return subprocess.call(sys.argv[split + 1:])


if __name__ == "__main__":
    sys.exit(main())

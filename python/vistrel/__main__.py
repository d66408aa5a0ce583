# SPDX-License-Identifier: MIT
"""python -m vistrel [DRIVER]: prints the driver (the one given, else the one
VISTREL_DRIVER names, else the blank driver), the file it was loaded from,
and each of its cameras. Exits with status 1, saying why, when no driver
loads or the driver refuses."""

from __future__ import annotations

import argparse
import sys
from typing import List, Optional

from . import DriverError, LoadError, load


def main(arguments: Optional[List[str]] = None) -> int:
    """Runs the command with `arguments` (the command line's by default);
    returns its exit status. Raises nothing but argparse's SystemExit for a
    command line it does not take."""
    parser = argparse.ArgumentParser(prog="python -m vistrel", description="Prints a vistrel driver and its cameras.")
    parser.add_argument("driver", nargs="?", default=None,
                        help="the driver's library (default: VISTREL_DRIVER, else the blank driver)")
    given = parser.parse_args(arguments)
    try:
        driver = load(given.driver)
        print(f"driver: {driver.name}")
        print(f"file: {driver.path}")
        cameras = driver.cameras()
    except (LoadError, DriverError, ValueError) as error:
        print(f"python -m vistrel: {error}", file=sys.stderr)
        return 1
    print(f"cameras: {len(cameras)}")
    for number, camera in enumerate(cameras):
        print(f"camera {number}: {camera.vendor}, {camera.model}, serial {camera.serial}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

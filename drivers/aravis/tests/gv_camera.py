# SPDX-License-Identifier: MIT
"""The simulated GigE Vision camera (vistrel_aravis_gv_camera) as a context
manager: started on entry, once it answers, and stopped on exit."""
import subprocess
from types import TracebackType
from typing import Optional, Sequence, Type


class GvCamera:
    def __init__(self, program: str, address: str = "127.0.0.1", lost_ratio: float = 0.0,
                 size: Sequence[str] = ()) -> None:
        self.arguments = [program, address, str(lost_ratio), *size]
        self.process: Optional["subprocess.Popen[str]"] = None

    def __enter__(self) -> "GvCamera":
        self.process = subprocess.Popen(self.arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert self.process.stdout is not None
        line = self.process.stdout.readline()
        if line != "ready\n":
            self.process.kill()
            self.process.wait()
            raise RuntimeError(f"{self.arguments}: the camera did not start ({line!r})")
        return self

    def stop(self) -> None:
        if self.process is not None and self.process.poll() is None:
            assert self.process.stdin is not None
            self.process.stdin.close()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.stop()

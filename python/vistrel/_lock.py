# SPDX-License-Identifier: MIT
"""A reentrant lock that lets its waiters in in the order they came.

threading.RLock gives no order: a thread that releases it and takes it again
at once (a capture loop's next grab) wins against a thread that has waited
all the while, since the waiter must first get the interpreter back. Here
the releasing owner hands the lock to the first waiter itself, so a thread
that waits for it gets in after at most the calls already queued before it."""

from __future__ import annotations

import threading
from collections import deque
from types import TracebackType
from typing import Deque, Optional, Type

# The owner while the lock passes from its last owner to the waiter it woke:
# no thread has this identity, so no thread takes the lock meanwhile.
_HANDED_OVER = -1


class FairLock:
    """Reentrant, first come first served. acquire() and release() pair as
    threading.RLock's do, and it is a context manager; it raises nothing but
    the RuntimeError of a release by a thread that does not hold it."""

    __slots__ = ("_guard", "_owner", "_depth", "_waiters")

    def __init__(self) -> None:
        self._guard = threading.Lock()  # guards the fields below
        self._owner: Optional[int] = None
        self._depth = 0
        self._waiters: Deque[threading.Lock] = deque()

    def acquire(self) -> None:
        """Takes the lock, after every thread that waited for it first."""
        me = threading.get_ident()
        # Only this thread makes itself the owner, so reading it unguarded
        # tells whether it already holds the lock.
        if self._owner == me:
            self._depth += 1
            return
        with self._guard:
            if self._owner is None and not self._waiters:
                self._owner = me
                self._depth = 1
                return
            turn = threading.Lock()
            turn.acquire()
            self._waiters.append(turn)
        # release() opens this turn once the lock is this thread's.
        turn.acquire()
        self._owner = me
        self._depth = 1

    def acquire_if_free(self) -> bool:
        """Takes the lock only if no thread, this one included, holds it or
        waits for it; tells whether it did. Never blocks, not even for the
        guard of the fields: a finalizer that calls it may run in this very
        thread while the thread holds the guard in acquire() or release()."""
        if not self._guard.acquire(blocking=False):
            return False
        try:
            if self._owner is not None or self._waiters:
                return False
            self._owner = threading.get_ident()
            self._depth = 1
            return True
        finally:
            self._guard.release()

    @property
    def depth(self) -> int:
        """How many times the thread that holds the lock has taken it."""
        return self._depth

    def release(self) -> None:
        """Gives the lock back; the last release hands it to the first
        waiter."""
        if self._owner != threading.get_ident():
            raise RuntimeError("release of a vistrel lock this thread does not hold")
        self._depth -= 1
        if self._depth:
            return
        with self._guard:
            if self._waiters:
                self._owner = _HANDED_OVER
                self._waiters.popleft().release()
            else:
                self._owner = None

    def __enter__(self) -> FairLock:
        self.acquire()
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.release()

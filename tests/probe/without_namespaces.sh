#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command where the system refuses new PID namespaces (clone fails
# with ENOSPC), as a container that forbids them does: in a user namespace
# of its own, whose limit on PID namespaces is 0.
#   without_namespaces.sh <command> [argument...]
if ! unshare -Ur sh -c 'echo 0 > /proc/sys/user/max_pid_namespaces' 2>/dev/null; then
    echo "vistrel-test-skipped: no user namespace to refuse PID namespaces in" >&2
    exit 77
fi
exec unshare -Ur sh -c 'echo 0 > /proc/sys/user/max_pid_namespaces && exec "$@"' sh "$@"

// SPDX-License-Identifier: MIT
// The probe as a child of itself (child_process.hpp): it loads the driver,
// puts relays that announce every call between itself and the driver
// (announced_calls.hpp), does one task and tells the parent everything on
// the channel (channel.hpp). Its standard output and error are the driver's
// alone. Its tasks, and what it sends, are protocol.hpp's.
#pragma once

#include <span>

namespace vistrel_probe {

// The child's main(): `arguments` are those after isolated_run_argument:
// the channel's handle, then its task.
// It returns the child's exit status when no call is still inside the
// driver, so that the driver is unloaded and the child ends as any program
// does (valgrind counts what it leaves); else it ends the process itself.
int isolated_child(std::span<char* const> arguments);

}  // namespace vistrel_probe

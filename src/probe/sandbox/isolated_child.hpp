// SPDX-License-Identifier: MIT
// The child's half of an isolated run: the probe as a child of itself
// (isolated_process.hpp, isolated_run.hpp). It loads the driver,
// puts relays that announce every call between itself and the driver
// (announced_calls.hpp), does one task and tells the parent everything on
// the channel (channel.hpp). Its standard output and error are the driver's
// alone. What it is told and what it sends are protocol.hpp's.
#pragma once

#include <span>

#include "sandbox/channel.hpp"
#include "sandbox/protocol.hpp"
#include "vistrel_host.hpp"

namespace vistrel::probe::sandbox {

// Does `task` with the driver `library` holds, whose calls are announced
// already, and sends its results on `channel`. The probe gives the child
// its tasks (child_tasks.hpp), so that the sandbox knows none of them.
using TaskRunner = void (*)(host::DriverLibrary& library, const ChildTask& task, ChannelWriter& channel);

// The child's main(): `arguments` are those after isolated_run_argument:
// the channel's handle, then its task, which `run_task` does.
// It returns the child's exit status when no call is still inside the
// driver, so that the driver is unloaded and the child ends as any program
// does (valgrind counts what it leaves); else it ends the process itself.
int isolated_child(std::span<char* const> arguments, TaskRunner run_task);

}  // namespace vistrel::probe::sandbox

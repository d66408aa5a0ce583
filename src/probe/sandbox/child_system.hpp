// SPDX-License-Identifier: MIT
// What the child's half of an isolated run (isolated_child.hpp, channel.hpp)
// needs of the system, one file each: child_system_posix.cpp and
// child_system_windows.cpp.
#pragma once

#include <cstdint>
#include <string_view>

namespace vistrel::probe::sandbox {

// This process's id, as the channel's records carry it.
std::uint32_t this_process();

// Writes `bytes` to the channel's `handle` (a file descriptor, or on Windows
// the value of a HANDLE) until all are written or a write fails.
void write_channel(std::intptr_t handle, std::string_view bytes);

// From now on a crash ends the child at once, with its cause as the status
// the parent reads: no debugger, no dialog.
void end_on_crash();

// The same while the library unloads, where the system's loader would
// otherwise catch what its destructors do.
void end_on_crash_while_unloading();

}  // namespace vistrel::probe::sandbox

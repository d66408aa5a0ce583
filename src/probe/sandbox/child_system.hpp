// SPDX-License-Identifier: MIT
// What the child's half of an isolated run (isolated_child.hpp, channel.hpp)
// needs of the system, one file each: child_system_posix.cpp and
// child_system_windows.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vistrel::probe::sandbox {

// This process's id, as the channel's records carry it.
std::uint32_t this_process();

// Puts the channel's `handle` out of the way of a driver that closes or
// reuses descriptors: on POSIX, a copy on a descriptor above those a
// daemon's start closes (3 to 1023), closed on exec, in place of the one the
// parent gave. Gives the handle to write to from now on.
std::intptr_t place_channel(std::intptr_t handle);

// What tells the channel from any other file a descriptor may hold: its
// device and inode on POSIX; nothing on Windows, where a handle the driver
// closed is not reused under the child's feet by its own opens.
struct ChannelIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const ChannelIdentity&) const = default;
};
// The identity of what `handle` holds now; nothing when it holds nothing.
std::optional<ChannelIdentity> identity_of(std::intptr_t handle);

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

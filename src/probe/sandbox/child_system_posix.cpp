// SPDX-License-Identifier: MIT
// The child's half on POSIX: a crash's signal ends the process by itself.
#include <unistd.h>

#include "sandbox/child_system.hpp"

namespace vistrel::probe::sandbox {

std::uint32_t this_process() { return static_cast<std::uint32_t>(getpid()); }

void write_channel(std::intptr_t handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(static_cast<int>(handle), bytes.data(), bytes.size());
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void end_on_crash() {}

void end_on_crash_while_unloading() {}

}  // namespace vistrel::probe::sandbox

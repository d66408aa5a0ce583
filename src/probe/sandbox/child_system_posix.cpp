// SPDX-License-Identifier: MIT
// The child's half on POSIX: a crash's signal ends the process by itself.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "sandbox/child_system.hpp"

namespace vistrel::probe::sandbox {

std::uint32_t this_process() { return static_cast<std::uint32_t>(getpid()); }

std::intptr_t place_channel(std::intptr_t handle) {
    // The top of the descriptors the process may have, raised up to its hard
    // limit where that is low; the channel goes there, above any a daemon's
    // start closes when the limit allows.
    constexpr rlim_t wanted = 4096;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == 0) {
        return handle;
    }
    if (limit.rlim_cur < wanted && limit.rlim_max > limit.rlim_cur) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            (void)getrlimit(RLIMIT_NOFILE, &limit);
        }
    }
    // At the top; else anywhere above the lowest thousand, where a tool that
    // runs the probe (a debugger, valgrind) keeps the top for itself.
    const int channel = static_cast<int>(handle);
    int high = fcntl(channel, F_DUPFD_CLOEXEC, static_cast<int>(std::min<rlim_t>(limit.rlim_cur - 1, wanted - 1)));
    if (high < 0) {
        high = fcntl(channel, F_DUPFD_CLOEXEC, 1024);
    }
    if (high < 0) {
        return handle;
    }
    close(channel);
    return high;
}

std::optional<ChannelIdentity> identity_of(std::intptr_t handle) {
    struct stat status {};
    if (fstat(static_cast<int>(handle), &status) != 0) {
        return std::nullopt;
    }
    return ChannelIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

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

// SPDX-License-Identifier: MIT
#include <dirent.h>

#include "process_threads.hpp"

namespace vistrel::contract {

// One entry per thread in /proc/self/task, besides "." and "..".
std::optional<std::size_t> thread_count() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return std::nullopt;
    }
    std::size_t count = 0;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): this stream is read by this thread alone
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(tasks);
    return count;
}

}  // namespace vistrel::contract

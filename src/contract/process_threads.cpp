// SPDX-License-Identifier: MIT
#include "process_threads.hpp"

#if defined(_WIN32)
#include <windows.h>
// windows.h first: the snapshot's header needs its types.
#include <tlhelp32.h>
#else
#include <dirent.h>
#endif

namespace vistrel_contract {

#if defined(_WIN32)

std::optional<std::size_t> thread_count() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const DWORD self = GetCurrentProcessId();
    std::size_t count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more != FALSE; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self) {
            ++count;
        }
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
    return count;
}

#else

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

#endif

}  // namespace vistrel_contract

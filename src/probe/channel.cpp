// SPDX-License-Identifier: MIT
#include "channel.hpp"

#include <string>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vistrel_probe {
namespace {

std::uint32_t this_process() {
#if defined(_WIN32)
    // Asked for at each send and not stored, so a record sent from another process carries that
    // process's id.
    return static_cast<std::uint32_t>(GetCurrentProcessId());
#else
    return static_cast<std::uint32_t>(getpid());
#endif
}

}  // namespace

void ChannelWriter::send(const Message& message) {
    // Built before the lock is taken, so that other threads wait only for the writing.
    const std::string record = framed_record(message, this_process());
    const std::lock_guard lock(mutex_);
    std::string_view rest = record;
    while (!rest.empty()) {
#if defined(_WIN32)
        DWORD written = 0;
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle came as a number on the command line
        if (WriteFile(reinterpret_cast<HANDLE>(handle_), rest.data(), static_cast<DWORD>(rest.size()), &written,
                      nullptr) == 0) {
            // The rest of the record is dropped and the caller is not told.
            return;
        }
#else
        const ssize_t written = write(static_cast<int>(handle_), rest.data(), rest.size());
        if (written <= 0) {
            return;
        }
#endif
        // One write may take only part of the record; the loop goes on with what remains.
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace vistrel_probe

// SPDX-License-Identifier: MIT
#include "sandbox/isolated_child.hpp"

#include <cstdio>
#include <cstdlib>

#include "driver_file/driver_loading.hpp"
#include "sandbox/announced_calls.hpp"
#include "sandbox/child_system.hpp"

namespace vistrel::probe::sandbox {
namespace {

// Leaves at once, past every atexit handler and static destructor, which
// could run into a driver still at work on another thread; what the driver
// left in the C library's buffers goes out first, for the parent to report.
// A child whose command line is not its parent's also ends here.
[[noreturn]] void leave(int status) {
    // NOLINTNEXTLINE(cert-err33-c): nothing is left to report a failed flush to
    std::fflush(nullptr);
    std::_Exit(status);
}

// Unloads the library: its destructors and atexit handlers run.
void unload(driver_file::LoadedDriver& loaded) {
    end_on_crash_while_unloading();
    loaded.library.reset();
}

}  // namespace

int isolated_child(std::span<char* const> arguments, TaskRunner run_task) {
    end_on_crash();
    // The channel's handle, then the task.
    constexpr int usage_status = 120;
    if (arguments.empty()) {
        leave(usage_status);
    }
    const std::optional<ChildTask> task = decode_task(arguments.subspan(1));
    if (!task) {
        leave(usage_status);
    }
    ChannelWriter channel(static_cast<std::intptr_t>(std::strtoll(arguments[0], nullptr, 10)));

    channel.send(Loading{});
    driver_file::LoadedDriver loaded = driver_file::load_driver(task->driver);
    if (!loaded.library) {
        channel.send(NotLoaded{loaded.attempts});
        channel.send(Done{});
        return 0;
    }
    channel.send(Loaded{loaded.path, loaded.library->missing()});
    loaded.library->relay_through(announced(loaded.library->functions(), channel));

    run_task(*loaded.library, *task, channel);
    channel.send(Done{});
    if (call_in_progress()) {
        // Unloading the library, or any static destructor, could pull the
        // code or the data from under the thread still inside it.
        channel.send(Unloaded{});
        leave(0);
    }
    channel.send(Unloading{});
    unload(loaded);
    channel.send(Unloaded{});
    // What the driver left in the C library's buffers goes out now, while
    // the parent still reads.
    // NOLINTNEXTLINE(cert-err33-c): nothing is left to report a failed flush to
    std::fflush(nullptr);
    return 0;
}

}  // namespace vistrel::probe::sandbox

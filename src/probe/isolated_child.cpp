// SPDX-License-Identifier: MIT
#include "isolated_child.hpp"

#include <cstdio>
#include <cstdlib>

#include "announced_calls.hpp"
#include "camera_map.hpp"
#include "channel.hpp"
#include "contract_check.hpp"
#include "driver_loading.hpp"
#include "probe_report.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vistrel_probe {
namespace {

// Leaves at once, past every atexit handler and static destructor, which
// could run into a driver still at work on another thread; what the driver
// left in the C library's buffers goes out first, for the parent to report.
// A child whose command line is not its parent's also ends here.
[[noreturn]] void leave(int status) {
    // NOLINTNEXTLINE(cert-err33-c): nothing is left to report a failed flush to
    std::fflush(nullptr);
    _exit(status);
}

#if defined(_WIN32)
// A crash ends the child with the exception's code as its exit status, at
// once: no debugger, no dialog.
LONG WINAPI end_on_exception(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// While the library unloads: the loader runs its destructors under a
// handler of its own, which would hide their crashes, so a crash ends the
// child first.
LONG CALLBACK end_on_crash(EXCEPTION_POINTERS* exception) {
    switch (exception->ExceptionRecord->ExceptionCode) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_STACK_OVERFLOW:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_NONCONTINUABLE_EXCEPTION:
            return end_on_exception(exception);
        default:
            return EXCEPTION_CONTINUE_SEARCH;
    }
}
#endif

// Unloads the library: its destructors and atexit handlers run.
void unload(LoadedDriver& loaded) {
#if defined(_WIN32)
    AddVectoredExceptionHandler(1, end_on_crash);
#endif
    loaded.library.reset();
}

}  // namespace

int isolated_child(std::span<char* const> arguments) {
#if defined(_WIN32)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(end_on_exception);
#endif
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
    LoadedDriver loaded = load_driver(task->driver);
    if (!loaded.library) {
        channel.send(NotLoaded{loaded.attempts});
        channel.send(Done{});
        return 0;
    }
    channel.send(Loaded{loaded.path, loaded.library->missing()});
    loaded.library->relay_through(announced(loaded.library->functions(), channel));

    switch (task->kind) {
        case ChildTask::Kind::report:
            gather_report(*loaded.library, [&channel](const Message& fact) { channel.send(fact); });
            break;
        case ChildTask::Kind::clause:
            if (const std::optional<ClauseResult> clause =
                    check_clause(*loaded.library, task->argument, task->call_bound)) {
                channel.send(ClauseVerdict{clause->name, clause->statement, clause->passed, clause->detail,
                                           clause->failures, clause->skipped});
            }
            break;
        case ChildTask::Kind::camera_map:
            map_camera(*loaded.library, channel);
            break;
    }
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

}  // namespace vistrel_probe

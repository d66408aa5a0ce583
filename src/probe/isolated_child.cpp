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
#endif

}  // namespace

std::vector<std::string> child_arguments(std::string_view task, std::string_view task_argument,
                                         const std::optional<std::string>& driver) {
    std::vector<std::string> arguments = {std::string(task), std::string(task_argument)};
    if (driver) {
        arguments.insert(arguments.end(), {"path", *driver});
    } else {
        arguments.emplace_back("search");
    }
    return arguments;
}

int isolated_child(std::span<char* const> arguments) {
#if defined(_WIN32)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(end_on_exception);
#endif
    // The channel's handle, the task, its argument, and where the driver is.
    constexpr int usage_status = 120;
    if (arguments.size() < 4) {
        leave(usage_status);
    }
    ChannelWriter channel(static_cast<std::intptr_t>(std::strtoll(arguments[0], nullptr, 10)));
    const std::string_view task = arguments[1];
    const std::string task_argument = arguments[2];
    std::optional<std::string> given;
    if (std::string_view(arguments[3]) == "path" && arguments.size() > 4) {
        given = arguments[4];
    }

    channel.send(Tag::loading);
    LoadedDriver loaded = load_driver(given);
    if (!loaded.library) {
        std::vector<std::string> attempts;
        for (const Attempt& attempt : loaded.attempts) {
            attempts.insert(attempts.end(), {attempt.path, attempt.error});
        }
        channel.send(Tag::not_loaded, pack(attempts));
        channel.send(Tag::done);
        return 0;
    }
    std::vector<std::string> loaded_fields = {loaded.path};
    loaded_fields.insert(loaded_fields.end(), loaded.library->missing().begin(), loaded.library->missing().end());
    channel.send(Tag::loaded, pack(loaded_fields));
    loaded.library->relay_through(announced(loaded.library->functions(), channel));

    if (task == "report") {
        Report report;
        gather_report(*loaded.library, report,
                      [&channel](const Report& facts) { channel.send(Tag::report, pack(report_fields(facts))); });
    } else if (task == "clause") {
        if (const std::optional<ClauseResult> clause = check_clause(*loaded.library, task_argument)) {
            channel.send(Tag::clause,
                         pack({clause->name, clause->statement, clause->passed ? "1" : "0", clause->detail}));
        }
    } else if (task == "camera-map") {
        map_camera(*loaded.library, channel);
    }
    channel.send(Tag::done);
    if (call_in_progress()) {
        // Unloading the library, or any static destructor, could pull the
        // code or the data from under the thread still inside it.
        leave(0);
    }
    // What the driver left in the C library's buffers goes out now, while
    // the parent still reads.
    // NOLINTNEXTLINE(cert-err33-c): nothing is left to report a failed flush to
    std::fflush(nullptr);
    return 0;
}

}  // namespace vistrel_probe

// SPDX-License-Identifier: MIT
// The child's half on Windows: exception handlers that end the process.
#include <windows.h>

#include "sandbox/child_system.hpp"

namespace vistrel::probe::sandbox {
namespace {

// A crash ends the child with the exception's code as its exit status, at
// once: no debugger, no dialog.
LONG WINAPI end_on_exception(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// While the library unloads: the loader runs its destructors under a
// handler of its own, which would hide their crashes, so a crash ends the
// child first.
LONG CALLBACK end_on_unloading_crash(EXCEPTION_POINTERS* exception) {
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

}  // namespace

std::uint32_t this_process() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

void write_channel(std::intptr_t handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle came as a number on the command line
        if (WriteFile(reinterpret_cast<HANDLE>(handle), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                      nullptr) == 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void end_on_crash() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(end_on_exception);
}

void end_on_crash_while_unloading() { AddVectoredExceptionHandler(1, end_on_unloading_crash); }

}  // namespace vistrel::probe::sandbox

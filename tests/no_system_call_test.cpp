// SPDX-License-Identifier: MIT
// The blank driver's calls make no system call: a call that makes none cannot
// block, sleep, start a thread, touch a file or reach a device, whatever it
// is given. Each call runs in a child process under seccomp's strict mode,
// in which any system call but read, write, exit and sigreturn kills the
// process; its outputs and its context lie in pages with no access, so a
// touch of them kills it too (with SIGSEGV), and the child ends itself with
// exit. So nothing here is timed.
//
// Only the calls the contract lets allocate nothing are made: the C
// library's allocator may ask the system for memory, which a real driver's
// new_CamContext and delete_CamContext may need as well. A real driver makes
// system calls where the blank one does not, so this is the blank driver's
// own test, not a clause of the contract.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "call_rules.hpp"
#include "driver_under_test.hpp"
#include "guard_pages.hpp"
#include "guarded_calls.hpp"
#include "interface_table.hpp"

#if defined(__linux__)
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace vistrel::test {
namespace {

using vistrel::host::FunctionEntry;

// One call to make in a child: a function, and whether it is given a context.
struct ChildCall {
    const FunctionEntry* function;
    bool with_context;
};

void PrintTo(const ChildCall& call, std::ostream* out) {
    *out << call.function->name << (call.with_context ? " with a context" : "");
}

std::vector<ChildCall> calls_that_allocate_nothing() {
    std::vector<ChildCall> calls;
    for (const FunctionEntry& function : vistrel::host::interface_functions) {
        for (const bool with_context : {false, true}) {
            if (with_context && !function.takes_context) {
                continue;
            }
            vistrel::host::Call values = arbitrary_values(function);
            // Any context that is not null will do for the rules.
            CamContext record{};
            values.context = with_context ? &record : nullptr;
            if (vistrel::oracle::rules_for(function, values, vistrel::oracle::null_backend, false).allocation ==
                vistrel::oracle::Allocation::nothing) {
                calls.push_back({&function, with_context});
            }
        }
    }
    return calls;
}

std::string call_case_name(const ::testing::TestParamInfo<ChildCall>& info) {
    return std::string(info.param.function->name) + (info.param.with_context ? "_context" : "_null");
}

#if defined(__linux__)

// How the child ended, in words; "" when it exited with 0.
std::string how_it_ended(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status) == 0 ? "" : "it exited with " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        switch (WTERMSIG(status)) {
            case SIGKILL:
                return "it made a system call (seccomp killed it)";
            case SIGSEGV:
            case SIGBUS:
                return "it read or wrote memory its outputs or its context point at";
            default:
                return "it was killed by signal " + std::to_string(WTERMSIG(status));
        }
    }
    return "it ended with status " + std::to_string(status);
}

// Runs `call` in a child under seccomp's strict mode and tells how the child
// ended. The child only calls, then exits through the exit system call
// itself: the C library's _exit() is exit_group, which strict mode refuses.
template <typename Call>
std::string run_without_system_calls(Call call) {
    const pid_t child = fork();
    if (child < 0) {
        return "fork failed";
    }
    if (child == 0) {
        // A touch of the guard pages must end the child, not be handled.
        (void)std::signal(SIGSEGV, SIG_DFL);
        (void)std::signal(SIGBUS, SIG_DFL);
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) {
            syscall(SYS_exit, 3);
        }
        call();
        syscall(SYS_exit, 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return how_it_ended(status);
}

// Why this machine cannot run the calls so, or "" when it can: valgrind runs
// every instruction of the child itself, with system calls of its own, and
// an emulator may too.
std::string why_no_strict_mode() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment while the tests run
    if (const char* preload = std::getenv("LD_PRELOAD");
        preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos) {
        return "under valgrind, which makes system calls for the program it runs";
    }
    const std::string empty = run_without_system_calls([] {});
    return empty.empty() ? "" : "a child that does nothing under seccomp's strict mode does not survive here: " + empty;
}

#endif

using NoSystemCallTest = DriverTestWithParam<ChildCall>;

TEST_P(NoSystemCallTest, CallRunsUnderSeccompStrictMode) {
#if defined(__linux__)
    static const std::string unavailable = why_no_strict_mode();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    const FunctionEntry& function = *GetParam().function;
    // Mapped here, in the parent; the child inherits them with no access.
    const vistrel::contract::GuardPages outputs(256 * vistrel::host::max_outputs);
    const vistrel::contract::GuardPages context(sizeof(CamContext));
    ASSERT_NE(nullptr, outputs.data());
    ASSERT_NE(nullptr, context.data());
    vistrel::host::Call values = arbitrary_values(function);
    const std::span<std::byte> output_bytes(outputs.data(), outputs.size());
    for (std::size_t i = 0; i < function.output_count; ++i) {
        values.outputs.at(i) = output_bytes.subspan(256 * i).data();
    }
    if (GetParam().with_context) {
        values.context = static_cast<CamContext*>(static_cast<void*>(context.data()));
    }
    const vistrel::host::DriverFunctions& functions = driver();

    const std::string ended = run_without_system_calls([&] { (void)function.call(functions, values); });

    EXPECT_EQ("", ended) << function.name << (GetParam().with_context ? " with a context" : " with a null context");
#else
    GTEST_SKIP() << "seccomp's strict mode is Linux's; this platform has no way to run a call where any system "
                    "call ends it";
#endif
}

INSTANTIATE_TEST_SUITE_P(CallsThatAllocateNothing, NoSystemCallTest, ::testing::ValuesIn(calls_that_allocate_nothing()),
                         call_case_name);

}  // namespace
}  // namespace vistrel::test

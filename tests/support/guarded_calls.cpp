// SPDX-License-Identifier: MIT
#include "guarded_calls.hpp"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "vistrel.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace vistrel_test {
namespace {

// Where the context and each output lie in the pages of a call: apart, and
// aligned for any type.
constexpr std::size_t slot_size = 256;
static_assert(
    [] {
        for (const vistrel_host::FunctionEntry& function : vistrel_host::interface_functions) {
            for (const std::size_t size : function.output_sizes) {
                if (size > slot_size) {
                    return false;
                }
            }
        }
        return true;
    }(),
    "every output fits its slot");

}  // namespace

NoAccessPages::NoAccessPages(std::size_t bytes) : size_(bytes) {
#if defined(_WIN32)
    data_ = static_cast<std::byte*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
#else
    void* pages = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data_ = pages == MAP_FAILED ? nullptr : static_cast<std::byte*>(pages);
#endif
}

NoAccessPages::~NoAccessPages() {
    if (data_ == nullptr) {
        return;
    }
#if defined(_WIN32)
    VirtualFree(data_, 0, MEM_RELEASE);
#else
    munmap(data_, size_);
#endif
}

GuardedCall::GuardedCall(const vistrel_host::FunctionEntry& function, bool with_context)
    : pages(slot_size * (1 + vistrel_host::max_outputs)) {
    if (pages.data() == nullptr) {
        return;
    }
    if (function.takes_context && with_context) {
        call.context = static_cast<CamContext*>(static_cast<void*>(pages.data()));
    }
    for (std::size_t i = 0; i < function.output_count; ++i) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): a slot of the mapped pages
        call.outputs[i] = pages.data() + slot_size * (1 + i);
    }
    call.arguments.integers = {3, 100, 1};
    call.arguments.real = 30.0;
    if (function.timeout_argument >= 0) {
        call.arguments.integers[static_cast<std::size_t>(function.timeout_argument)] = VISTREL_WAIT_FOREVER;
    }
}

std::chrono::milliseconds blocking_bound() {
    static const std::chrono::milliseconds bound = [] {
        long scale = 1;
        // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment while the tests run
        if (const char* setting = std::getenv("VISTREL_TEST_TIME_SCALE"); setting != nullptr) {
            scale = std::max(1L, std::strtol(setting, nullptr, 10));
        }
        return std::chrono::milliseconds(250 * scale);
    }();
    return bound;
}

bool returns_without_blocking(std::function<void()> call) {
    std::packaged_task<void()> task(std::move(call));
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(blocking_bound()) != std::future_status::ready) {
        worker.detach();
        return false;
    }
    worker.join();
    return true;
}

}  // namespace vistrel_test

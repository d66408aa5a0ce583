// SPDX-License-Identifier: MIT
// Calls of the interface's functions, made from the host-side table, in which
// every pointer the driver is given points at memory it may not touch, and
// which must return within a bound.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>

#include "interface_table.hpp"

namespace vistrel_host {
// Cases parametrised by a table entry print as its name.
inline void PrintTo(const FunctionEntry* entry, std::ostream* out) { *out << entry->name; }
}  // namespace vistrel_host

namespace vistrel_test {

// Pages mapped with no access rights: any read or write of them faults, so
// a driver that touches what it must leave alone crashes the case.
class NoAccessPages {
  public:
    explicit NoAccessPages(std::size_t bytes);
    ~NoAccessPages();
    NoAccessPages(const NoAccessPages&) = delete;
    NoAccessPages& operator=(const NoAccessPages&) = delete;
    NoAccessPages(NoAccessPages&&) = delete;
    NoAccessPages& operator=(NoAccessPages&&) = delete;

    // The first byte, or null when the pages could not be mapped.
    [[nodiscard]] std::byte* data() const { return data_; }

  private:
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

// A call of `function` in which the context (when it takes one and
// `with_context` holds) and every output point into no-access pages, and a
// waiting function is given VISTREL_WAIT_FOREVER. The other arguments are
// arbitrary: the cases are about what a call must not do, whatever it is
// given.
struct GuardedCall {
    GuardedCall(const vistrel_host::FunctionEntry& function, bool with_context);

    NoAccessPages pages;
    vistrel_host::Call call;
};

// How long a call may take before it counts as blocked: far longer than any
// call that returns at once takes, far shorter than a wait. The environment
// variable VISTREL_TEST_TIME_SCALE multiplies it for slow runners (an
// emulator, valgrind).
std::chrono::milliseconds blocking_bound();

// Makes `call` on a thread of its own and tells whether it returned within
// blocking_bound(). A call that does not return is left running, so it must
// own what it works on.
bool returns_without_blocking(std::function<void()> call);

}  // namespace vistrel_test

// SPDX-License-Identifier: MIT
// The one way the contract calls a driver: on a worker thread, waited for at
// most call_bound, with every output (and, when asked, the context) in guard
// pages the driver must not touch, and the error state read right after the
// call on the same thread. The probe's clauses and the blank driver's tests
// call through it alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "bounded_worker.hpp"
#include "interface_table.hpp"
#include "vistrel_host.hpp"

namespace vistrel::contract {

// How long any one call of a driver may take: far longer than a call that
// returns at once takes on any runner, emulators included, and the longest a
// host waits on a call that must not block.
inline constexpr std::chrono::milliseconds call_bound{2000};

struct CallOptions {
    bool clear_first = true;       // vistrel_clear_error() before the call
    bool guarded_context = false;  // the context is a record in guard pages, for the functions that take one
};

// What one call did, as the host saw it.
struct CallSeen {
    bool made = false;      // false: an earlier call had not returned, so this one was not made
    bool returned = false;  // it returned within the bound
    vistrel::host::Result result;
    std::int32_t code = 0;               // vistrel_have_error() after the call
    const char* text_pointer = nullptr;  // vistrel_get_error_string() after the call
    std::string text;                    // the message up to its NUL
    bool terminated = false;             // the NUL came within VISTREL_ERROR_TEXT_SIZE bytes
    bool read_outputs = false;           // it read or wrote memory its outputs point at
    bool wrote_outputs = false;
    bool touched_context = false;  // it read or wrote the guarded context
    // What had taken the place of the guards' fault handler after the call
    // (guard_pages.hpp), or null.
    const char* replaced_handler = nullptr;
    bool guards_opened = false;  // other code than the probe's gave its guard pages rights
};

class GuardedCaller {
  public:
    explicit GuardedCaller(const vistrel::host::DriverFunctions& driver, std::chrono::milliseconds bound = call_bound);

    // Calls `function` (or, when null, only reads the error state) with the
    // values of `call`; its outputs and context are replaced as above. A call
    // that overruns the bound loses the worker: no later call is made.
    CallSeen call(const vistrel::host::FunctionEntry* function, const vistrel::host::Call& call,
                  CallOptions options = {});

    // Whether a call overran the bound (a thread is still inside the driver).
    [[nodiscard]] bool lost() const { return worker_.lost(); }
    [[nodiscard]] std::chrono::milliseconds bound() const { return worker_.bound(); }

  private:
    vistrel::host::DriverFunctions driver_;
    vistrel::contract::BoundedWorker worker_;
};

}  // namespace vistrel::contract

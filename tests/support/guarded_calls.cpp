// SPDX-License-Identifier: MIT
#include "guarded_calls.hpp"

#include <gtest/gtest.h>

#include "vistrel.h"

namespace vistrel::test {

// Picks argument values for a driver function and makes the guarded call with given values,
// reporting each forbidden effect as its own test failure. The two are independent: guarded_call()
// takes any values, not just those from arbitrary_values().
vistrel::host::Call arbitrary_values(const vistrel::host::FunctionEntry& function) {
    vistrel::host::Call call;
    call.arguments.integers = {3, 100, 1};
    call.arguments.real = 30.0;
    if (function.timeout_argument >= 0) {
        // A negative index means no timeout; an index of 1 turns {3, 100, 1} into {3,
        // VISTREL_WAIT_FOREVER, 1}.
        call.arguments.integers.at(static_cast<std::size_t>(function.timeout_argument)) = VISTREL_WAIT_FOREVER;
    }
    return call;
}

vistrel::contract::CallSeen guarded_call(const vistrel::host::DriverFunctions& driver,
                                         const vistrel::host::FunctionEntry& function, bool with_context,
                                         const vistrel::host::Call& values) {
    vistrel::contract::GuardedCaller caller(driver);
    vistrel::contract::CallSeen seen = caller.call(&function, values, {.guarded_context = with_context});
    // EXPECT rather than ASSERT, so the remaining checks still run and `seen` is returned to the
    // caller.
    EXPECT_TRUE(seen.returned) << function.name << " did not return within " << caller.bound().count() << " ms";
    EXPECT_FALSE(seen.read_outputs) << function.name << (seen.wrote_outputs ? " wrote" : " read")
                                    << " memory its outputs point at";
    EXPECT_FALSE(seen.touched_context) << function.name << " read or wrote the context it was given";
    EXPECT_FALSE(seen.guards_opened) << function.name << " opened the pages that guard its outputs";
    // The streamed text is evaluated only on failure, when the pointer is known not to be null.
    EXPECT_EQ(nullptr, seen.replaced_handler) << function.name << ": " << seen.replaced_handler;
    return seen;
}

}  // namespace vistrel::test

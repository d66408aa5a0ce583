// SPDX-License-Identifier: MIT
#include "guarded_calls.hpp"

#include <gtest/gtest.h>

#include "vistrel.h"

namespace vistrel_test {

// Supplies call values and makes guarded calls, turning whatever a call did wrong into test
// failures. The values come from the function's table entry, and a case may pass them on unchanged
// or alter them first.
vistrel_host::Call arbitrary_values(const vistrel_host::FunctionEntry& function) {
    vistrel_host::Call call;
    call.arguments.integers = {3, 100, 1};
    call.arguments.real = 30.0;
    // A negative index means the function takes no timeout. Otherwise it picks the integer to
    // replace: index 1 turns {3, 100, 1} into {3, VISTREL_WAIT_FOREVER, 1}.
    if (function.timeout_argument >= 0) {
        call.arguments.integers.at(static_cast<std::size_t>(function.timeout_argument)) = VISTREL_WAIT_FOREVER;
    }
    return call;
}

vistrel_contract::CallSeen guarded_call(const vistrel_host::DriverFunctions& driver,
                                        const vistrel_host::FunctionEntry& function, bool with_context,
                                        const vistrel_host::Call& values) {
    vistrel_contract::GuardedCaller caller(driver);
    vistrel_contract::CallSeen seen = caller.call(&function, values, {.guarded_context = with_context});
    // These are EXPECT checks, which do not stop the case, so one call can report several failures
    // and its record is still returned.
    EXPECT_TRUE(seen.returned) << function.name << " did not return within " << caller.bound().count() << " ms";
    // The check rests on read_outputs; wrote_outputs only chooses the word in the message.
    EXPECT_FALSE(seen.read_outputs) << function.name << (seen.wrote_outputs ? " wrote" : " read")
                                    << " memory its outputs point at";
    EXPECT_FALSE(seen.touched_context) << function.name << " read or wrote the context it was given";
    EXPECT_FALSE(seen.guards_opened) << function.name << " opened the pages that guard its outputs";
    // Null when no handler was replaced; otherwise the text is printed as the reason.
    EXPECT_EQ(nullptr, seen.replaced_handler) << function.name << ": " << seen.replaced_handler;
    return seen;
}

}  // namespace vistrel_test

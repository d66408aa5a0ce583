// SPDX-License-Identifier: MIT
// Calls of the interface's functions for the blank driver's tests, made from
// the host-side table through the contract's one guarded call
// (guarded_call.hpp): every output, and the context when one is given,
// points into guard pages the driver must not touch, and the call must
// return within the contract's bound.
#pragma once

#include <ostream>

#include "guarded_call.hpp"
#include "interface_table.hpp"

namespace vistrel::host {
// Cases parametrised by a table entry print as its name.
inline void PrintTo(const FunctionEntry* entry, std::ostream* out) { *out << entry->name; }
}  // namespace vistrel::host

namespace vistrel::test {

// Values for a call of `function` that are arbitrary but for a waiting
// function's timeout, VISTREL_WAIT_FOREVER: the cases are about what a call
// must not do, whatever it is given.
vistrel::host::Call arbitrary_values(const vistrel::host::FunctionEntry& function);

// Makes the guarded call of `function` with `values`, its context (when it
// takes one and `with_context` holds) a record in guard pages, and fails the
// case when the call does not return within the bound or touches its outputs
// or its context. Returns what the call did.
vistrel::contract::CallSeen guarded_call(const vistrel::host::DriverFunctions& driver,
                                         const vistrel::host::FunctionEntry& function, bool with_context,
                                         const vistrel::host::Call& values);

}  // namespace vistrel::test

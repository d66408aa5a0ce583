// SPDX-License-Identifier: MIT
// What one call of the blank driver may raise, allocate and write, by the
// family's contract and the driver's own choices, worked out from the function's entry in the interface table and the
// call's values, not listed per function:
//   - a function that takes a context refuses a null one with no_context;
//   - a function that takes a camera number (its first integer, when it
//     takes no context) refuses the numbers camera_numbers.hpp names;
//   - a function that returns a context allocates at most one record for it,
//     and frees it before it returns when it returns none; on an exhausted
//     heap it raises malloc_failed, whatever the number, since the record is
//     allocated before the number is checked;
//   - the other function of a context releases it: one free, nothing else;
//   - no other function allocates or frees, and a call that raises writes
//     nothing through its outputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "allocations.hpp"
#include "family_texts.hpp"
#include "interface_table.hpp"

namespace vistrel::oracle {

using vistrel::contract::DriverText;

// A driver as the rules see it: the cameras it offers, and whether it
// implements the camera operations.
struct DriverModel {
    std::int32_t camera_count = 0;
    bool implements_operations = false;
};

// A driver with nothing behind it: no camera, every operation "Function not
// implemented.". The blank driver is one.
inline constexpr DriverModel null_backend{};

enum class Allocation {
    nothing,       // allocates and frees nothing
    record,        // at most one calloc of a CamContext, freed unless returned
    frees_context  // frees the context it is given, once, and allocates nothing
};

struct CallRules {
    // The text the call raises. For the null backend, none means that it
    // raises nothing; for a driver with cameras or operations, that the
    // contract does not fix what it does.
    std::optional<DriverText> raises;
    Allocation allocation = Allocation::nothing;
    bool may_write_outputs = false;  // never when it raises
};

// The rules of a call of `function` with `call`, on `model`, with every
// allocation failing when `allocations_fail`.
CallRules rules_for(const vistrel::host::FunctionEntry& function, const vistrel::host::Call& call,
                    const DriverModel& model, bool allocations_fail);

// Why `seen`, what a call allocated and freed, breaks `allocation`, or ""
// when it keeps it. `context` is the context the call was given, `returned`
// the one it returned.
std::string allocation_fault(Allocation allocation, const Allocations& seen, const void* context, const void* returned);

}  // namespace vistrel::oracle

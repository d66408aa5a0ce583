// SPDX-License-Identifier: MIT
#include "call_rules.hpp"

#include "camera_numbers.hpp"
#include "refusals.hpp"
#include "vistrel.h"

namespace vistrel::oracle {

using vistrel::contract::is_refused;
using vistrel::contract::malloc_failed;
using vistrel::contract::no_context;
using vistrel::contract::not_implemented;
using vistrel::host::Returns;

// Works out what one call may do from the function's table entry, its arguments and the driver
// model, without calling the driver. At most one text is set in raises, because the branches
// exclude each other. A function that takes neither a context nor an integer keeps the defaults of
// CallRules.
CallRules rules_for(const vistrel::host::FunctionEntry& function, const vistrel::host::Call& call,
                    const DriverModel& model, bool allocations_fail) {
    CallRules rules;
    if (function.takes_context) {
        // The null test comes first; a camera operation is then the camera's,
        // the other function of a context releases it.
        if (call.context == nullptr) {
            rules.raises = no_context;
        } else if (!function.camera_operation) {
            rules.allocation = Allocation::frees_context;
        } else if (!model.implements_operations) {
            rules.raises = not_implemented;
        } else {
            rules.may_write_outputs = true;
        }
    } else if (function.integer_count > 0) {
        // The first integer is taken as the camera number; integer_count > 0 guarantees that the
        // call has one.
        const std::int32_t number = call.arguments.integers[0];
        if (function.returns == Returns::context) {
            rules.allocation = Allocation::record;
        }
        // Tested before the number, so an exhausted heap hides a refusal: new_CamContext(-1, 0, 0)
        // must then raise malloc_failed, not the negative-number text. A function that returns no
        // context skips this branch and is judged by its number alone.
        if (rules.allocation == Allocation::record && allocations_fail) {
            rules.raises = malloc_failed;
        } else if (is_refused(number, model.camera_count)) {
            rules.raises = refusal_text(number);
        } else {
            rules.may_write_outputs = true;
        }
    }
    return rules;
}

namespace {

std::string counts_of(const Allocations& seen) {
    return std::to_string(seen.mallocs) + " malloc, " + std::to_string(seen.callocs) + " calloc, " +
           std::to_string(seen.reallocs) + " realloc and " + std::to_string(seen.frees) + " free calls";
}

// At most one calloc of a record, freed before the call returns unless it is
// the context returned.
std::string record_fault(const Allocations& seen, const void* returned) {
    // No calloc at all passes here, so a driver may refuse a number before it allocates.
    if (seen.mallocs != 0 || seen.reallocs != 0 || seen.callocs > 1) {
        return "it made " + counts_of(seen) + "; it may allocate one record, with calloc";
    }
    // Only a lower bound: a driver may ask for a record larger than CamContext. The overflow flag
    // is tested as well because a product that did not fit a size_t leaves no usable byte count.
    if (seen.callocs == 1 && (seen.calloc_overflowed || seen.calloc_bytes < sizeof(CamContext))) {
        return "it asked calloc for " + std::to_string(seen.calloc_bytes) + " bytes, less than a CamContext (" +
               std::to_string(sizeof(CamContext)) + ")";
    }
    if (returned != nullptr) {
        // A returned record must still be live, so even one free is a fault here.
        if (seen.callocs != 1 || seen.calloc_result != returned || seen.frees != 0) {
            return "it made " + counts_of(seen) + " and returned a context that is not the record it allocated";
        }
    } else if (seen.callocs == 1 && seen.calloc_result != nullptr) {
        // A calloc that returned null skips this branch, since it left no record to free, and the
        // next one then demands zero frees.
        if (seen.frees != 1 || seen.freed != seen.calloc_result) {
            return "it made " + counts_of(seen) + "; the record it allocated and did not return must be freed once";
        }
    } else if (seen.frees != 0) {
        return "it made " + counts_of(seen) + "; it allocated no record to free";
    }
    return {};
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the context given, then the one returned, as the call has them
std::string allocation_fault(Allocation allocation, const Allocations& seen, const void* context,
                             const void* returned) {
    switch (allocation) {
        case Allocation::nothing:
            if (seen.allocating_calls() != 0 || seen.frees != 0) {
                return "it made " + counts_of(seen) + "; it must allocate and free nothing";
            }
            break;
        case Allocation::frees_context:
            // Allocations keeps only the last pointer freed, so the count of exactly one is what
            // makes comparing it with context conclusive.
            if (seen.allocating_calls() != 0 || seen.frees != 1 || seen.freed != context) {
                return "it made " + counts_of(seen) + "; it must free the context it was given, once, and nothing else";
            }
            break;
        case Allocation::record:
            return record_fault(seen, returned);
    }
    return {};
}

}  // namespace vistrel::oracle

// SPDX-License-Identifier: MIT
// What a call allocated and freed on the C heap, as a host that watches the
// driver's allocator counts it; call_rules.hpp judges it.
#pragma once

#include <cstddef>

namespace vistrel::oracle {

struct Allocations {
    long mallocs = 0;
    long callocs = 0;
    long reallocs = 0;
    long frees = 0;
    long refused = 0;                // allocating calls that were made to fail
    std::size_t calloc_bytes = 0;    // count * size of the last calloc
    bool calloc_overflowed = false;  // that product did not fit a size_t
    void* calloc_result = nullptr;   // of the last calloc
    void* freed = nullptr;           // by the last free

    [[nodiscard]] long allocating_calls() const { return mallocs + callocs + reallocs; }
};

}  // namespace vistrel::oracle

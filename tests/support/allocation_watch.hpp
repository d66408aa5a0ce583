// SPDX-License-Identifier: MIT
// Watching what a driver allocates: the tests, the fuzzer and the benchmark
// count the C heap calls a driver call makes, and make them fail on demand.
//
// A program links the target vistrel_allocation_watch, whose source is
// compiled into the program itself (so it sees the program's sanitizer
// flags). On Linux that source defines malloc, calloc, realloc and free for
// the whole process, the driver loaded later included, and forwards them to
// the allocator underneath: glibc's, or AddressSanitizer's when the program
// is built with it. On Windows nothing is replaced: each DLL binds to the C
// runtime's allocator through its import table, and watch_library() points a
// loaded DLL's entries at the watched_... functions below instead.
#pragma once

#include <cstddef>
#include <string>

#include "allocations.hpp"

namespace vistrel::test {

// What the watching thread allocated and freed, as the oracle records it
// (allocations.hpp) and judges it (call_rules.hpp).
using Allocations = vistrel::oracle::Allocations;

// Why this program does not see the allocations of the libraries it loads,
// or null when it does (on Windows, of each library watch_library() was
// given).
const char* why_allocations_unwatched();

// Makes the watch see the allocations of the loaded library `file_name`
// (such as "vistrel_blank.dll"), for the rest of the process. On Windows it
// points the library's imports of malloc, calloc, realloc and free from the
// C runtime at the watched entry points; where the watch replaces the
// allocator for the whole process it sees the library already, and this does
// nothing. Returns why it could not, or "" when it sees them.
std::string watch_library(const char* file_name);

// While it exists, counts the allocations of the thread that made it (other
// threads are neither counted nor failed), and refuses each one (null, errno
// ENOMEM) when `fail`. One at a time per thread.
class AllocationWatch {
  public:
    explicit AllocationWatch(bool fail = false);
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;
    AllocationWatch(AllocationWatch&&) = delete;
    AllocationWatch& operator=(AllocationWatch&&) = delete;

    // What the thread that made the watch did, whichever thread asks.
    [[nodiscard]] const Allocations& seen() const { return *seen_; }

  private:
    const Allocations* seen_;
};

// The watched entry points: they count (and fail) for an AllocationWatch,
// and otherwise forward to the allocator underneath.
void* watched_malloc(std::size_t size);
void* watched_calloc(std::size_t count, std::size_t size);
void* watched_realloc(void* pointer, std::size_t size);
void watched_free(void* pointer);

}  // namespace vistrel::test

// SPDX-License-Identifier: MIT
// Watching what a driver allocates: the tests, the fuzzer and the benchmark
// count the C heap calls a driver call makes, and make them fail on demand.
//
// A program links the target vistrel_allocation_watch, whose source is
// compiled into the program itself (so it sees the program's sanitizer
// flags). On Linux that source defines malloc, calloc, realloc and free for
// the whole process, the driver loaded later included, and forwards them to
// the allocator underneath: glibc's, or AddressSanitizer's when the program
// is built with it. Elsewhere nothing is replaced: a platform whose libraries
// bind to the allocator by import can point a library's imports at the
// watched_... functions below instead.
#pragma once

#include <cstddef>

namespace vistrel_host {

// What the watching thread allocated and freed.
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

// Why this program does not see the allocations of the libraries it loads,
// or null when it does.
const char* why_allocations_unwatched();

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

}  // namespace vistrel_host

// SPDX-License-Identifier: MIT
// The blocks a driver's calls leave allocated. Where the probe interposes the
// allocator (src/probe/sandbox/allocator_interposer.cpp, on ELF targets: the
// driver's malloc and free then bind to the probe's, which forward to the C
// library's), each block allocated on a thread while it counts is noted, and
// noted freed when any thread frees it: the blocks still noted are those the
// counted calls left alive.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vistrel::contract {

// Why live blocks cannot be counted in this process, or nothing when they
// can: the interposer is linked in, and the allocator that the driver's
// calls bind to is it.
std::optional<std::string> why_blocks_are_not_counted();

// While one lives, the blocks this thread allocates are noted.
class CountingBlocks {
  public:
    CountingBlocks();
    ~CountingBlocks();
    CountingBlocks(const CountingBlocks&) = delete;
    CountingBlocks& operator=(const CountingBlocks&) = delete;
    CountingBlocks(CountingBlocks&&) = delete;
    CountingBlocks& operator=(CountingBlocks&&) = delete;
};

// Forgets every block noted so far.
void forget_blocks();
// The blocks noted and not freed since; nothing when more were allocated
// than the count holds at once.
std::optional<std::size_t> live_blocks();

// The interposer's part: what its allocator tells.
void note_allocation(void* block);
void note_release(void* block);
void register_interposed_allocator(void* malloc_address);

}  // namespace vistrel::contract

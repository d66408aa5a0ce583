// SPDX-License-Identifier: MIT
// The allocator of the probe's processes, on ELF targets with the GNU C
// library: malloc, calloc, realloc and free of the program come before the C
// library's in the order the loader binds symbols in, so a driver's calls of
// them reach these, which forward to the C library's own entries and tell
// the contract's count of live blocks (leak_count.hpp) what they did. The
// build leaves this file out where a sanitizer owns the allocator.
#include <cstddef>

#include "leak_count.hpp"

extern "C" {
// The C library's own allocator, under the names it exports for this.
void* __libc_malloc(std::size_t size);                     // NOLINT(bugprone-reserved-identifier)
void* __libc_calloc(std::size_t count, std::size_t size);  // NOLINT(bugprone-reserved-identifier)
void* __libc_realloc(void* block, std::size_t size);       // NOLINT(bugprone-reserved-identifier)
void __libc_free(void* block);                             // NOLINT(bugprone-reserved-identifier)

// NOLINTBEGIN(cert-dcl58-cpp,misc-definitions-in-headers,cppcoreguidelines-no-malloc): the interposed entries
void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    vistrel_contract::note_allocation(block);
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    vistrel_contract::note_allocation(block);
    return block;
}

void* realloc(void* block, std::size_t size) {
    void* moved = __libc_realloc(block, size);
    if (moved != nullptr || size == 0) {
        vistrel_contract::note_release(block);
        vistrel_contract::note_allocation(moved);
    }
    return moved;
}

void free(void* block) {
    vistrel_contract::note_release(block);
    __libc_free(block);
}
// NOLINTEND(cert-dcl58-cpp,misc-definitions-in-headers,cppcoreguidelines-no-malloc)
}

namespace {

// Tells the count that the allocator is this one, before main().
[[gnu::constructor]] void register_allocator() {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the function's address, as dlsym gives it
    vistrel_contract::register_interposed_allocator(reinterpret_cast<void*>(&malloc));
}

}  // namespace

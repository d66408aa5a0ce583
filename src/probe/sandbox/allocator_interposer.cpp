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

// The interposed entries, their parameters named as the C library's header
// names them.
// NOLINTBEGIN(cert-dcl58-cpp,cppcoreguidelines-no-malloc,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
void* malloc(std::size_t __size) {
    void* block = __libc_malloc(__size);
    vistrel::contract::note_allocation(block);
    return block;
}

void* calloc(std::size_t __nmemb, std::size_t __size) {
    void* block = __libc_calloc(__nmemb, __size);
    vistrel::contract::note_allocation(block);
    return block;
}

void* realloc(void* __ptr, std::size_t __size) {
    void* moved = __libc_realloc(__ptr, __size);
    if (moved != nullptr || __size == 0) {
        vistrel::contract::note_release(__ptr);
        vistrel::contract::note_allocation(moved);
    }
    return moved;
}

void free(void* __ptr) {
    vistrel::contract::note_release(__ptr);
    __libc_free(__ptr);
}
// NOLINTEND(cert-dcl58-cpp,cppcoreguidelines-no-malloc,bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
}

namespace {

// Tells the count that the allocator is this one, before main().
// cppcheck-suppress unusedFunction ; the loader runs it
[[gnu::constructor]] void register_allocator() {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the function's address, as dlsym gives it
    vistrel::contract::register_interposed_allocator(reinterpret_cast<void*>(&malloc));
}

}  // namespace

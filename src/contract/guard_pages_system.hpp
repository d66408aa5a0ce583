// SPDX-License-Identifier: MIT
// What the guard pages (guard_pages.hpp) ask of the system, one file each:
// guard_pages_posix.cpp (mmap, SIGSEGV and SIGBUS) and
// guard_pages_windows.cpp (VirtualAlloc, a vectored exception handler).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vistrel::contract {

// The rights a process has on guarded pages.
enum class Access : int { none, read, write };

std::size_t page_size();

// `bytes` bytes (whole pages) of no access, or null.
std::byte* map_pages(std::size_t bytes);
void unmap_pages(std::byte* pages, std::size_t bytes);

// Gives the pages from `begin` on for `size` bytes the rights of `access`.
bool set_access(std::uintptr_t begin, std::size_t size, Access access);

// Whether every page from `begin` on for `size` bytes has the rights of
// `access`, as the system tells them; true when it does not tell.
bool has_access(std::uintptr_t begin, std::size_t size, Access access);

// Installs the fault handler, which gives each fault to open_guard() and
// every other one to what was there before.
bool install_handler();

// What took the handler's place, or null while it is in place.
const char* handler_replaced();

// Opens the guarded pages that hold `address` one step further, when they
// are in use; true when the faulting instruction may run again
// (guard_pages.cpp).
bool open_guard(std::uintptr_t address);

}  // namespace vistrel::contract

// SPDX-License-Identifier: MIT
// The guard pages on Windows: VirtualAlloc and VirtualProtect, and a
// vectored exception handler that sees every access violation first.
#include <windows.h>

#include "guard_pages_system.hpp"

namespace vistrel::contract {
namespace {

// A page of no access, which no code but this file's knows, and the mark
// the handler tells the exception raised on it on purpose by.
void* sentinel = nullptr;
constexpr ULONG_PTR sentinel_mark = 0x76697374;
// The sentinel's exception reached the handler (each thread raises its own).
thread_local bool sentinel_reached = false;

LONG CALLBACK on_fault(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    if (record->NumberParameters == 3 && record->ExceptionInformation[2] == sentinel_mark &&
        // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)
        reinterpret_cast<void*>(record->ExceptionInformation[1]) == sentinel) {
        sentinel_reached = true;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (open_guard(static_cast<std::uintptr_t>(record->ExceptionInformation[1]))) {
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

bool set_access(std::uintptr_t begin, std::size_t size, Access access) {
    // The address the slot keeps, back to the pages' pointer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)
    void* pages = reinterpret_cast<void*>(begin);
    const DWORD rights = access == Access::write  ? PAGE_READWRITE
                         : access == Access::read ? PAGE_READONLY
                                                  : PAGE_NOACCESS;
    DWORD previous = 0;
    return VirtualProtect(pages, size, rights, &previous) != 0;
}

bool install_handler() {
    sentinel = VirtualAlloc(nullptr, 1, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    return sentinel != nullptr && AddVectoredExceptionHandler(1, on_fault) != nullptr;
}

// A handler put before this one sees every fault first, and one that opens
// the faulting page hides the touches of the guards. An access violation on
// the sentinel, raised on purpose, must reach this handler, and the sentinel
// still be without access after it.
const char* handler_replaced() {
    sentinel_reached = false;
    const ULONG_PTR arguments[3] = {1, reinterpret_cast<ULONG_PTR>(sentinel), sentinel_mark};
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 3, arguments);
    MEMORY_BASIC_INFORMATION region = {};
    if (!sentinel_reached || VirtualQuery(sentinel, &region, sizeof region) == 0 || region.Protect != PAGE_NOACCESS) {
        return "an exception handler comes before the probe's";
    }
    return nullptr;
}

std::size_t page_size() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

std::byte* map_pages(std::size_t bytes) {
    return static_cast<std::byte*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
}

void unmap_pages(std::byte* pages, std::size_t /*bytes*/) { VirtualFree(pages, 0, MEM_RELEASE); }

// Whether every page from `begin` on for `size` bytes has the rights of
// `access`, as the system tells them.
bool has_access(std::uintptr_t begin, std::size_t size, Access access) {
    const DWORD rights = access == Access::write  ? PAGE_READWRITE
                         : access == Access::read ? PAGE_READONLY
                                                  : PAGE_NOACCESS;
    for (std::uintptr_t at = begin; at < begin + size;) {
        MEMORY_BASIC_INFORMATION region = {};
        // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)
        if (VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == 0) {
            return true;  // the system does not tell: nothing to find fault with
        }
        if (region.Protect != rights) {
            return false;
        }
        at = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    return true;
}

}  // namespace vistrel::contract

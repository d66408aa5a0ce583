// SPDX-License-Identifier: MIT
#include <windows.h>
// windows.h first: the snapshot's header needs its types.
#include <tlhelp32.h>

#include "process_threads.hpp"

namespace vistrel::contract {
namespace {

// NtQueryInformationThread, found at run time as ntdll.dll exports it, and
// its class for the address a thread started at.
using QueryThread = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
constexpr int thread_start_address = 9;

// Whether the thread `id` started in ntdll.dll: one of the loader's workers
// or of the thread pool's (process_threads.hpp).
bool system_thread(DWORD id, QueryThread query, HMODULE ntdll) {
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (thread == nullptr) {
        return false;
    }
    PVOID start = nullptr;
    const LONG status = query(thread, thread_start_address, &start, sizeof start, nullptr);
    CloseHandle(thread);
    HMODULE module = nullptr;
    return status == 0 && start != nullptr &&
           GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(start), &module) != FALSE &&
           module == ntdll;
}

}  // namespace

std::optional<std::size_t> thread_count() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the system's way to a function found by name
    const auto query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void*>(ntdll == nullptr ? nullptr : GetProcAddress(ntdll, "NtQueryInformationThread")));
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const DWORD self = GetCurrentProcessId();
    std::size_t count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more != FALSE; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self &&
            (query == nullptr || !system_thread(entry.th32ThreadID, query, ntdll))) {
            ++count;
        }
        entry.dwSize = sizeof entry;
    }
    CloseHandle(snapshot);
    return count;
}

bool descriptor_left() { return true; }

}  // namespace vistrel::contract

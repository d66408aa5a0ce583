// SPDX-License-Identifier: MIT
#include "guard_pages.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <string>
#include <string_view>
#endif

namespace vistrel_contract {
namespace {

// The pages in use, which the fault handler reads: it may run on any
// thread, at any time, so every field is a lock-free atomic and a slot is
// filled before its pages are handed out and emptied before they go.
enum class Access : int { none, read, write };

struct Slot {
    std::atomic<std::uintptr_t> begin{0};  // 0: free
    std::atomic<std::size_t> size{0};
    std::atomic<Access> access{Access::none};
};

constexpr std::size_t slot_count = 64;
std::array<Slot, slot_count> slots;
std::mutex slots_mutex;  // among the makers; the handler takes no lock

static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<Access>::is_always_lock_free,
              "the fault handler reads the slots without a lock");

bool set_access(std::uintptr_t begin, std::size_t size, Access access) {
    // The address the slot keeps, back to the pages' pointer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)
    void* pages = reinterpret_cast<void*>(begin);
#if defined(_WIN32)
    const DWORD rights = access == Access::write  ? PAGE_READWRITE
                         : access == Access::read ? PAGE_READONLY
                                                  : PAGE_NOACCESS;
    DWORD previous = 0;
    return VirtualProtect(pages, size, rights, &previous) != 0;
#else
    const int rights = access == Access::write  ? PROT_READ | PROT_WRITE
                       : access == Access::read ? PROT_READ
                                                : PROT_NONE;
    return mprotect(pages, size, rights) == 0;
#endif
}

// Opens the pages that hold `address` one step further, when they are ours;
// true when the faulting instruction may run again.
bool open_guard(std::uintptr_t address) {
    for (Slot& slot : slots) {
        const std::uintptr_t begin = slot.begin.load();
        if (begin == 0 || address < begin || address - begin >= slot.size.load()) {
            continue;
        }
        const Access now = slot.access.load();
        if (now == Access::write) {
            return false;  // open for both already: not a fault of ours
        }
        const Access next = now == Access::none ? Access::read : Access::write;
        if (!set_access(begin, slot.size.load(), next)) {
            return false;
        }
        slot.access.store(next);
        return true;
    }
    return false;
}

// Whether the fault handler is in place (it is installed once, for good).
std::atomic<bool> installed{false};

#if defined(_WIN32)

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

#else

// The handlers that were there before, for every fault that is not ours.
struct sigaction previous_segv = {};
struct sigaction previous_bus = {};

void on_fault(int signal, siginfo_t* info, void* context) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the faulting address, compared as a number
    if (open_guard(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
        return;
    }
    const struct sigaction& previous = signal == SIGBUS ? previous_bus : previous_segv;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    } else {
        // The system's own action: the faulting instruction runs again, and
        // faults into it.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigaction(signal, &fallback, nullptr);
    }
}

bool install_handler() {
    struct sigaction action = {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGSEGV, &action, &previous_segv) == 0 && sigaction(SIGBUS, &action, &previous_bus) == 0;
}

bool handles(int signal) {
    struct sigaction now = {};
    return sigaction(signal, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == on_fault;
}

const char* handler_replaced() {
    if (!handles(SIGSEGV)) {
        return "the SIGSEGV handler is no longer the probe's";
    }
    if (!handles(SIGBUS)) {
        return "the SIGBUS handler is no longer the probe's";
    }
    return nullptr;
}

std::size_t page_size() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

std::byte* map_pages(std::size_t bytes) {
    void* pages = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : static_cast<std::byte*>(pages);
}

void unmap_pages(std::byte* pages, std::size_t bytes) { munmap(pages, bytes); }

// Whether every page from `begin` on for `size` bytes has the rights of
// `access`, as /proc/self/maps tells them: a line a mapping, "<start>-<end>
// <rights> ...", the addresses in hexadecimal, the rights "rwxp" with "-"
// for each one missing.
bool has_access(std::uintptr_t begin, std::size_t size, Access access) {
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) {
        return true;  // the system does not tell: nothing to find fault with
    }
    std::string text;
    std::array<char, 4096> chunk{};
    for (ssize_t got = 0; (got = read(maps, chunk.data(), chunk.size())) > 0;) {
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    close(maps);
    const std::string_view expected = access == Access::write ? "rw" : access == Access::read ? "r-" : "--";
    const std::uintptr_t end = begin + size;
    std::uintptr_t covered = begin;  // the pages before it were found with the rights expected
    std::size_t line = 0;
    while (line < text.size() && covered < end) {
        const std::size_t next = std::min(text.find('\n', line), text.size());
        const std::string_view entry = std::string_view(text).substr(line, next - line);
        line = next + 1;
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        const std::size_t dash = entry.find('-');
        const std::size_t space = entry.find(' ');
        if (dash == std::string_view::npos || space == std::string_view::npos || space < dash ||
            std::from_chars(entry.data(), entry.data() + dash, from, 16).ec != std::errc{} ||
            std::from_chars(entry.data() + dash + 1, entry.data() + space, to, 16).ec != std::errc{} ||
            entry.size() < space + 3) {
            continue;
        }
        if (to <= covered || from > covered) {
            continue;
        }
        if (entry.substr(space + 1, 2) != expected) {
            return false;
        }
        covered = to;
    }
    return true;
}

#endif

bool handler_installed() {
    static const bool done = [] {
        const bool in_place = install_handler();
        installed.store(in_place);
        return in_place;
    }();
    return done;
}

}  // namespace

const char* replaced_fault_handler() { return installed.load() ? handler_replaced() : nullptr; }

GuardPages::GuardPages(std::size_t bytes) : GuardPages(bytes, OpenBefore{}) {}

GuardPages::GuardPages(std::size_t bytes, OpenBefore open) {
    const std::size_t open_bytes = open.bytes;
    const std::size_t page = page_size();
    const std::size_t whole_pages = (bytes + page - 1) / page * page;
    const std::size_t open_pages = (open_bytes + page - 1) / page * page;
    if (!handler_installed() || whole_pages == 0) {
        return;
    }
    const std::lock_guard lock(slots_mutex);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots.at(i).begin.load() != 0) {
            continue;
        }
        std::byte* mapped = map_pages(open_pages + whole_pages);
        if (mapped == nullptr) {
            return;
        }
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the pages' address, as a number
        if (open_pages > 0 && !set_access(reinterpret_cast<std::uintptr_t>(mapped), open_pages, Access::write)) {
            unmap_pages(mapped, open_pages + whole_pages);
            return;
        }
        const std::span<std::byte> mapping(mapped, open_pages + whole_pages);
        std::byte* pages = mapping.subspan(open_pages).data();
        Slot& slot = slots.at(i);
        slot.size.store(whole_pages);
        slot.access.store(Access::none);
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): kept as a number, for the handler
        slot.begin.store(reinterpret_cast<std::uintptr_t>(pages));
        data_ = pages;
        size_ = whole_pages;
        open_ = open_bytes > 0 ? mapping.subspan(open_pages - open_bytes, open_bytes).data() : nullptr;
        mapping_ = mapped;
        mapping_size_ = mapping.size();
        slot_ = static_cast<int>(i);
        return;
    }
}

GuardPages::~GuardPages() {
    if (data_ == nullptr) {
        return;
    }
    {
        const std::lock_guard lock(slots_mutex);
        slots.at(static_cast<std::size_t>(slot_)).begin.store(0);
    }
    unmap_pages(mapping_, mapping_size_);
}

bool GuardPages::touched() const {
    return data_ != nullptr && slots.at(static_cast<std::size_t>(slot_)).access.load() != Access::none;
}

bool GuardPages::written() const {
    return data_ != nullptr && slots.at(static_cast<std::size_t>(slot_)).access.load() == Access::write;
}

bool GuardPages::sealed() const {
    if (data_ == nullptr) {
        return true;
    }
    const Slot& slot = slots.at(static_cast<std::size_t>(slot_));
    return has_access(slot.begin.load(), size_, slot.access.load());
}

void GuardPages::close() {
    if (data_ == nullptr) {
        return;
    }
    Slot& slot = slots.at(static_cast<std::size_t>(slot_));
    if (slot.access.load() != Access::none) {
        set_access(slot.begin.load(), size_, Access::none);
        slot.access.store(Access::none);
    }
}

}  // namespace vistrel_contract

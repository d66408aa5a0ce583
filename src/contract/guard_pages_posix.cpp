// SPDX-License-Identifier: MIT
// The guard pages on POSIX systems: mmap and mprotect, and a SIGSEGV and
// SIGBUS handler.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <csignal>
#include <string>
#include <string_view>

#include "guard_pages_system.hpp"

namespace vistrel::contract {
namespace {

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

bool handles(int signal) {
    struct sigaction now = {};
    return sigaction(signal, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == on_fault;
}

}  // namespace

bool set_access(std::uintptr_t begin, std::size_t size, Access access) {
    // The address the slot keeps, back to the pages' pointer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)
    void* pages = reinterpret_cast<void*>(begin);
    const int rights = access == Access::write  ? PROT_READ | PROT_WRITE
                       : access == Access::read ? PROT_READ
                                                : PROT_NONE;
    return mprotect(pages, size, rights) == 0;
}

bool install_handler() {
    struct sigaction action = {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGSEGV, &action, &previous_segv) == 0 && sigaction(SIGBUS, &action, &previous_bus) == 0;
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

}  // namespace vistrel::contract

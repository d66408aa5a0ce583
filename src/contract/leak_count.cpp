// SPDX-License-Identifier: MIT
#include "leak_count.hpp"

#include <array>
#include <atomic>
#include <cstdint>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace vistrel::contract {
namespace {

// The blocks noted, by address, in a table of open addressing that the
// allocator reads and writes without a lock and without allocating: 0 is a
// free entry, `gone` one whose block was freed (never filled again until
// the table is forgotten).
constexpr std::size_t entry_count = std::size_t{1} << 14U;
constexpr std::uintptr_t gone = 1;
std::array<std::atomic<std::uintptr_t>, entry_count> entries;
std::atomic<std::size_t> used{0};        // entries filled since the last forget_blocks()
std::atomic<std::size_t> alive{0};       // of them, blocks not freed
std::atomic<bool> overflowed{false};     // a block found no free entry
std::atomic<void*> interposed{nullptr};  // the interposer's malloc, once it is linked in

thread_local bool counting = false;

std::size_t first_entry(std::uintptr_t address) {
    // Blocks are aligned: the low bits say nothing.
    return static_cast<std::size_t>((address >> 4U) * 0x9E3779B97F4A7C15ULL) & (entry_count - 1);
}

}  // namespace

std::optional<std::string> why_blocks_are_not_counted() {
#if defined(_WIN32)
    return std::string(
        "on Windows a driver calls the allocator of its own C runtime, which the probe cannot interpose");
#else
    void* const ours = interposed.load();
    if (ours == nullptr) {
        return std::string(
            "this program's allocator is not the probe's, which counts blocks (a sanitizer's build "
            "keeps the sanitizer's)");
    }
    if (dlsym(RTLD_DEFAULT, "malloc") != ours) {
        return std::string("the driver's malloc does not bind to the allocator the probe interposes");
    }
    return std::nullopt;
#endif
}

CountingBlocks::CountingBlocks() { counting = true; }
CountingBlocks::~CountingBlocks() { counting = false; }

void forget_blocks() {
    for (std::atomic<std::uintptr_t>& entry : entries) {
        entry.store(0);
    }
    used.store(0);
    alive.store(0);
    overflowed.store(false);
}

std::optional<std::size_t> live_blocks() {
    if (overflowed.load()) {
        return std::nullopt;
    }
    return alive.load();
}

void note_allocation(void* block) {
    if (!counting || block == nullptr) {
        return;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the block's address, as a number
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    for (std::size_t i = 0, at = first_entry(address); i < entry_count; ++i, at = (at + 1) & (entry_count - 1)) {
        std::uintptr_t expected = 0;
        if (entries.at(at).compare_exchange_strong(expected, address)) {
            used.fetch_add(1);
            alive.fetch_add(1);
            return;
        }
    }
    overflowed.store(true);
}

void note_release(void* block) {
    if (block == nullptr || used.load() == 0) {
        return;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the block's address, as a number
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    for (std::size_t i = 0, at = first_entry(address); i < entry_count; ++i, at = (at + 1) & (entry_count - 1)) {
        std::uintptr_t found = entries.at(at).load();
        if (found == 0) {
            return;  // never noted
        }
        if (found == address && entries.at(at).compare_exchange_strong(found, gone)) {
            alive.fetch_sub(1);
            return;
        }
    }
}

void register_interposed_allocator(void* malloc_address) { interposed.store(malloc_address); }

}  // namespace vistrel::contract

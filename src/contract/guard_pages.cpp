// SPDX-License-Identifier: MIT
#include "guard_pages.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "guard_pages_system.hpp"

namespace vistrel::contract {
namespace {

// The pages in use, which the fault handler reads: it may run on any
// thread, at any time, so every field is a lock-free atomic and a slot is
// filled before its pages are handed out and emptied before they go.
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

// Whether the fault handler is in place (it is installed once, for good).
std::atomic<bool> installed{false};

bool handler_installed() {
    static const bool done = [] {
        const bool in_place = install_handler();
        installed.store(in_place);
        return in_place;
    }();
    return done;
}

}  // namespace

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

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a size and a byte, each named where it is given
FencedOutput::FencedOutput(std::size_t size, unsigned char with) : fill_(with) {
    const std::size_t page = page_size();
    const std::size_t usable = (size + page - 1) / page * page;
    std::byte* pages = map_pages(usable + page);
    if (pages == nullptr) {
        return;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the pages' address, as set_access takes it
    if (!set_access(reinterpret_cast<std::uintptr_t>(pages), usable, Access::write)) {
        unmap_pages(pages, usable + page);
        return;
    }
    pages_ = pages;
    mapped_ = usable + page;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the driver's bytes, at the end of the usable pages
    bytes_ = std::span<unsigned char>(reinterpret_cast<unsigned char*>(pages), usable).subspan(usable - size);
    std::fill(bytes_.begin(), bytes_.end(), fill_);
}

FencedOutput::~FencedOutput() {
    if (pages_ != nullptr) {
        unmap_pages(pages_, mapped_);
    }
}

bool FencedOutput::untouched() const {
    return std::all_of(bytes_.begin(), bytes_.end(), [this](unsigned char byte) { return byte == fill_; });
}

}  // namespace vistrel::contract

// SPDX-License-Identifier: MIT
// Pages a driver must not touch, for the outputs (and the context) of a
// call. They are mapped with no access, so any read or write of them faults.
// A fault handler of this library, installed when the first pages are made,
// tells a touch of them from any other fault: it opens the pages for reading
// at the first fault and for writing at a second one, and lets the driver's
// instruction run again. The call goes on, and the host learns afterwards
// whether it read or wrote them. Any other fault goes to the handler that was
// there before (a sanitizer's, the fuzzer's, or the system's).
//
// Beside them, fenced outputs: bytes the driver may write, which end where
// such a page starts, one the handler never opens, so that a write past
// them faults as any stray write does.
#pragma once

#include <cstddef>
#include <span>

namespace vistrel::contract {

// What took the fault handler's place, once it is installed: another
// SIGSEGV or SIGBUS handler, or on Windows an exception handler that sees
// faults before it. Null while it is in place, or not installed yet.
const char* replaced_fault_handler();

class GuardPages {
  public:
    // At least `bytes` bytes, in whole pages; data() is null when they could
    // not be mapped, or when too many are in use at once.
    explicit GuardPages(std::size_t bytes);
    // Bytes the code may read and write right before the guard pages.
    struct OpenBefore {
        std::size_t bytes = 0;
    };
    // The same, right behind `open` bytes the code may read and write
    // (open(), which ends where the guard pages start): a buffer whose
    // overrun the guard pages catch.
    GuardPages(std::size_t bytes, OpenBefore open);
    ~GuardPages();
    GuardPages(const GuardPages&) = delete;
    GuardPages& operator=(const GuardPages&) = delete;
    GuardPages(GuardPages&&) = delete;
    GuardPages& operator=(GuardPages&&) = delete;

    // The first byte, aligned for any type, or null.
    [[nodiscard]] std::byte* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }
    // The open bytes before the guard pages, or null when there are none.
    [[nodiscard]] std::byte* open() const { return open_; }

    // Whether anything read or wrote the pages since they were made or last
    // closed (a write counts as both).
    [[nodiscard]] bool touched() const;
    [[nodiscard]] bool written() const;

    // Whether the pages have, as the system tells, the rights the fault
    // handler gave them: none until they were touched. Other code that
    // opened them (a fault handler of the driver's, say) hides its touches.
    [[nodiscard]] bool sealed() const;

    // Takes every access right away again and forgets the touches.
    void close();

  private:
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    std::byte* open_ = nullptr;     // the open bytes, the last before data_
    std::byte* mapping_ = nullptr;  // the whole mapping: the open bytes' pages, then the guard pages
    std::size_t mapping_size_ = 0;
    int slot_ = -1;  // in the fault handler's table
};

// `size` bytes that end where a page the process may not touch starts: a
// write past them faults, and the bytes start filled with `with` (the
// pattern, unless another byte is asked for). Unlike the guard pages, the
// output itself is the driver's to write: for a host that needs what a call
// writes there (the probe's camera map).
class FencedOutput {
  public:
    static constexpr unsigned char pattern = 0xA5;

    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a size and a byte, each named where it is given
    explicit FencedOutput(std::size_t size, unsigned char with = pattern);
    ~FencedOutput();
    FencedOutput(const FencedOutput&) = delete;
    FencedOutput& operator=(const FencedOutput&) = delete;
    FencedOutput(FencedOutput&&) = delete;
    FencedOutput& operator=(FencedOutput&&) = delete;

    // Null when the pages could not be mapped.
    [[nodiscard]] unsigned char* data() const { return bytes_.data(); }
    // Whether every byte still holds what it was filled with.
    [[nodiscard]] bool untouched() const;

  private:
    unsigned char fill_;
    std::byte* pages_ = nullptr;
    std::size_t mapped_ = 0;  // the whole pages the output lies in, at their end, and the fence page
    std::span<unsigned char> bytes_;
};

}  // namespace vistrel::contract

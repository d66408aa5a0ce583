// SPDX-License-Identifier: MIT
// What the probe keeps of each stream of an isolated process as it reads it
// (isolated_process_posix.cpp, isolated_process_windows.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "sandbox/isolated_process.hpp"

namespace vistrel::probe::sandbox {

// The most each read of a child's stream takes: a pipe's whole buffer, so
// that a child writing fast (a driver flooding its output) is read in few
// calls.
inline constexpr std::size_t read_size = 65536;

// Keeps the first `cap` bytes of a stream and counts them all.
inline void keep(std::string& kept, std::size_t& total, const char* data, std::size_t size,
                 std::size_t cap = output_kept) {
    total += size;
    if (kept.size() < cap) {
        kept.append(data, std::min(size, cap - kept.size()));
    }
}

}  // namespace vistrel::probe::sandbox

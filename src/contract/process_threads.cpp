// SPDX-License-Identifier: MIT
#include "process_threads.hpp"

namespace vistrel::contract {
namespace {

// Noted once, before the library loads, and read after.
std::optional<std::size_t> before_loading;

}  // namespace

void note_threads_before_loading() { before_loading = thread_count(); }

std::optional<std::size_t> threads_before_loading() { return before_loading; }

}  // namespace vistrel::contract

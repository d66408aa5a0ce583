// SPDX-License-Identifier: MIT
// How many threads this process has now, as the system lists them: the
// check compares the count after vistrel_shutdown with the count before the
// driver's first call, so that a thread the driver leaves running is found
// whatever it is doing at that moment.
#pragma once

#include <cstddef>
#include <optional>

namespace vistrel::contract {

// Nothing when the system would not tell.
std::optional<std::size_t> thread_count();

// Whether this process may open one more descriptor: false once it holds as
// many as its limit lets it (EMFILE), when listing its threads, which takes
// one on POSIX, cannot be done. Always true on Windows.
bool descriptor_left();

}  // namespace vistrel::contract

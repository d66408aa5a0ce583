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

}  // namespace vistrel::contract

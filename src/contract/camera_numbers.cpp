// SPDX-License-Identifier: MIT
#include "camera_numbers.hpp"

#include <limits>

namespace vistrel::contract {

// Collects the values at the edges of the valid range without repeats: a count of 2 gives -1, the
// least, 2 and the greatest.
std::vector<std::int32_t> refused_camera_numbers(std::optional<std::int32_t> count) {
    std::vector<std::int32_t> numbers = {-1, std::numeric_limits<std::int32_t>::min()};
    if (count && *count >= 0) {
        numbers.push_back(*count);
    }
    if (!count || *count != std::numeric_limits<std::int32_t>::max()) {
        numbers.push_back(std::numeric_limits<std::int32_t>::max());
    }
    return numbers;
}

}  // namespace vistrel::contract

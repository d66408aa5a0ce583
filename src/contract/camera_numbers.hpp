// SPDX-License-Identifier: MIT
// The camera numbers a driver of the family must refuse: every negative one,
// and every one from the count of cameras it reports on.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vistrel::contract {

// Whether a driver that reports `count` cameras must refuse camera `number`.
constexpr bool is_refused(std::int32_t number, std::int32_t count) { return number < 0 || number >= count; }

// The numbers a check tries: -1, the least, the count itself (when it is
// known and not negative) and the greatest, each once.
std::vector<std::int32_t> refused_camera_numbers(std::optional<std::int32_t> count);

}  // namespace vistrel::contract

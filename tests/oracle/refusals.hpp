// SPDX-License-Identifier: MIT
// The refusals the blank driver gives a camera number.
#pragma once

#include <cstdint>

#include "family_texts.hpp"

namespace vistrel::oracle {

// The text the blank driver refuses `number` with; the family's drivers share
// the too-high one.
constexpr vistrel::contract::DriverText refusal_text(std::int32_t number) {
    return number < 0 ? vistrel::contract::negative_camera_number : vistrel::contract::too_high_camera_number;
}

}  // namespace vistrel::oracle

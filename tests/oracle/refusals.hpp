// SPDX-License-Identifier: MIT
// The refusals the blank driver gives a camera number.
#pragma once

#include <cstdint>

#include "family_texts.hpp"

namespace vistrel::oracle {

// The text the blank driver refuses `number` with: the family's.
constexpr vistrel::contract::DriverText refusal_text(std::int32_t number) {
    return vistrel::contract::refused_number_text(number);
}

}  // namespace vistrel::oracle

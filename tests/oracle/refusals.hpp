// SPDX-License-Identifier: MIT
// The refusals the blank driver gives a camera number.
#pragma once

#include <cstdint>

#include "family_texts.hpp"

namespace vistrel_oracle {

// The text the blank driver refuses `number` with: the family's.
constexpr vistrel_contract::DriverText refusal_text(std::int32_t number) {
    return vistrel_contract::refused_number_text(number);
}

}  // namespace vistrel_oracle

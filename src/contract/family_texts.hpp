// SPDX-License-Identifier: MIT
// The texts of the family's messages (vistrel.h's VISTREL_TEXT_...), each
// with the short name the blank driver's source gives it in
// VISTREL_RAISE(state, vistrel::driver::<name>).
#pragma once

#include <string_view>

#include "vistrel.h"

namespace vistrel::contract {

struct DriverText {
    std::string_view name;
    std::string_view text;
};

inline constexpr DriverText no_context{"no_context", VISTREL_TEXT_NO_CONTEXT};
inline constexpr DriverText not_implemented{"not_implemented", VISTREL_TEXT_NOT_IMPLEMENTED};
inline constexpr DriverText malloc_failed{"malloc_failed", VISTREL_TEXT_MALLOC_FAILED};
inline constexpr DriverText too_high_camera_number{"too_high_camera_number", VISTREL_TEXT_TOO_HIGH_CAMERA_NUMBER};
inline constexpr DriverText negative_camera_number{"negative_camera_number", VISTREL_TEXT_NEGATIVE_CAMERA_NUMBER};

}  // namespace vistrel::contract

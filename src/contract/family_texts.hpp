// SPDX-License-Identifier: MIT
// The texts of the family's messages (vistrel.h's VISTREL_TEXT_...), each
// with the short name the blank driver's source gives it in
// VISTREL_RAISE(state, vistrel::driver::<name>).
#pragma once

#include <cstdint>
#include <optional>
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

inline constexpr DriverText family_texts[] = {no_context, not_implemented, malloc_failed, too_high_camera_number,
                                              negative_camera_number};

// The text a driver refuses the camera number `number` with, when it must
// refuse it (camera_numbers.hpp): negative, or from the count on.
constexpr DriverText refused_number_text(std::int32_t number) {
    return number < 0 ? negative_camera_number : too_high_camera_number;
}

// The family's text that `text` nearly is without being it: equal to it once
// both are folded (ASCII case, every run of white space as one space, none
// at either end, no final full stop); nothing when it is none's, or one of
// them exactly. A host tells the family's refusals by their exact text, so a
// near one is a refusal it cannot tell.
std::optional<DriverText> nearly_family_text(std::string_view text);

}  // namespace vistrel::contract

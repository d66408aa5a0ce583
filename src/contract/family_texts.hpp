// SPDX-License-Identifier: MIT
// The texts of the family's messages, each with a short name. The family's
// drivers raise the first four; "requested negative camera number" is the
// blank driver's own refusal of a negative camera number (another driver may
// word it otherwise). The names are those the blank driver's source gives
// them in RAISE_ERROR(<name>).
#pragma once

#include <string_view>

namespace vistrel_contract {

struct DriverText {
    std::string_view name;
    std::string_view text;
};

inline constexpr DriverText no_context{"no_context", "no CamContext specified (NULL argument)"};
inline constexpr DriverText not_implemented{"not_implemented", "Function not implemented."};
inline constexpr DriverText malloc_failed{"malloc_failed", "malloc failed"};
inline constexpr DriverText too_high_camera_number{"too_high_camera_number", "requested too high camera number"};
inline constexpr DriverText negative_camera_number{"negative_camera_number", "requested negative camera number"};

}  // namespace vistrel_contract

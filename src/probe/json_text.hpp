// SPDX-License-Identifier: MIT
// The pieces of JSON the probe writes besides strings (text_escaping.hpp):
// the header members that every JSON object it prints starts with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistrel_probe {

// The layout of the probe's JSON objects; raised when a member changes
// meaning or goes away, not when one is added.
inline constexpr int json_format_version = 4;

// A JSON string, or null when there is no text.
std::string json_string_or_null(const std::optional<std::string>& text);

// `"format_version":…,"probe_version":"…","mode":"<mode>"`, the members every
// object of the probe starts with; the mode is null for a command line that
// was not understood.
std::string json_header(const std::optional<std::string_view>& mode);

}  // namespace vistrel_probe

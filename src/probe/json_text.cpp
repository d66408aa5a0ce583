// SPDX-License-Identifier: MIT
#include "json_text.hpp"

#include "text_escaping.hpp"

namespace vistrel_probe {

// Builds two JSON fragments, a value that is a string or null and the members that open an object;
// the caller writes the braces and the comma after the header.
std::string json_string_or_null(const std::optional<std::string>& text) {
    return text ? json_string(*text) : std::string("null");
}

std::string json_header(const std::optional<std::string_view>& mode) {
    return "\"format_version\":" + std::to_string(json_format_version) +
           ",\"probe_version\":" + json_string(VISTREL_VERSION) +
           ",\"mode\":" + (mode ? json_string(*mode) : std::string("null"));
}

}  // namespace vistrel_probe

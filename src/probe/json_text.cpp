// SPDX-License-Identifier: MIT
#include "json_text.hpp"

#include <cstdint>
#include <cstdio>

#include "utf8_text.hpp"

namespace vistrel_probe {

std::string json_string(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        std::uint32_t code_point = 0;
        const std::size_t length = utf8_sequence(text, code_point);
        if (length == 0) {
            // A byte that is not part of well-formed UTF-8: U+FFFD, the
            // replacement character, in its place.
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        if (length > 1) {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        const char c = text.front();
        text.remove_prefix(1);
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    // Always six characters and the NUL: nothing to check.
                    // NOLINTNEXTLINE(cert-err33-c)
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string json_string_or_null(const std::optional<std::string>& text) {
    return text ? json_string(*text) : std::string("null");
}

std::string json_header(const std::optional<std::string_view>& mode) {
    return "\"format_version\":" + std::to_string(json_format_version) +
           ",\"probe_version\":" + json_string(VISTREL_VERSION) +
           ",\"mode\":" + (mode ? json_string(*mode) : std::string("null"));
}

}  // namespace vistrel_probe

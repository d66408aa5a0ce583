// SPDX-License-Identifier: MIT
#include "driver_text.hpp"

#include <array>
#include <cstdint>

#include "utf8_text.hpp"

namespace vistrel_probe {

std::string printable(std::string_view text) {
    static constexpr std::array<char, 16> digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                    '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    const auto escaped = [](unsigned char byte) {
        return std::string{'\\', 'x', digits.at(byte >> 4U), digits.at(byte & 0x0FU)};
    };
    std::string out;
    while (!text.empty()) {
        std::uint32_t code_point = 0;
        const std::size_t length = utf8_sequence(text, code_point);
        const bool control = code_point < 0x20U || code_point == 0x7FU || (code_point >= 0x80U && code_point < 0xA0U);
        if (length == 0 || control) {
            // Each byte of a C1 control's sequence, or the one stray byte.
            for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i) {
                out += escaped(static_cast<unsigned char>(text[i]));
            }
            text.remove_prefix(length == 0 ? 1 : length);
        } else if (text.starts_with("\\x")) {
            // So that "\x" in the text itself is not read as an escape.
            out += escaped('\\');
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

}  // namespace vistrel_probe

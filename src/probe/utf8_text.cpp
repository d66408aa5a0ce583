// SPDX-License-Identifier: MIT
#include "utf8_text.hpp"

namespace vistrel_probe {

// Decodes one character in a single pass: the lead byte fixes the length, the first payload bits
// and the least value allowed, and each continuation byte adds six bits, so C3 A9 gives 0xE9.
// code_point is written only on success.
std::size_t utf8_sequence(std::string_view text, std::uint32_t& code_point) {
    if (text.empty()) {
        return 0;
    }
    const auto first = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t least = 0;  // the smallest value of a sequence this long
    if (first < 0x80U) {
        code_point = first;
        return 1;
    }
    if ((first & 0xE0U) == 0xC0U) {
        length = 2;
        value = first & 0x1FU;
        least = 0x80;
    } else if ((first & 0xF0U) == 0xE0U) {
        length = 3;
        value = first & 0x0FU;
        least = 0x800;
    } else if ((first & 0xF8U) == 0xF0U) {
        length = 4;
        value = first & 0x07U;
        least = 0x10000;
    } else {
        return 0;
    }
    // The loop below reads up to text[length - 1], so a text shorter than its lead byte asks for
    // must leave here.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0U) != 0x80U) {
            return 0;
        }
        value = (value << 6U) | (byte & 0x3FU);
    }
    if (value < least || value > 0x10FFFFU || (value >= 0xD800U && value <= 0xDFFFU)) {
        return 0;
    }
    code_point = value;
    return length;
}

}  // namespace vistrel_probe

// SPDX-License-Identifier: MIT
#include "bounded_text.hpp"

#include <algorithm>

namespace vistrel::contract {

std::string_view bounded_text(const char* text, std::size_t bound, bool& cut) {
    cut = false;
    if (text == nullptr) {
        return {};
    }
    for (std::size_t i = 0; i < bound; ++i) {
        // One byte at a time: the bytes past the NUL may not be readable.
        if (text[i] == '\0') {  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
            return {text, i};
        }
    }
    cut = true;
    return {text, bound};
}

std::string read_bounded(const char* text, std::size_t bound, bool& cut) {
    return std::string(bounded_text(text, bound, cut));
}

std::optional<unsigned char> control_byte(const std::string& name) {
    const auto found = std::find_if(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20U || byte == 0x7FU;
    });
    return found == name.end() ? std::nullopt : std::optional<unsigned char>(static_cast<unsigned char>(*found));
}

}  // namespace vistrel::contract

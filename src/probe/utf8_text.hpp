// SPDX-License-Identifier: MIT
// Reading UTF-8 one character at a time, for the probe's text and JSON
// output, which show bytes that are not well-formed UTF-8 each their own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vistrel_probe {

// The length of the well-formed UTF-8 sequence at the start of `text` (1 to
// 4), with its code point in `code_point`; 0 when the first byte starts none
// (a stray continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF or a sequence cut short).
std::size_t utf8_sequence(std::string_view text, std::uint32_t& code_point);

}  // namespace vistrel_probe

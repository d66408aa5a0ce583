// SPDX-License-Identifier: MIT
#include "reports/text_escaping.hpp"

#include <array>
#include <cstdint>

namespace vistrel::probe::reports {
namespace {

// Stands in for input that the JSON and XML forms cannot carry. The three escapers share one loop:
// utf8_sequence measures the character at the front, the loop emits it, an escape or this
// replacement, then drops what it consumed. A length of 0 means the first byte starts no valid
// character, and the loops then advance by one byte, so they always move forward and end. They
// differ in what they escape and in how they show malformed bytes.
constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of `text` (1 to
// 4), with its code point in `code_point`; 0 when the first byte starts none
// (a stray continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF or a sequence cut short).
std::size_t utf8_sequence(std::string_view text, std::uint32_t& code_point) {
    if (text.empty()) {
        return 0;
    }
    const auto first = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t least = 0;  // the smallest value of a sequence this long
    // ASCII stands for itself, a NUL included, which gives length 1 and code point 0.
    if (first < 0x80U) {
        code_point = first;
        return 1;
    }
    // The high bits of the first byte give the length, and the bits left over begin the value.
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
    // Checked before the loop reads further bytes, so a sequence cut off by the end of the text is
    // not read past its end.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0U) != 0x80U) {
            return 0;
        }
        // Each continuation byte adds six bits. For C3 A9 the value starts at 3 and becomes 3 * 64
        // + 0x29 = 0xE9.
        value = (value << 6U) | (byte & 0x3FU);
    }
    // Catches what the bit patterns let through: C0 80 decodes to 0, below the least of 0x80, and
    // F4 90 80 80 decodes to 0x110000, above the limit.
    if (value < least || value > 0x10FFFFU || (value >= 0xD800U && value <= 0xDFFFU)) {
        return 0;
    }
    code_point = value;
    return length;
}

constexpr std::array<char, 16> hex_digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

}  // namespace

std::string printable(std::string_view text) {
    const auto escaped = [](unsigned char byte) {
        return std::string{'\\', 'x', hex_digits.at(byte >> 4U), hex_digits.at(byte & 0x0FU)};
    };
    std::string out;
    while (!text.empty()) {
        std::uint32_t code_point = 0;
        const std::size_t length = utf8_sequence(text, code_point);
        // On a length of 0 code_point is still 0, so the length must be tested as well to know how
        // many bytes to consume.
        const bool control = code_point < 0x20U || code_point == 0x7FU || (code_point >= 0x80U && code_point < 0xA0U);
        if (length == 0 || control) {
            // Each byte of a C1 control's sequence, or the one stray byte.
            for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i) {
                // U+0085 is stored as C2 85 and comes out as "\xc2\x85", both bytes escaped
                // together.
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

std::string json_string(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        std::uint32_t code_point = 0;
        const std::size_t length = utf8_sequence(text, code_point);
        if (length == 0) {
            // One replacement per byte: the cut sequence E2 82 gives two, because 82 is then
            // examined alone and starts nothing.
            out += replacement;
            text.remove_prefix(1);
            continue;
        }
        // A multi-byte character needs no JSON escape and is copied whole, so the switch below
        // sees ASCII only.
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
                    out += "\\u00";
                    out += hex_digits.at(byte >> 4U);
                    out += hex_digits.at(byte & 0x0FU);
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string xml_text(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        std::uint32_t code_point = 0;
        const std::size_t length = utf8_sequence(text, code_point);
        // The length is tested first, as code_point says nothing about a malformed byte. A
        // carriage return is well-formed but not in this list, so it is replaced.
        const bool allowed = length > 0 && (code_point >= 0x20U || code_point == '\t' || code_point == '\n') &&
                             code_point != 0xFFFEU && code_point != 0xFFFFU;
        if (!allowed) {
            out += replacement;
            // A forbidden but well-formed character is dropped as a unit, so the three bytes of
            // U+FFFE give one replacement, not three.
            text.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        switch (code_point) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace vistrel::probe::reports

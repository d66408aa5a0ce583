// SPDX-License-Identifier: MIT
#include "message_form.hpp"

#include <cstdio>
#include <vector>

namespace vistrel::contract {
namespace {

// The most digits of a line number: every 9-digit number fits an int.
constexpr std::size_t most_line_digits = 9;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<MessageParts> parse_message(std::string_view message) {
    if (message.empty() || message.back() != '\n') {
        return std::nullopt;
    }
    // Dropping the final newline first means any newline still found lies inside the message,
    // which rejects it.
    message.remove_suffix(1);
    if (message.find('\n') != std::string_view::npos) {
        return std::nullopt;
    }
    for (std::size_t at = message.find(" ("); at != std::string_view::npos; at = message.find(" (", at + 1)) {
        const std::size_t first = at + 2;
        std::size_t end = first;
        while (end < message.size() && is_digit(message[end])) {
            ++end;
        }
        const std::size_t digits = end - first;
        // The zero-digit test must precede message[first], which would read past the end when " ("
        // closes the message.
        if (at == 0 || digits == 0 || digits > most_line_digits || message[first] == '0' ||
            !message.substr(end).starts_with("): ") || message.size() == end + 3) {
            continue;
        }
        MessageParts parts;
        parts.file = message.substr(0, at);
        for (std::size_t i = first; i < end; ++i) {
            parts.line = parts.line * 10 + (message[i] - '0');
        }
        parts.text = message.substr(end + 3);
        return parts;
    }
    return std::nullopt;
}

}  // namespace vistrel::contract

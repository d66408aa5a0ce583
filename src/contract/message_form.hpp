// SPDX-License-Identifier: MIT
// The form of every message a driver of the family raises:
// "<source file> (<line>): <text>\n", as printf writes message_format with
// the file, the line and the text. One parser reads it, for the contract's
// clauses and for the tests and the fuzzer of the blank driver, which compose
// the messages they expect with the same format (tests/oracle).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vistrel::contract {

inline constexpr char message_format[] = "%s (%d): %s\n";

// A message split at the places its form fixes.
struct MessageParts {
    std::string_view file;  // not empty
    int line = 0;           // decimal, no leading zero
    std::string_view text;  // not empty, no newline
};

// The parts of `message` (its bytes up to the NUL), or nothing when it has
// another form. The file ends at the first " (" that a line number and "): "
// follow, so a text may hold parentheses of its own.
std::optional<MessageParts> parse_message(std::string_view message);

}  // namespace vistrel::contract

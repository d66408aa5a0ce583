// SPDX-License-Identifier: MIT
// Texts that come from a driver, or from a path, which the probe reads and
// prints: read with a bound, since a driver may give a text with no NUL, and
// shown in text mode with every byte that could move the cursor, forge a
// line or reach the terminal as a command escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "driver_name.hpp"
#include "vistrel.h"

namespace vistrel_probe {

// The bytes of a driver's name the probe reads, its NUL included.
using vistrel_contract::name_bound;

// A text from a driver, read with a bound (driver_name.hpp).
using vistrel_contract::read_bounded;

// The driver's error message (vistrel_get_error_string()), read as the
// header bounds it: within VISTREL_ERROR_TEXT_SIZE bytes.
inline std::string read_error_text(const char* text, bool& cut) {
    return std::string(vistrel_contract::error_text_view(text, cut));
}

// `text` for a terminal: the bytes of well-formed UTF-8 that are not control
// characters as they are; every control byte (below 0x20, and 0x7F), every
// C1 control (U+0080 to U+009F), a backslash that starts "\x", and every
// byte that is not part of well-formed UTF-8 as "\xNN" (two lowercase hex
// digits).
std::string printable(std::string_view text);

}  // namespace vistrel_probe

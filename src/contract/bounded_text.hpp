// SPDX-License-Identifier: MIT
// The driver's name as a host reads it: the header bounds no name, so the
// family's hosts read at most name_bound bytes of it, its NUL included, and
// show it; a name for showing holds no control bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "vistrel.h"

namespace vistrel::contract {

inline constexpr std::size_t name_bound = 256;

// A text a driver gives, at `text` up to its NUL, read byte by byte and at
// most `bound` bytes, since a driver may give one with no NUL; `cut` tells
// whether no NUL came within them. A null `text` gives "". Every text read
// from a driver is read so: bounded_text() gives it as a view of the
// driver's bytes, allocating nothing (for a read inside a watched call),
// read_bounded() as a copy.
std::string_view bounded_text(const char* text, std::size_t bound, bool& cut);
std::string read_bounded(const char* text, std::size_t bound, bool& cut);

// The driver's name, read so: at most name_bound bytes.
inline std::string read_name(const char* name, bool& cut) { return read_bounded(name, name_bound, cut); }

// The driver's error message (vistrel_get_error_string()), read as the
// header bounds it: within VISTREL_ERROR_TEXT_SIZE bytes.
inline std::string_view error_text_view(const char* text, bool& cut) {
    return bounded_text(text, VISTREL_ERROR_TEXT_SIZE, cut);
}

// The first control byte (below 0x20, or 0x7F) of `name`, if it has one.
std::optional<unsigned char> control_byte(const std::string& name);

}  // namespace vistrel::contract

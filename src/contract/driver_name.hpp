// SPDX-License-Identifier: MIT
// The driver's name as a host reads it: the header bounds no name, so the
// family's hosts read at most name_bound bytes of it, its NUL included, and
// show it; a name for showing holds no control bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vistrel_contract {

inline constexpr std::size_t name_bound = 256;

// A text a driver gives, at `text` up to its NUL, read byte by byte and at
// most `bound` bytes, since a driver may give one with no NUL; `cut` tells
// whether no NUL came within them. A null `text` gives "".
std::string read_bounded(const char* text, std::size_t bound, bool& cut);

// The driver's name, read so: at most name_bound bytes.
inline std::string read_name(const char* name, bool& cut) { return read_bounded(name, name_bound, cut); }

// The first control byte (below 0x20, or 0x7F) of `name`, if it has one.
std::optional<unsigned char> control_byte(const std::string& name);

}  // namespace vistrel_contract

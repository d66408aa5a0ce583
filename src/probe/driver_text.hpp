// SPDX-License-Identifier: MIT
// Texts that come from a driver, which the probe reads with a bound, since a
// driver may give a text with no NUL. How they are shown is text_escaping.hpp's.
#pragma once

#include <cstddef>
#include <string>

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

}  // namespace vistrel_probe

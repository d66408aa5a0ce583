// SPDX-License-Identifier: MIT
// The message the blank driver raises, composed as the contract's message
// form writes it (message_form.hpp).
#pragma once

#include <string>
#include <string_view>

namespace vistrel::oracle {

// The message of `text` raised from `line` of `file`.
std::string compose_message(std::string_view file, int line, std::string_view text);

}  // namespace vistrel::oracle

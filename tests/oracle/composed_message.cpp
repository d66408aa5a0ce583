// SPDX-License-Identifier: MIT
#include "composed_message.hpp"

#include <cstdio>
#include <vector>

#include "message_form.hpp"

namespace vistrel::oracle {

std::string compose_message(std::string_view file, int line, std::string_view text) {
    // Copied because a string_view need not end in NUL, which the C formatting call relies on.
    const std::string file_text(file);
    const std::string text_text(text);
    // This first pass only measures: the length returned leaves out the closing NUL.
    const int size =
        std::snprintf(nullptr, 0, vistrel::contract::message_format, file_text.c_str(), line, text_text.c_str());
    // One byte more for the NUL; a negative size, a formatting error, still leaves one zeroed
    // byte.
    std::vector<char> bytes(static_cast<std::size_t>(size > 0 ? size : 0) + 1);
    (void)std::snprintf(bytes.data(), bytes.size(), vistrel::contract::message_format, file_text.c_str(), line,
                        text_text.c_str());
    return {bytes.data()};
}

}  // namespace vistrel::oracle

// SPDX-License-Identifier: MIT
#include "family_texts.hpp"

#include <algorithm>
#include <iterator>
#include <string>

namespace vistrel::contract {
namespace {

std::string folded(std::string_view text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            // White space is only noted here and written before the next other character, so " A
            // \t b " gives "a b": nothing at either end.
            space = !out.empty();
            continue;
        }
        if (space) {
            out += ' ';
            space = false;
        }
        // Compared by hand, so the locale plays no part and bytes outside A to Z pass unchanged.
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (!out.empty() && out.back() == '.') {
        out.pop_back();
    }
    return out;
}

}  // namespace

std::optional<DriverText> nearly_family_text(std::string_view text) {
    // This must come first: an exact text also folds equal to itself and would be reported as a
    // near one.
    if (std::any_of(std::begin(family_texts), std::end(family_texts),
                    [text](const DriverText& family) { return text == family.text; })) {
        return std::nullopt;
    }
    const std::string mine = folded(text);
    const auto* const found = std::find_if(std::begin(family_texts), std::end(family_texts),
                                           [&mine](const DriverText& family) { return mine == folded(family.text); });
    // The copy's views point into the constant table, not into `text`, so it may outlive the
    // argument.
    return found == std::end(family_texts) ? std::nullopt : std::optional<DriverText>(*found);
}

}  // namespace vistrel::contract

// SPDX-License-Identifier: MIT
#include "family_texts.hpp"

#include <string>

namespace vistrel_contract {
namespace {

std::string folded(std::string_view text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            space = !out.empty();
            continue;
        }
        if (space) {
            out += ' ';
            space = false;
        }
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (!out.empty() && out.back() == '.') {
        out.pop_back();
    }
    return out;
}

}  // namespace

std::optional<DriverText> nearly_family_text(std::string_view text) {
    const std::string mine = folded(text);
    for (const DriverText& family : family_texts) {
        if (text == family.text) {
            return std::nullopt;
        }
    }
    for (const DriverText& family : family_texts) {
        if (mine == folded(family.text)) {
            return family;
        }
    }
    return std::nullopt;
}

}  // namespace vistrel_contract

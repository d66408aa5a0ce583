// SPDX-License-Identifier: MIT
#include "raise_sites.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vistrel::test {

// Parses the table of raise sites and searches the result by line or by raised text. Parsing is
// all or nothing: the first malformed line discards the sites before it and sets `error`, which
// success leaves untouched, so callers should pass an empty string. Lookups return pointers into
// the caller's vector, valid only while it lives unmodified.
std::vector<RaiseSite> raise_sites(std::string_view text, std::string& error) {
    std::vector<RaiseSite> sites;
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream fields(line);
        RaiseSite site;
        std::string rest;
        // Reading a fifth field must fail, or the line has too many. "f 10 12 t" passes; "f 12 10
        // t" and a blank line do not.
        if (!(fields >> site.function >> site.line >> site.last_line >> site.raises) || (fields >> rest) ||
            site.line < 1 || site.last_line < site.line) {
            error = "line " + std::to_string(number) +
                    " of the raise sites is not "
                    "\"<function> <first line> <last line> <text name>\": " +
                    line;
            return {};
        }
        sites.push_back(std::move(site));
    }
    return sites;
}

std::vector<RaiseSite> read_raise_sites(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return {};
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return raise_sites(text, error);
}

const RaiseSite* find_raise_site(const std::vector<RaiseSite>& sites, std::string_view function, int line) {
    const auto site = std::find_if(sites.begin(), sites.end(), [&](const RaiseSite& candidate) {
        return candidate.function == function && candidate.line <= line && line <= candidate.last_line;
    });
    return site != sites.end() ? &*site : nullptr;
}

const RaiseSite* find_raise_site(const std::vector<RaiseSite>& sites, std::string_view function,
                                 const DriverText& text) {
    // With several sites raising the same text, the first in table order wins.
    const auto site = std::find_if(sites.begin(), sites.end(), [&](const RaiseSite& candidate) {
        return candidate.function == function && candidate.raises == text.name;
    });
    return site != sites.end() ? &*site : nullptr;
}

}  // namespace vistrel::test

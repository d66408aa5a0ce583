// SPDX-License-Identifier: MIT
#include "raise_sites.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vistrel_host {
namespace {

// Whether `line` holds `macro(...)`; if so `argument` becomes its argument.
bool argument_of(std::string_view line, std::string_view macro, std::string_view& argument) {
    const std::size_t at = line.find(macro);
    if (at == std::string_view::npos) {
        return false;
    }
    line.remove_prefix(at + macro.size());
    argument = line.substr(0, line.find(')'));
    return true;
}

}  // namespace

std::vector<RaiseSite> raise_sites(std::string_view text) {
    std::vector<RaiseSite> sites;
    std::string function;  // the function whose body the line is in, if any
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        line = line.substr(0, line.find("//"));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (line.starts_with("VISTREL_API ")) {
            const std::size_t paren = line.find('(');
            const std::size_t space = line.rfind(' ', paren);
            function = std::string(line.substr(space + 1, paren - space - 1));
        }
        if (function.empty()) {
            continue;
        }
        std::string_view argument;
        if (argument_of(line, "RETURN_IF_NO_CONTEXT(", argument)) {
            sites.push_back({function, number, std::string(no_context.name)});
        } else if (argument_of(line, "RAISE_ERROR(", argument)) {
            sites.push_back({function, number, std::string(argument)});
        }
        if (line == "}" || (line.starts_with("VISTREL_API ") && line.ends_with("}"))) {
            function.clear();
        }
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
    return raise_sites(text);
}

const RaiseSite* find_raise_site(const std::vector<RaiseSite>& sites, std::string_view function, int line) {
    const auto site = std::find_if(sites.begin(), sites.end(), [&](const RaiseSite& candidate) {
        return candidate.function == function && candidate.line == line;
    });
    return site != sites.end() ? &*site : nullptr;
}

const RaiseSite* find_raise_site(const std::vector<RaiseSite>& sites, std::string_view function,
                                 const DriverText& text) {
    const auto site = std::find_if(sites.begin(), sites.end(), [&](const RaiseSite& candidate) {
        return candidate.function == function && candidate.raises == text.name;
    });
    return site != sites.end() ? &*site : nullptr;
}

}  // namespace vistrel_host

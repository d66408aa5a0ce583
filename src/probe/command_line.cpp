// SPDX-License-Identifier: MIT
#include "command_line.hpp"

#include <algorithm>
#include <charconv>

namespace vistrel_probe {
namespace {

// The value of --timeout: a number of milliseconds, at most a day. Sets the
// line's error and returns false when it is not one.
bool read_timeout(std::string_view value, CommandLine& line) {
    long long milliseconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
    constexpr long long longest = 24LL * 60 * 60 * 1000;
    if (error != std::errc() || end != value.data() + value.size() || milliseconds < 1 || milliseconds > longest) {
        line.error = "--timeout takes a number of milliseconds from 1 to " + std::to_string(longest) + ", not '" +
                     std::string(value) + "'";
        return false;
    }
    line.timeout = std::chrono::milliseconds(milliseconds);
    return true;
}

// Reads the option arguments[i], and moves `i` past the value it takes;
// false when the reading ends there (--help, --version, or an error).
bool read_option(std::span<const std::string_view> arguments, std::size_t& i, CommandLine& line) {
    const std::string_view argument = arguments[i];
    constexpr std::string_view timeout_is = "--timeout=";
    if (argument == "--help" || argument == "-h" || argument == "--version") {
        line.mode = argument == "--version" ? Mode::version : Mode::help;
        return false;
    }
    if (argument == "--json") {
        return true;  // read before the others
    }
    if (argument == "--check" || argument == "--junit") {
        line.mode = Mode::check;
        line.junit = line.junit || argument == "--junit";
        return true;
    }
    if (argument.starts_with(timeout_is)) {
        return read_timeout(argument.substr(timeout_is.size()), line);
    }
    if (argument == "--timeout") {
        if (++i == arguments.size()) {
            line.error = "--timeout takes a number of milliseconds";
            return false;
        }
        return read_timeout(arguments[i], line);
    }
    line.error = "unknown option '" + std::string(argument) + "'";
    return false;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
    CommandLine line;
    // A command line that is not understood still gets its answer as JSON
    // when it asks for JSON before the options end.
    const auto options_end = std::find(arguments.begin(), arguments.end(), "--");
    line.json = std::find(arguments.begin(), options_end, "--json") != options_end;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const auto at = arguments.begin() + static_cast<std::ptrdiff_t>(i);
        if (at == options_end) {
            continue;  // the "--" that ends the options
        }
        if (at < options_end && argument.starts_with("-")) {
            if (!read_option(arguments, i, line)) {
                return line;
            }
        } else if (line.driver) {
            line.error = "unexpected argument '" + std::string(argument) + "': one driver at a time";
            return line;
        } else {
            line.driver = std::string(argument);
        }
    }
    if (line.json && line.junit) {
        line.error = "--json and --junit: one form of output at a time";
    }
    return line;
}

}  // namespace vistrel_probe

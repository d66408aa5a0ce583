// SPDX-License-Identifier: MIT
#include "command_line/command_line.hpp"

#include <algorithm>
#include <charconv>

namespace vistrel::probe::command_line {
namespace {

// The value of the option `name`: a number of milliseconds, at most a day,
// into `into`. Sets the line's error and returns false when it is not one.
bool read_milliseconds(std::string_view name, std::string_view value, std::chrono::milliseconds& into,
                       CommandLine& line) {
    long long milliseconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
    constexpr long long longest = 24LL * 60 * 60 * 1000;
    if (error != std::errc() || end != value.data() + value.size() || milliseconds < 1 || milliseconds > longest) {
        line.error = std::string(name) + " takes a number of milliseconds from 1 to " + std::to_string(longest) +
                     ", not '" + std::string(value) + "'";
        return false;
    }
    into = std::chrono::milliseconds(milliseconds);
    return true;
}

bool read_timeout(std::string_view value, CommandLine& line) {
    return read_milliseconds("--timeout", value, line.timeout, line);
}

bool read_call_timeout(std::string_view value, CommandLine& line) {
    return read_milliseconds("--call-timeout", value, line.call_timeout, line);
}

// The value of --memory: a number of MiB, from 16 (less does not start the
// probe's own child) to 1 TiB.
bool read_memory(std::string_view value, CommandLine& line) {
    long long mib = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), mib);
    constexpr long long least = 16;
    constexpr long long most = 1024LL * 1024;
    if (error != std::errc() || end != value.data() + value.size() || mib < least || mib > most) {
        line.error = "--memory takes a number of MiB from " + std::to_string(least) + " to " + std::to_string(most) +
                     ", not '" + std::string(value) + "'";
        return false;
    }
    line.memory_mib = static_cast<std::uint64_t>(mib);
    return true;
}

// Reads the option arguments[i], and moves `i` past the value it takes;
// false when the reading ends there (--help, --version, or an error).
bool read_option(std::span<const std::string_view> arguments, std::size_t& i, CommandLine& line) {
    const std::string_view argument = arguments[i];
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
    // Each option with a value, its reader, and what the error says it takes.
    struct Valued {
        std::string_view name;
        bool (*read)(std::string_view, CommandLine&);
        std::string_view takes;
    };
    for (const Valued& option : {Valued{"--timeout", read_timeout, "a number of milliseconds"},
                                 Valued{"--call-timeout", read_call_timeout, "a number of milliseconds"},
                                 Valued{"--memory", read_memory, "a number of MiB"}}) {
        if (argument.size() > option.name.size() && argument.starts_with(option.name) &&
            argument[option.name.size()] == '=') {
            return option.read(argument.substr(option.name.size() + 1), line);
        }
        if (argument == option.name) {
            if (++i == arguments.size()) {
                line.error = std::string(option.name) + " takes " + std::string(option.takes);
                return false;
            }
            return option.read(arguments[i], line);
        }
    }
    line.error = "unknown option '" + std::string(argument) + "'";
    return false;
}

}  // namespace

CommandLine parse(std::span<const std::string_view> arguments) {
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

}  // namespace vistrel::probe::command_line

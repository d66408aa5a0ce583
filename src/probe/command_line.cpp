// SPDX-License-Identifier: MIT
#include "command_line.hpp"

#include <algorithm>
#include <charconv>

namespace vistrel_probe {

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
    CommandLine line;
    // A command line that is not understood still gets its answer as JSON
    // when it asks for JSON before the options end.
    const auto options_end = std::find(arguments.begin(), arguments.end(), "--");
    line.json = std::find(arguments.begin(), options_end, "--json") != options_end;

    bool options_ended = false;
    bool timeout_next = false;
    for (const std::string_view argument : arguments) {
        if (timeout_next || (!options_ended && argument.starts_with("--timeout="))) {
            const std::string_view value = timeout_next ? argument : argument.substr(argument.find('=') + 1);
            timeout_next = false;
            long long milliseconds = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
            constexpr long long longest = 24LL * 60 * 60 * 1000;
            if (error != std::errc() || end != value.data() + value.size() || milliseconds < 1 ||
                milliseconds > longest) {
                line.error = "--timeout takes a number of milliseconds from 1 to " + std::to_string(longest) +
                             ", not '" + std::string(value) + "'";
                return line;
            }
            line.timeout = std::chrono::milliseconds(milliseconds);
        } else if (!options_ended && argument == "--timeout") {
            timeout_next = true;
        } else if (!options_ended && argument == "--") {
            options_ended = true;
        } else if (!options_ended && (argument == "--help" || argument == "-h")) {
            line.mode = Mode::help;
            return line;
        } else if (!options_ended && argument == "--version") {
            line.mode = Mode::version;
            return line;
        } else if (!options_ended && argument == "--json") {
            line.json = true;
        } else if (!options_ended && argument == "--check") {
            line.mode = Mode::check;
        } else if (!options_ended && argument.starts_with("-")) {
            line.error = "unknown option '" + std::string(argument) + "'";
            return line;
        } else if (line.driver) {
            line.error = "unexpected argument '" + std::string(argument) + "': one driver at a time";
            return line;
        } else {
            line.driver = std::string(argument);
        }
    }
    if (timeout_next) {
        line.error = "--timeout takes a number of milliseconds";
    }
    return line;
}

}  // namespace vistrel_probe

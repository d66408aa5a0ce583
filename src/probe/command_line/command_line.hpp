// SPDX-License-Identifier: MIT
// The probe's command line: what it was asked to do, or why it was not
// understood.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "guarded_call.hpp"

namespace vistrel::probe::command_line {

enum class Mode {
    report,   // tell what the driver is and offers
    check,    // run the family's contract against the driver
    help,     // print the usage
    version,  // print the probe's version
};

struct CommandLine {
    Mode mode = Mode::report;
    bool json = false;                  // --json, also given with a command line not understood
    bool junit = false;                 // --junit: the check as JUnit XML
    std::optional<std::string> driver;  // the path given; by default the blank driver is looked for
    // --timeout: how long each isolated run of the driver may take.
    std::chrono::milliseconds timeout{5000};
    // --call-timeout: how long each call of the driver may take in a clause
    // of the check.
    std::chrono::milliseconds call_timeout = contract::call_bound;
    // --memory: the bound on each isolated run's memory, in MiB.
    std::uint64_t memory_mib = 1024;
    std::optional<std::string> error;  // why the command line was not understood
};

// Reads the arguments after the program's name. Options may stand before or
// after the driver's path; "--" ends them, so that a path may start with '-'.
// --timeout, --call-timeout and --memory take their value as the next
// argument or after '='.
// The first --help or --version ends the reading.
CommandLine parse(std::span<const std::string_view> arguments);

}  // namespace vistrel::probe::command_line

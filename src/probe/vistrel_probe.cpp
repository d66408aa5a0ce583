// SPDX-License-Identifier: MIT
// vistrel-probe: loads a driver of the vistrel family as a host does, and
// either reports what it finds (the driver's name, which functions of the
// interface it exports, its cameras and what opening them gives) or, with
// --check, runs the family's contract against it.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_line.hpp"
#include "contract_check.hpp"
#include "interface_table.hpp"
#include "json_text.hpp"
#include "probe_output.hpp"
#include "probe_report.hpp"
#include "vistrel_host.hpp"

namespace {

using vistrel_probe::diagnose;
using vistrel_probe::json_header;
using vistrel_probe::json_string;
using vistrel_probe::Mode;

// Exit statuses, also listed by --help and the manual page.
enum Exit : int {
    exit_ok = 0,             // the driver loaded and exports the whole interface; every clause passed
    exit_usage = 1,          // the command line was not understood
    exit_not_loaded = 2,     // the library did not load
    exit_not_a_driver = 3,   // the library loaded but lacks functions of the interface
    exit_clause_failed = 4,  // --check: a clause of the contract failed
    exit_write_failed = 5,   // the output could not be written
};

std::string help_text() {
    return std::string(
               "Usage: vistrel-probe [--check] [--json] [--] [DRIVER]\n"
               "       vistrel-probe --help | --version\n"
               "\n"
               "Loads the vistrel driver at DRIVER, looks up the functions of the\n"
               "interface by name and reports the driver's name, the functions found,\n"
               "its cameras and what opening them gives, with the driver's own error\n"
               "messages. With no DRIVER it loads the blank driver, ") +
           vistrel_host::blank_driver_file_name() +
           ":\n"
           "beside this program, then in the library directory of its prefix, then\n"
           "wherever the system's loader finds it.\n"
           "\n"
           "  --check    run the family's contract against the driver instead, one\n"
           "             line per clause: passed or failed\n"
           "  --json     print the report, the check or the error as one JSON object\n"
           "  --         end the options; what follows is the driver's path\n"
           "  --help     print this text\n"
           "  --version  print the probe's version\n"
           "\n"
           "Exit status:\n"
           "  0  the driver loaded and exports every function of the interface\n"
           "  1  the command line was not understood\n"
           "  2  the library did not load\n"
           "  3  the library loaded but lacks functions of the interface\n"
           "  4  a clause of the contract failed (--check, which exits 0 only when all pass)\n"
           "  5  the output could not be written\n"
           "\n"
           "Report bugs to the vistrel developers' issue tracker.\n";
}

std::string version_text() {
    return "vistrel-probe " VISTREL_VERSION
           "\n"
           "Copyright (c) the vistrel developers\n"
           "License: MIT\n";
}

// Prints `text` as the program's output and returns `status`, or the write
// failure's status when it did not reach the output.
int finish(std::string_view text, int status) {
    std::string error;
    if (!vistrel_probe::write_output(text, error)) {
        diagnose("cannot write the output: " + error);
        return exit_write_failed;
    }
    return status;
}

// A failure before any report or check.
struct Failure {
    std::string error;         // the diagnostic, and the JSON object's error member
    std::string more;          // lines the diagnostic adds
    std::string json_members;  // the JSON object's members besides the header and the error
    int status = 0;
};

// Tells `failure` on standard error, and with --json as a JSON object.
int fail(const vistrel_probe::CommandLine& line, std::string_view mode, const Failure& failure) {
    diagnose(failure.error + failure.more);
    if (!line.json) {
        return failure.status;
    }
    return finish("{" + json_header(mode) + failure.json_members + ",\"error\":" + json_string(failure.error) + "}\n",
                  failure.status);
}

struct Attempt {
    std::string path;
    std::string error;
};

struct LoadedDriver {
    std::optional<vistrel_host::DriverLibrary> library;
    std::string path;               // the file it was loaded from
    std::vector<Attempt> attempts;  // the paths that did not load, in order
};

// The driver at the path given, or else the blank driver where a host of
// this installation finds it.
LoadedDriver load_driver(const std::optional<std::string>& given) {
    LoadedDriver loaded;
    const std::vector<std::string> candidates =
        given ? std::vector<std::string>{*given}
              : vistrel_host::blank_driver_candidates(vistrel_host::executable_path());
    for (const std::string& candidate : candidates) {
        std::string error;
        loaded.library = vistrel_host::DriverLibrary::load(candidate, error);
        if (loaded.library) {
            // The file name alone is found by the loader: say where.
            const std::string location = loaded.library->location();
            loaded.path = !given && candidate == vistrel_host::blank_driver_file_name() && !location.empty()
                              ? location
                              : candidate;
            return loaded;
        }
        loaded.attempts.push_back({candidate, error});
    }
    return loaded;
}

std::string attempts_json(const std::vector<Attempt>& attempts) {
    std::string out = ",\"tried\":[";
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        out += std::string(i > 0 ? "," : "") + "{\"path\":" + json_string(attempts[i].path) +
               ",\"error\":" + json_string(attempts[i].error) + "}";
    }
    return out + "]";
}

int not_loaded(const vistrel_probe::CommandLine& line, std::string_view mode, const LoadedDriver& loaded) {
    if (line.driver) {
        const Attempt& attempt = loaded.attempts.front();
        return fail(line, mode,
                    {.error = attempt.path + ": does not load: " + attempt.error,
                     .more = "",
                     .json_members = ",\"path\":" + json_string(attempt.path) + attempts_json(loaded.attempts),
                     .status = exit_not_loaded});
    }
    std::string tried;
    for (const Attempt& attempt : loaded.attempts) {
        tried += "\n  " + attempt.path + ": " + attempt.error;
    }
    return fail(line, mode,
                {.error = "no driver given, and the blank driver does not load from any of the places tried",
                 .more = ":" + tried,
                 .json_members = ",\"path\":null" + attempts_json(loaded.attempts),
                 .status = exit_not_loaded});
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char*> all(argv, static_cast<std::size_t>(argc));
    const std::span<char*> given = all.empty() ? all : all.subspan(1);
    const std::vector<std::string_view> arguments(given.begin(), given.end());
    const vistrel_probe::CommandLine line = vistrel_probe::parse_command_line(arguments);
    if (line.error) {
        diagnose(*line.error + "\nTry 'vistrel-probe --help' for more information.");
        return line.json ? finish("{" + json_header(std::nullopt) + ",\"error\":" + json_string(*line.error) + "}\n",
                                  exit_usage)
                         : exit_usage;
    }
    if (line.mode == Mode::help) {
        return finish(help_text(), exit_ok);
    }
    if (line.mode == Mode::version) {
        return finish(version_text(), exit_ok);
    }

    const std::string_view mode = line.mode == Mode::check ? "check" : "report";
    LoadedDriver loaded = load_driver(line.driver);
    if (!loaded.library) {
        return not_loaded(line, mode, loaded);
    }

    if (line.mode == Mode::check) {
        const std::vector<vistrel_probe::ClauseResult> clauses = vistrel_probe::check_contract(*loaded.library);
        const int status = vistrel_probe::failed_clauses(clauses) == 0 ? exit_ok : exit_clause_failed;
        return finish(line.json ? vistrel_probe::check_json(loaded.path, clauses)
                                : vistrel_probe::check_text(loaded.path, clauses),
                      status);
    }

    const std::vector<std::string>& missing = loaded.library->missing();
    if (missing.size() == vistrel_host::function_count) {
        return fail(line, mode,
                    {.error = loaded.path + ": not a vistrel driver: it exports none of the " +
                              std::to_string(vistrel_host::function_count) + " functions",
                     .more = "",
                     .json_members = ",\"path\":" + json_string(loaded.path),
                     .status = exit_not_a_driver});
    }
    const vistrel_probe::Report report = vistrel_probe::gather_report(loaded.path, *loaded.library);
    if (line.json) {
        const std::optional<std::string> error =
            missing.empty() ? std::nullopt
                            : std::optional<std::string>(std::to_string(missing.size()) + " of the " +
                                                         std::to_string(vistrel_host::function_count) +
                                                         " functions of the interface are missing");
        return finish(vistrel_probe::report_json(report, error), missing.empty() ? exit_ok : exit_not_a_driver);
    }
    return finish(vistrel_probe::report_text(report), missing.empty() ? exit_ok : exit_not_a_driver);
}

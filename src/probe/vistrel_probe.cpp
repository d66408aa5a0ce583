// SPDX-License-Identifier: MIT
// vistrel-probe: loads a driver of the vistrel family as a host does, and
// either reports what it finds (the driver's name, which functions of the
// interface it exports, its cameras and what opening them gives) or, with
// --check, runs the family's contract against it.
//
// The probe never loads the driver itself: every report and every clause
// runs in a child process of its own (isolated_child.hpp), on a freshly
// loaded driver, with a bound on its time. Whatever the driver does there,
// crash, end the process, hang, fork or write to the output, is told as a
// finding of the report or a failed clause; the probe's own output is only
// what it prints here.

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "camera_map.hpp"
#include "check_report.hpp"
#include "child_process.hpp"
#include "command_line.hpp"
#include "contract_check.hpp"
#include "driver_loading.hpp"
#include "driver_text.hpp"
#include "interface_table.hpp"
#include "isolated_child.hpp"
#include "isolated_run.hpp"
#include "json_text.hpp"
#include "parent_judges.hpp"
#include "probe_output.hpp"
#include "probe_report.hpp"
#include "program_arguments.hpp"
#include "protocol.hpp"
#include "run_facts.hpp"
#include "text_escaping.hpp"
#include "vistrel_host.hpp"

namespace {

using vistrel_probe::Attempt;
using vistrel_probe::ChildTask;
using vistrel_probe::diagnose;
using vistrel_probe::json_header;
using vistrel_probe::json_string;
using vistrel_probe::Mode;
using vistrel_probe::printable;

// Exit statuses, also listed by --help and the manual page.
enum Exit : int {
    exit_ok = 0,             // the driver loaded and exports the whole interface; every clause passed
    exit_usage = 1,          // the command line was not understood
    exit_not_loaded = 2,     // the library did not load
    exit_not_a_driver = 3,   // the library loaded but lacks functions of the interface
    exit_clause_failed = 4,  // --check: a clause of the contract failed; the report: the driver failed during it
    exit_write_failed = 5,   // the output could not be written
    exit_probe_failed = 6,   // the probe could not run the check (start a process, resources)
    // 128 + the signal (SIGINT, SIGTERM, SIGHUP) that ended the probe
    exit_interrupted = 128,
};

std::string help_text() {
    return std::string(
               "Usage: vistrel-probe [--check] [--json | --junit] [--timeout MS] [--call-timeout MS] [--memory MIB]\n"
               "                     [--] [DRIVER]\n"
               "       vistrel-probe --help | --version\n"
               "\n"
               "Loads the vistrel driver at DRIVER, looks up the functions of the\n"
               "interface by name and reports the driver's name, the functions found,\n"
               "its cameras and what opening them gives, with the driver's own error\n"
               "messages. With no DRIVER it loads the blank driver, ") +
           vistrel_host::blank_driver_file_name() +
           ":\n"
           "beside this program, then in the library directory of its prefix, then\n"
           "wherever the system's loader finds it. The driver is loaded in a child\n"
           "process of the probe's own, one for the report and one for each clause.\n"
           "\n"
           "  --check       run the family's contract against the driver instead, one\n"
           "                line per clause: passed, failed or skipped; then what camera 0\n"
           "                implements, when the driver offers a camera\n"
           "  --json        print the report, the check or the error as one JSON object\n"
           "  --junit       run the check, and print it as a JUnit XML report\n"
           "  --timeout MS  how long each child process may take (5000 by default)\n"
           "  --call-timeout MS\n"
           "                how long each call of the driver may take in a clause of the\n"
           "                check (2000 by default)\n"
           "  --memory MIB  how much memory each child process may take (1024 by default)\n"
           "  --            end the options; what follows is the driver's path\n"
           "  --help        print this text\n"
           "  --version     print the probe's version\n"
           "\n"
           "Exit status:\n"
           "  0  the driver loaded and exports every function of the interface\n"
           "  1  the command line was not understood\n"
           "  2  the library did not load\n"
           "  3  the library loaded but lacks functions of the interface\n"
           "  4  a clause of the contract failed (--check), or the driver failed during the report\n"
           "  5  the output could not be written\n"
           "  6  the probe could not run the check (it could not start a process, or ran out of resources)\n"
           "\n"
           "SIGINT, SIGTERM or SIGHUP ends the probe's children, then the probe, with\n"
           "exit status 128 plus the signal's number.\n" +
           // VISTREL_CONTACT: the build's "Name <address>", or empty when the
           // build names none.
           (std::string_view(VISTREL_CONTACT).empty() ? "" : "\nReport bugs to " VISTREL_CONTACT ".\n");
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
    std::string more;          // lines the diagnostic adds, already printable
    std::string json_members;  // the JSON object's members besides the header and the error
    int status = 0;
};

// Tells `failure` on standard error, and with --json as a JSON object.
int fail(const vistrel_probe::CommandLine& line, std::string_view mode, const Failure& failure) {
    diagnose(printable(failure.error) + failure.more);
    if (!line.json) {
        return failure.status;
    }
    return finish("{" + json_header(mode) + failure.json_members + ",\"error\":" + json_string(failure.error) + "}\n",
                  failure.status);
}

std::string attempts_json(const std::vector<Attempt>& attempts) {
    std::string out = ",\"tried\":[";
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        out += std::string(i > 0 ? "," : "") + "{\"path\":" + json_string(attempts[i].path) +
               ",\"error\":" + json_string(attempts[i].error) + "}";
    }
    return out + "]";
}

int not_loaded(const vistrel_probe::CommandLine& line, std::string_view mode, const std::vector<Attempt>& attempts) {
    if (line.driver) {
        const Attempt& attempt = attempts.front();
        return fail(line, mode,
                    {.error = attempt.path + ": does not load: " + attempt.error,
                     .more = "",
                     .json_members = ",\"path\":" + json_string(attempt.path) + attempts_json(attempts),
                     .status = exit_not_loaded});
    }
    std::string tried;
    for (const Attempt& attempt : attempts) {
        tried += "\n  " + printable(attempt.path) + ": " + printable(attempt.error);
    }
    return fail(line, mode,
                {.error = "no driver given, and the blank driver does not load from any of the places tried",
                 .more = ":" + tried,
                 .json_members = ",\"path\":null" + attempts_json(attempts),
                 .status = exit_not_loaded});
}

// A run that ended before the driver had loaded: a crash of the library's
// own start-up code counts as the library not loading.
int not_loaded(const vistrel_probe::CommandLine& line, std::string_view mode, const vistrel_probe::IsolatedRun& run) {
    if (run.load_failed) {
        return not_loaded(line, mode, run.attempts);
    }
    const std::string what = line.driver ? *line.driver : std::string("the blank driver");
    const std::string reason = run.failure.value_or("the isolated run told nothing");
    return not_loaded(line, mode, std::vector<Attempt>{{what, reason}});
}

// The driver at the path given must be a file the probe will load.
std::optional<int> refused(const vistrel_probe::CommandLine& line, std::string_view mode) {
    if (!line.driver) {
        return std::nullopt;
    }
    if (const std::optional<std::string> refusal = vistrel_probe::refusal_to_load(*line.driver)) {
        return not_loaded(line, mode, std::vector<Attempt>{{*line.driver, *refusal}});
    }
    return std::nullopt;
}

// The probe's own failure to run a child: what is judged so far is still
// printed, and the error told.
int probe_failed(const vistrel_probe::CommandLine& line, vistrel_probe::CheckOutcome& outcome,
                 const vistrel_probe::IsolatedRun& run) {
    outcome.error = "the probe could not run the check: " + run.child.start_error;
    outcome.camera_map.detail = "not mapped: " + outcome.error;
    diagnose(printable(outcome.error));
    const std::string out = line.json    ? vistrel_probe::check_json(outcome)
                            : line.junit ? vistrel_probe::check_junit(outcome)
                                         : vistrel_probe::check_text(outcome);
    const int status = finish(out, exit_probe_failed);
    return status == exit_write_failed ? status : exit_probe_failed;
}

bool not_started(const vistrel_probe::IsolatedRun& run) {
    return run.child.end == vistrel_probe::ChildRun::End::not_started;
}

// How the check ends after `run`, when it cannot go on: the probe was
// interrupted, could not start the child, or the driver did not load.
std::optional<int> check_stopped(const vistrel_probe::CommandLine& line, vistrel_probe::CheckOutcome& outcome,
                                 const vistrel_probe::IsolatedRun& run) {
    if (const int signal_number = vistrel_probe::interrupting_signal()) {
        return exit_interrupted + signal_number;
    }
    if (not_started(run)) {
        return probe_failed(line, outcome, run);
    }
    if (!run.loaded) {
        return not_loaded(line, "check", run);
    }
    return std::nullopt;
}

int check(const vistrel_probe::CommandLine& line) {
    constexpr std::string_view mode = "check";
    if (const std::optional<int> status = refused(line, mode)) {
        return *status;
    }
    vistrel_probe::CheckOutcome outcome;
    vistrel_probe::CheckRuns runs;
    // The clauses judged in the child, each in a run of its own; those
    // judged here wait for every run.
    std::vector<std::optional<vistrel_probe::ClauseResult>> judged;
    for (const vistrel_contract::ClauseRow& row : vistrel_contract::clause_rows()) {
        judged.emplace_back();
        if (row.judged_in != vistrel_contract::JudgedIn::child) {
            continue;
        }
        const std::string id(row.id);
        const vistrel_probe::IsolatedRun run = vistrel_probe::run_isolated(
            vistrel_probe::isolated_child, {ChildTask::Kind::clause, id, line.driver, line.call_timeout}, line.timeout,
            "clause " + id);
        if (const std::optional<int> status = check_stopped(line, outcome, run)) {
            return *status;
        }
        runs.add(line.driver, run);
        outcome.isolation = run.child.isolation;
        outcome.path = run.path;
        vistrel_probe::ClauseResult clause;
        clause.name = id;
        for (const vistrel_probe::Message& message : run.messages) {
            const auto* verdict = std::get_if<vistrel_probe::ClauseVerdict>(&message);
            if (verdict != nullptr && verdict->id == id) {
                clause.statement = verdict->statement;
                clause.passed = verdict->passed;
                clause.detail = verdict->detail;
                clause.failures = verdict->failures;
            }
        }
        if (!run.finished) {
            clause.passed = false;
            clause.detail = run.failure.value_or("its run ended early");
            clause.failures = {clause.detail};
        }
        // Those judged so far are printed when a later run stops the check.
        outcome.clauses.push_back(clause);
        judged.back() = std::move(clause);
    }
    const vistrel_probe::IsolatedRun mapping = vistrel_probe::run_isolated(
        vistrel_probe::isolated_child, {ChildTask::Kind::camera_map, "", line.driver}, line.timeout, "the camera map");
    if (const std::optional<int> status = check_stopped(line, outcome, mapping)) {
        return *status;
    }
    runs.add(line.driver, mapping);
    runs.camera_map = vistrel_probe::read_camera_map(mapping.messages, mapping.failure, mapping.failed_in);
    outcome.camera_map = runs.camera_map;
    outcome.findings = runs.findings;
    const vistrel_contract::StatementFacts facts{std::nullopt, line.call_timeout};
    outcome.clauses.clear();
    for (std::size_t i = 0; i < judged.size(); ++i) {
        outcome.clauses.push_back(
            judged[i] ? std::move(*judged[i])
                      : vistrel_probe::judge_in_parent(vistrel_contract::clause_rows()[i], runs, facts));
    }

    const int status = vistrel_probe::failed_clauses(outcome.clauses) == 0 ? exit_ok : exit_clause_failed;
    const std::string out = line.json    ? vistrel_probe::check_json(outcome)
                            : line.junit ? vistrel_probe::check_junit(outcome)
                                         : vistrel_probe::check_text(outcome);
    return finish(out, status);
}

int report(const vistrel_probe::CommandLine& line) {
    constexpr std::string_view mode = "report";
    if (const std::optional<int> status = refused(line, mode)) {
        return *status;
    }
    const vistrel_probe::IsolatedRun run = vistrel_probe::run_isolated(
        vistrel_probe::isolated_child, {ChildTask::Kind::report, "", line.driver}, line.timeout, "the report");
    if (const int signal_number = vistrel_probe::interrupting_signal()) {
        return exit_interrupted + signal_number;
    }
    if (not_started(run)) {
        return fail(line, mode,
                    {.error = "the probe could not run the report: " + run.child.start_error,
                     .more = "",
                     .json_members = "",
                     .status = exit_probe_failed});
    }
    if (!run.loaded) {
        return not_loaded(line, mode, run);
    }
    // The functions found are those the file exports; the loader must agree.
    vistrel_probe::ExportFacts exports;
    exports.compare(line.driver, run);
    const std::vector<std::string>& missing = exports.file->missing ? *exports.file->missing : run.missing;
    if (missing.size() == vistrel_host::function_count) {
        return fail(line, mode,
                    {.error = run.path + ": not a vistrel driver: it exports none of the " +
                              std::to_string(vistrel_host::function_count) + " functions",
                     .more = "",
                     .json_members = ",\"path\":" + json_string(run.path),
                     .status = exit_not_a_driver});
    }
    vistrel_probe::Report report;
    report.path = run.path;
    report.missing = missing;
    report.isolation = run.child.isolation;
    for (const vistrel_probe::Message& message : run.messages) {
        vistrel_probe::add_fact(report, message);
    }
    std::vector<std::string> findings;
    if (run.failure) {
        findings.push_back("the report stopped: " + *run.failure);
    }
    if (run.unload_failure) {
        findings.push_back("after " + *run.unload_failure);
    }
    findings.insert(findings.end(), run.findings.begin(), run.findings.end());
    if (!exports.file->missing) {
        findings.push_back("its export table cannot be read: " + exports.file->error);
    } else if (exports.disagreement) {
        findings.push_back("the file and the loader disagree: " + *exports.disagreement);
    }
    const std::vector<std::string> defects = vistrel_probe::report_defects(report);
    findings.insert(findings.end(), defects.begin(), defects.end());

    int status = exit_ok;
    std::optional<std::string> error;
    if (!findings.empty()) {
        status = exit_clause_failed;
        error = "the driver failed during the report: " + findings.front();
    } else if (!missing.empty()) {
        status = exit_not_a_driver;
        error = std::to_string(missing.size()) + " of the " + std::to_string(vistrel_host::function_count) +
                " functions of the interface are missing";
    }
    return finish(
        line.json ? vistrel_probe::report_json(report, findings, error) : vistrel_probe::report_text(report, findings),
        status);
}

}  // namespace

#if defined(_WIN32)
// Windows gives the arguments in UTF-16 to wmain (the probe is linked with
// -municode: src/probe/CMakeLists.txt), split from the command line by the C
// runtime as child_process.cpp quotes each child's.
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    std::vector<std::string> words = vistrel_probe::program_arguments(argc, argv);
    std::vector<char*> pointers(words.size());
    std::transform(words.begin(), words.end(), pointers.begin(), [](std::string& word) { return word.data(); });
    const std::span<char*> all(pointers);
    if (all.size() > 1 && std::string_view(all[1]) == vistrel_probe::isolated_run_argument) {
        return vistrel_probe::isolated_child(all.subspan(2));
    }
    const std::span<char*> given = all.empty() ? all : all.subspan(1);
    const std::vector<std::string_view> arguments(given.begin(), given.end());
    const vistrel_probe::CommandLine line = vistrel_probe::parse_command_line(arguments);
    // A closed output is a failed write (exit 5), and an interruption ends
    // the children before the probe.
    vistrel_probe::handle_interruptions();
    vistrel_probe::set_memory_bound(line.memory_mib);
    if (line.error) {
        diagnose(printable(*line.error) + "\nTry 'vistrel-probe --help' for more information.");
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
    return line.mode == Mode::check ? check(line) : report(line);
}

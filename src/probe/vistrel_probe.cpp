// SPDX-License-Identifier: MIT
// vistrel-probe: loads a driver of the vistrel family as a host does, and
// either reports what it finds (the driver's name, which functions of the
// interface it exports, its cameras and what opening them gives) or, with
// --check, runs the family's contract against it.
//
// The probe never loads the driver itself: every report and every clause
// runs in a child process of its own (sandbox/isolated_child.hpp), on a
// freshly loaded driver, with a bound on its time. Whatever the driver does there,
// crash, end the process, hang, fork or write to the output, is told as a
// finding of the report or a failed clause; the probe's own output is only
// what it prints here.

#include "vistrel_probe.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "child_tasks.hpp"
#include "clauses.hpp"
#include "command_line/command_line.hpp"
#include "driver_file/driver_loading.hpp"
#include "interface_table.hpp"
#include "parent_judges.hpp"
#include "reports/check.hpp"
#include "reports/json_writer.hpp"
#include "reports/output.hpp"
#include "reports/report.hpp"
#include "reports/text_escaping.hpp"
#include "run_facts.hpp"
#include "sandbox/isolated_process.hpp"
#include "sandbox/isolated_run.hpp"
#include "sandbox/protocol.hpp"
#include "tasks/camera_map.hpp"
#include "vistrel_host.hpp"

namespace vistrel::probe {

using command_line::CommandLine;
using command_line::Mode;
using contract::ClauseResult;
using driver_file::Attempt;
using reports::diagnose;
using reports::JsonWriter;
using reports::printable;
using sandbox::ChildTask;
using sandbox::IsolatedRun;
using sandbox::Isolation;

namespace {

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
           host::blank_driver_file_name() +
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
    if (!reports::write_output(text, error)) {
        diagnose("cannot write the output: " + error);
        return exit_write_failed;
    }
    return status;
}

// A failure before any report or check.
struct Failure {
    std::string error;  // the diagnostic, and the JSON object's error member
    std::string more;   // lines the diagnostic adds, already printable
    // The JSON object's members besides the header and the error.
    std::function<void(JsonWriter&)> members = [](JsonWriter& /*json*/) {};
    int status = 0;
};

// Tells `failure` on standard error, and with --json as a JSON object.
int fail(const CommandLine& line, std::string_view mode, const Failure& failure) {
    diagnose(printable(failure.error) + failure.more);
    if (!line.json) {
        return failure.status;
    }
    JsonWriter json;
    json.begin_object();
    reports::json_header(json, mode);
    failure.members(json);
    json.key("error").string(failure.error);
    json.end_object();
    return finish(json.text() + "\n", failure.status);
}

void attempts_json(JsonWriter& json, const std::vector<Attempt>& attempts) {
    json.key("tried").begin_array();
    for (const Attempt& attempt : attempts) {
        json.begin_object().key("path").string(attempt.path).key("error").string(attempt.error).end_object();
    }
    json.end_array();
}

int not_loaded(const CommandLine& line, std::string_view mode, const std::vector<Attempt>& attempts) {
    if (line.driver) {
        const Attempt& attempt = attempts.front();
        return fail(line, mode,
                    {.error = attempt.path + ": does not load: " + attempt.error,
                     .more = "",
                     .members =
                         [&](JsonWriter& json) {
                             json.key("path").string(attempt.path);
                             attempts_json(json, attempts);
                         },
                     .status = exit_not_loaded});
    }
    std::string tried;
    for (const Attempt& attempt : attempts) {
        tried += "\n  " + printable(attempt.path) + ": " + printable(attempt.error);
    }
    return fail(line, mode,
                {.error = "no driver given, and the blank driver does not load from any of the places tried",
                 .more = ":" + tried,
                 .members =
                     [&](JsonWriter& json) {
                         json.key("path").null();
                         attempts_json(json, attempts);
                     },
                 .status = exit_not_loaded});
}

// A run that ended before the driver had loaded: a crash of the library's
// own start-up code counts as the library not loading.
int not_loaded(const CommandLine& line, std::string_view mode, const IsolatedRun& run) {
    if (run.load_failed) {
        return not_loaded(line, mode, run.attempts);
    }
    const std::string what = line.driver ? *line.driver : std::string("the blank driver");
    const std::string reason = run.failure.value_or("the isolated run told nothing");
    return not_loaded(line, mode, std::vector<Attempt>{{what, reason}});
}

// The driver at the path given must be a file the probe will load.
std::optional<int> refused(const CommandLine& line, std::string_view mode) {
    if (!line.driver) {
        return std::nullopt;
    }
    if (const std::optional<std::string> refusal = driver_file::refusal_to_load(*line.driver)) {
        return not_loaded(line, mode, std::vector<Attempt>{{*line.driver, *refusal}});
    }
    return std::nullopt;
}

// The probe's own failure to run a child: what is judged so far is still
// printed, and the error told.
int probe_failed(const CommandLine& line, reports::CheckOutcome& outcome, const IsolatedRun& run) {
    outcome.error = "the probe could not run the check: " + run.process.start_error;
    outcome.camera_map.detail = "not mapped: " + outcome.error;
    diagnose(printable(outcome.error));
    const std::string out = line.json    ? reports::check_json(outcome)
                            : line.junit ? reports::check_junit(outcome)
                                         : reports::check_text(outcome);
    const int status = finish(out, exit_probe_failed);
    return status == exit_write_failed ? status : exit_probe_failed;
}

bool not_started(const IsolatedRun& run) { return run.process.end == sandbox::IsolatedProcess::End::not_started; }

// How the check ends after `run`, when it cannot go on: the probe was
// interrupted, could not start the child, or the driver did not load.
std::optional<int> check_stopped(const CommandLine& line, reports::CheckOutcome& outcome, const IsolatedRun& run) {
    if (const int signal_number = sandbox::interrupting_signal()) {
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

int check(const CommandLine& line, Isolation& isolation) {
    constexpr std::string_view mode = "check";
    if (const std::optional<int> status = refused(line, mode)) {
        return *status;
    }
    reports::CheckOutcome outcome;
    CheckRuns runs;
    // The clauses judged in the child, each in a run of its own; those
    // judged here wait for every run.
    std::vector<std::optional<ClauseResult>> judged;
    for (const contract::ClauseRow& row : contract::clause_rows()) {
        judged.emplace_back();
        if (row.judged_in != contract::JudgedIn::child) {
            continue;
        }
        const std::string id(row.id);
        const IsolatedRun run =
            sandbox::run_isolated(isolation, child_main, {ChildTask::Kind::clause, id, line.driver, line.call_timeout},
                                  line.timeout, "clause " + id);
        if (const std::optional<int> status = check_stopped(line, outcome, run)) {
            return *status;
        }
        runs.add(line.driver, run);
        outcome.isolation = run.process.isolation;
        outcome.path = run.path;
        ClauseResult clause;
        clause.name = id;
        for (const sandbox::Message& message : run.messages) {
            const auto* verdict = std::get_if<sandbox::ClauseVerdict>(&message);
            if (verdict != nullptr && verdict->id == id) {
                clause.statement = verdict->statement;
                clause.passed = verdict->passed;
                clause.detail = verdict->detail;
                clause.failures = verdict->failures;
                clause.skipped = verdict->skipped;
            }
        }
        if (!run.finished) {
            clause.passed = false;
            clause.skipped = false;
            clause.detail = run.failure.value_or("its run ended early");
            clause.failures = {clause.detail};
        }
        // Those judged so far are printed when a later run stops the check.
        outcome.clauses.push_back(clause);
        judged.back() = std::move(clause);
    }
    const IsolatedRun mapping = sandbox::run_isolated(
        isolation, child_main, {ChildTask::Kind::camera_map, "", line.driver}, line.timeout, "the camera map");
    if (const std::optional<int> status = check_stopped(line, outcome, mapping)) {
        return *status;
    }
    runs.add(line.driver, mapping);
    runs.camera_map = tasks::read_camera_map(mapping.messages, mapping.failure, mapping.failed_in);
    outcome.camera_map = runs.camera_map;
    outcome.findings = runs.findings;
    const contract::StatementFacts facts{std::nullopt, line.call_timeout};
    outcome.clauses.clear();
    for (std::size_t i = 0; i < judged.size(); ++i) {
        outcome.clauses.push_back(judged[i] ? std::move(*judged[i])
                                            : judge_in_parent(contract::clause_rows()[i], runs, facts));
    }

    const int status = contract::failed_clauses(outcome.clauses) == 0 ? exit_ok : exit_clause_failed;
    const std::string out = line.json    ? reports::check_json(outcome)
                            : line.junit ? reports::check_junit(outcome)
                                         : reports::check_text(outcome);
    return finish(out, status);
}

int report(const CommandLine& line, Isolation& isolation) {
    constexpr std::string_view mode = "report";
    if (const std::optional<int> status = refused(line, mode)) {
        return *status;
    }
    const IsolatedRun run = sandbox::run_isolated(isolation, child_main, {ChildTask::Kind::report, "", line.driver},
                                                  line.timeout, "the report");
    if (const int signal_number = sandbox::interrupting_signal()) {
        return exit_interrupted + signal_number;
    }
    if (not_started(run)) {
        return fail(line, mode,
                    {.error = "the probe could not run the report: " + run.process.start_error,
                     .more = "",
                     .status = exit_probe_failed});
    }
    if (!run.loaded) {
        return not_loaded(line, mode, run);
    }
    // The functions found are those the file exports; the loader must agree.
    ExportFacts exports;
    exports.compare(line.driver, run);
    const std::vector<std::string>& missing = exports.file->missing ? *exports.file->missing : run.missing;
    if (missing.size() == host::function_count) {
        return fail(line, mode,
                    {.error = run.path + ": not a vistrel driver: it exports none of the " +
                              std::to_string(host::function_count) + " functions",
                     .more = "",
                     .members = [&](JsonWriter& json) { json.key("path").string(run.path); },
                     .status = exit_not_a_driver});
    }
    reports::Report report;
    report.path = run.path;
    report.missing = missing;
    report.isolation = run.process.isolation;
    for (const sandbox::Message& message : run.messages) {
        reports::add_fact(report, message);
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
    const std::vector<std::string> defects = reports::report_defects(report);
    findings.insert(findings.end(), defects.begin(), defects.end());

    int status = exit_ok;
    std::optional<std::string> error;
    if (!findings.empty()) {
        status = exit_clause_failed;
        error = "the driver failed during the report: " + findings.front();
    } else if (!missing.empty()) {
        status = exit_not_a_driver;
        error = std::to_string(missing.size()) + " of the " + std::to_string(host::function_count) +
                " functions of the interface are missing";
    }
    return finish(line.json ? reports::report_json(report, findings, error) : reports::report_text(report, findings),
                  status);
}

}  // namespace

int run_probe(std::vector<std::string> words) {
    std::vector<char*> pointers(words.size());
    std::transform(words.begin(), words.end(), pointers.begin(), [](std::string& word) { return word.data(); });
    const std::span<char*> all(pointers);
    if (all.size() > 1 && std::string_view(all[1]) == sandbox::isolated_run_argument) {
        return child_main(all.subspan(2));
    }
    const std::span<char*> given = all.empty() ? all : all.subspan(1);
    const std::vector<std::string_view> arguments(given.begin(), given.end());
    const CommandLine line = command_line::parse(arguments);
    // A closed output is a failed write (exit 5), and an interruption ends
    // the children before the probe.
    sandbox::handle_interruptions();
    Isolation isolation = sandbox::isolation_with_memory_bound(line.memory_mib);
    if (line.error) {
        diagnose(printable(*line.error) + "\nTry 'vistrel-probe --help' for more information.");
        if (!line.json) {
            return exit_usage;
        }
        JsonWriter json;
        json.begin_object();
        reports::json_header(json, std::nullopt);
        json.key("error").string(*line.error);
        json.end_object();
        return finish(json.text() + "\n", exit_usage);
    }
    if (line.mode == Mode::help) {
        return finish(help_text(), exit_ok);
    }
    if (line.mode == Mode::version) {
        return finish(version_text(), exit_ok);
    }
    return line.mode == Mode::check ? check(line, isolation) : report(line, isolation);
}

}  // namespace vistrel::probe

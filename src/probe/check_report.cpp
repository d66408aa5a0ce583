// SPDX-License-Identifier: MIT
#include "check_report.hpp"

#include <algorithm>
#include <string_view>

#include "json_text.hpp"
#include "text_escaping.hpp"

namespace vistrel_probe {
namespace {

// How many of a failed clause's failures the text shows: the first on the
// clause's line, the others on lines of their own, then the count.
constexpr std::size_t failures_shown = 3;

// The camera map's lines of the text report.
std::string camera_map_text(const CameraMap& map) {
    // The reason in map.detail is shown only on this path, and any operations or contradictions
    // are left out of the text; the JSON form still lists the operations whatever this flag says.
    if (!map.opened) {
        return "camera 0:  no camera could be opened: " + printable(map.detail) + "\n";
    }
    std::string out = "camera 0:  opened; what each operation did:\n";
    for (const OperationVerdict& operation : map.operations) {
        const std::string verdict = verdict_text(operation.verdict);
        // Looked up by the operation's exact name, so an entry whose name matches no operation
        // never shows.
        const auto contradiction = map.contradictions.find(operation.name);
        // The verdict and its padding fill 17 columns: one of 6 characters gets 11 spaces. The min
        // keeps the unsigned subtraction from wrapping, and a verdict of 16 or more characters
        // still gets one space. A contradiction follows the detail after "; ", or takes the ": "
        // itself when there is no detail.
        out += "  " + verdict + std::string(17 - std::min<std::size_t>(verdict.size(), 16), ' ') + operation.name +
               (operation.detail.empty() ? "" : ": " + printable(operation.detail)) +
               (contradiction == map.contradictions.end()
                    ? ""
                    : (operation.detail.empty() ? ": " : "; ") + std::string("a contradiction, since ") +
                          printable(contradiction->second)) +
               "\n";
    }
    return out;
}

// The camera map as the JSON object's member camera_map.
std::string camera_map_json(const CameraMap& map) {
    // Two objects are opened here, the map and its operations, and the return closes both. The
    // detail is null once a camera opened, even if map.detail holds text.
    std::string out = R"({"opened":)" + std::string(map.opened ? "true" : "false") +
                      ",\"detail\":" + (map.opened ? std::string("null") : json_string(map.detail)) +
                      ",\"operations\":{";
    for (std::size_t i = 0; i < map.operations.size(); ++i) {
        const OperationVerdict& operation = map.operations[i];
        // The operation's name is the member's key, so names have to be unique within the map for
        // a reader to see every entry.
        out += std::string(i > 0 ? "," : "") + json_string(operation.name) +
               ":{\"verdict\":" + json_string(verdict_text(operation.verdict)) +
               ",\"detail\":" + (operation.detail.empty() ? std::string("null") : json_string(operation.detail));
        const auto contradiction = map.contradictions.find(operation.name);
        out += ",\"contradiction\":" +
               (contradiction == map.contradictions.end() ? std::string("null") : json_string(contradiction->second)) +
               "}";
    }
    return out + "}}";
}

std::string clause_json(const ClauseResult& clause) {
    // A skipped clause keeps its detail even if its passed flag is set; only one that really
    // passed gets null.
    std::string out =
        "{\"id\":" + json_string(clause.name) +
        ",\"statement\":" + (clause.statement.empty() ? std::string("null") : json_string(clause.statement)) +
        ",\"state\":" + json_string(clause_state(clause)) +
        ",\"detail\":" + (clause.passed && !clause.skipped ? std::string("null") : json_string(clause.detail)) +
        ",\"failures\":[";
    // No cap applies here, unlike in the text report, which points to this list for the rest.
    for (std::size_t i = 0; i < clause.failures.size(); ++i) {
        out += (i > 0 ? "," : "") + json_string(clause.failures[i]);
    }
    return out + "]}";
}

}  // namespace

std::string_view clause_state(const ClauseResult& clause) {
    // Skipped is tested first, so it wins over either value of passed. The views are of string
    // literals and outlive the clause.
    return clause.skipped ? "skipped" : clause.passed ? "passed" : "failed";
}

std::string check_text(const CheckOutcome& outcome) {
    const std::vector<ClauseResult>& clauses = outcome.clauses;
    // The widest name sets the column, so the padding's subtraction below cannot wrap: with names
    // of 4 and 9 characters, the first gets 7 spaces and the second 2.
    std::size_t name_width = 0;
    for (const ClauseResult& clause : clauses) {
        name_width = std::max(name_width, clause.name.size());
    }
    std::string out = "driver:  " + printable(outcome.path) + "\n";
    if (!outcome.isolation.empty()) {
        out += "isolation:  " + outcome.isolation + "\n";
    }
    for (const ClauseResult& clause : clauses) {
        out += std::string(clause_state(clause)) + "  ";
        // A clause whose run ended before it told its statement shows what ended it.
        out += clause.name + std::string(name_width - clause.name.size() + 2, ' ') + printable(clause.statement);
        if (!clause.passed || clause.skipped) {
            out += (clause.statement.empty() ? "" : ": ") + printable(clause.detail);
        }
        out += "\n";
        // The loop starts at 1 because the clause's own line stands for the first failure. With 5
        // failures, shown is 3: two "also" lines follow, then "5 failures in all" with the hint at
        // --json. With exactly 3 the hint is left out.
        if (clause.failures.size() > 1) {
            const std::size_t shown = std::min(clause.failures.size(), failures_shown);
            for (std::size_t i = 1; i < shown; ++i) {
                out += "          also: " + printable(clause.failures[i]) + "\n";
            }
            out += "          " + std::to_string(clause.failures.size()) + " failures in all" +
                   (shown < clause.failures.size() ? " (--json lists every one)" : "") + "\n";
        }
    }
    out += camera_map_text(outcome.camera_map);
    const std::size_t failed = failed_clauses(clauses);
    const std::size_t skipped = skipped_clauses(clauses);
    // Skipped clauses count neither for nor against the driver: 10 clauses with 2 skipped and 1
    // failed give "7 of 8 clauses passed, 2 skipped". This relies on no clause being counted as
    // both failed and skipped.
    const std::size_t judged = clauses.size() - skipped;
    out += "result:  " + std::to_string(judged - failed) + " of " + std::to_string(judged) + " clauses passed" +
           (skipped == 0 ? "" : ", " + std::to_string(skipped) + " skipped") + "\n";
    return out;
}

std::string check_json(const CheckOutcome& outcome) {
    const std::vector<ClauseResult>& clauses = outcome.clauses;
    // The header has to supply members without a brace or a trailing comma, since both are added
    // around it here.
    std::string out = "{" + json_header("check") + ",\"path\":" + json_string(outcome.path) + ",\"clauses\":[";
    for (std::size_t i = 0; i < clauses.size(); ++i) {
        out += std::string(i > 0 ? "," : "") + clause_json(clauses[i]);
    }
    out += "],\"camera_map\":" + camera_map_json(outcome.camera_map) + ",\"findings\":[";
    for (std::size_t i = 0; i < outcome.findings.size(); ++i) {
        out += (i > 0 ? "," : "") + json_string(outcome.findings[i]);
    }
    const std::size_t failed = failed_clauses(clauses);
    const std::size_t skipped = skipped_clauses(clauses);
    out += "],\"passed\":" + std::to_string(clauses.size() - failed - skipped) +
           ",\"failed\":" + std::to_string(failed) + ",\"skipped\":" + std::to_string(skipped);
    // Unlike the members that become null, this one is absent when empty, so a reader must allow
    // for the missing key.
    if (!outcome.isolation.empty()) {
        out += ",\"isolation\":" + json_string(outcome.isolation);
    }
    // An error of the run itself takes precedence over the count of failed clauses; null means
    // that there was neither. The count is out of the clauses not skipped, as in the text report.
    out += ",\"error\":" +
           (!outcome.error.empty() ? json_string(outcome.error)
            : failed == 0          ? std::string("null")
                          : json_string(std::to_string(failed) + " of " + std::to_string(clauses.size() - skipped) +
                                        " clauses of the contract failed")) +
           "}\n";
    return out;
}

// Builds the report from the path, the clauses and the camera map alone; the outcome's error,
// findings and isolation do not appear in it.
std::string check_junit(const CheckOutcome& outcome) {
    const std::size_t failed = failed_clauses(outcome.clauses);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites>\n";
    // Here tests counts every clause, skipped ones too, unlike the text's result line. The raw
    // string begins with the quote that closes the failures attribute.
    out += "  <testsuite name=\"vistrel-probe --check " + xml_text(outcome.path) + "\" tests=\"" +
           std::to_string(outcome.clauses.size()) + "\" failures=\"" + std::to_string(failed) +
           R"(" errors="0" skipped=")" + std::to_string(skipped_clauses(outcome.clauses)) + "\">\n";
    for (const ClauseResult& clause : outcome.clauses) {
        out += R"(    <testcase classname="vistrel.contract" name=")" + xml_text(clause.name) + "\"";
        // Tested before passed, in the same order as clause_state, so that the elements agree with
        // the states in the other reports.
        if (clause.skipped) {
            out += ">\n      <skipped message=\"" + xml_text(clause.detail) + "\"/>\n    </testcase>\n";
            continue;
        }
        if (clause.passed) {
            out += "/>\n";
            continue;
        }
        // The detail goes into the attribute and the statement into the body; the clause's list of
        // failures is not written.
        out += ">\n      <failure message=\"" + xml_text(clause.detail) + "\">" + xml_text(clause.statement) +
               "</failure>\n    </testcase>\n";
    }
    // The camera map, as the text report tells it.
    out += "    <system-out>" + xml_text(camera_map_text(outcome.camera_map)) + "</system-out>\n";
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

}  // namespace vistrel_probe

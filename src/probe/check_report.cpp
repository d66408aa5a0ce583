// SPDX-License-Identifier: MIT
#include "check_report.hpp"

#include <algorithm>

#include "driver_text.hpp"
#include "json_text.hpp"

namespace vistrel_probe {

std::string check_text(const CheckOutcome& outcome) {
    const std::vector<ClauseResult>& clauses = outcome.clauses;
    std::size_t name_width = 0;
    for (const ClauseResult& clause : clauses) {
        name_width = std::max(name_width, clause.name.size());
    }
    std::string out = "driver:  " + printable(outcome.path) + "\n";
    for (const ClauseResult& clause : clauses) {
        out += clause.passed ? "passed  " : "failed  ";
        // A clause whose run ended before it told its statement shows what ended it.
        out += clause.name + std::string(name_width - clause.name.size() + 2, ' ') + printable(clause.statement);
        if (!clause.passed) {
            out += (clause.statement.empty() ? "" : ": ") + printable(clause.detail);
        }
        out += "\n";
    }
    const CameraMap& map = outcome.camera_map;
    if (!map.opened) {
        out += "camera 0:  no camera could be opened: " + printable(map.detail) + "\n";
    } else {
        out += "camera 0:  opened; what each operation did:\n";
        for (const OperationVerdict& operation : map.operations) {
            const std::string verdict = verdict_text(operation.verdict);
            out += "  " + verdict + std::string(17 - std::min<std::size_t>(verdict.size(), 16), ' ') + operation.name +
                   (operation.detail.empty() ? "" : ": " + printable(operation.detail)) + "\n";
        }
    }
    const std::size_t failed = failed_clauses(clauses);
    out += "result:  " + std::to_string(clauses.size() - failed) + " of " + std::to_string(clauses.size()) +
           " clauses passed\n";
    return out;
}

std::string check_json(const CheckOutcome& outcome) {
    const std::vector<ClauseResult>& clauses = outcome.clauses;
    std::string out = "{" + json_header("check") + ",\"path\":" + json_string(outcome.path) + ",\"clauses\":[";
    for (std::size_t i = 0; i < clauses.size(); ++i) {
        const ClauseResult& clause = clauses[i];
        out += std::string(i > 0 ? "," : "") + "{\"id\":" + json_string(clause.name) +
               ",\"statement\":" + (clause.statement.empty() ? std::string("null") : json_string(clause.statement)) +
               ",\"passed\":" + (clause.passed ? "true" : "false") +
               ",\"detail\":" + (clause.passed ? std::string("null") : json_string(clause.detail)) + "}";
    }
    const CameraMap& map = outcome.camera_map;
    out += R"(],"camera_map":{"opened":)" + std::string(map.opened ? "true" : "false") +
           ",\"detail\":" + (map.opened ? std::string("null") : json_string(map.detail)) + ",\"operations\":{";
    for (std::size_t i = 0; i < map.operations.size(); ++i) {
        const OperationVerdict& operation = map.operations[i];
        out += std::string(i > 0 ? "," : "") + json_string(operation.name) +
               ":{\"verdict\":" + json_string(verdict_text(operation.verdict)) +
               ",\"detail\":" + (operation.detail.empty() ? std::string("null") : json_string(operation.detail)) + "}";
    }
    out += "}},\"findings\":[";
    for (std::size_t i = 0; i < outcome.findings.size(); ++i) {
        out += (i > 0 ? "," : "") + json_string(outcome.findings[i]);
    }
    const std::size_t failed = failed_clauses(clauses);
    out += "],\"passed\":" + std::to_string(clauses.size() - failed) + ",\"failed\":" + std::to_string(failed);
    out += ",\"error\":" +
           (failed == 0 ? std::string("null")
                        : json_string(std::to_string(failed) + " of " + std::to_string(clauses.size()) +
                                      " clauses of the contract failed")) +
           "}\n";
    return out;
}

}  // namespace vistrel_probe

// SPDX-License-Identifier: MIT
#include "check_report.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "driver_text.hpp"
#include "json_text.hpp"
#include "utf8_text.hpp"

namespace vistrel_probe {

std::string check_text(const CheckOutcome& outcome) {
    const std::vector<ClauseResult>& clauses = outcome.clauses;
    std::size_t name_width = 0;
    for (const ClauseResult& clause : clauses) {
        name_width = std::max(name_width, clause.name.size());
    }
    std::string out = "driver:  " + printable(outcome.path) + "\n";
    if (!outcome.isolation.empty()) {
        out += "isolation:  " + outcome.isolation + "\n";
    }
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
    if (!outcome.isolation.empty()) {
        out += ",\"isolation\":" + json_string(outcome.isolation);
    }
    out += ",\"error\":" +
           (!outcome.error.empty() ? json_string(outcome.error)
            : failed == 0          ? std::string("null")
                                   : json_string(std::to_string(failed) + " of " + std::to_string(clauses.size()) +
                                                 " clauses of the contract failed")) +
           "}\n";
    return out;
}

namespace {

// `text` as XML character data or an attribute's value.
std::string xml_text(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        std::uint32_t code_point = 0;
        const std::size_t length = utf8_sequence(text, code_point);
        const bool allowed = length > 0 && (code_point >= 0x20U || code_point == '\t' || code_point == '\n') &&
                             code_point != 0xFFFEU && code_point != 0xFFFFU;
        if (!allowed) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            text.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        switch (code_point) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace

std::string check_junit(const CheckOutcome& outcome) {
    const std::size_t failed = failed_clauses(outcome.clauses);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites>\n";
    out += "  <testsuite name=\"vistrel-probe --check " + xml_text(outcome.path) + "\" tests=\"" +
           std::to_string(outcome.clauses.size()) + "\" failures=\"" + std::to_string(failed) + "\" errors=\"0\">\n";
    for (const ClauseResult& clause : outcome.clauses) {
        out += R"(    <testcase classname="vistrel.contract" name=")" + xml_text(clause.name) + "\"";
        if (clause.passed) {
            out += "/>\n";
            continue;
        }
        out += ">\n      <failure message=\"" + xml_text(clause.detail) + "\">" + xml_text(clause.statement) +
               "</failure>\n    </testcase>\n";
    }
    // The camera map, as the text report tells it.
    const std::string text = check_text(outcome);
    const std::size_t map_at = text.find("\ncamera 0:  ");
    const std::size_t tally_at = text.rfind("\nresult:  ");
    if (map_at != std::string::npos && tally_at != std::string::npos && tally_at > map_at) {
        out += "    <system-out>" + xml_text(text.substr(map_at + 1, tally_at - map_at)) + "</system-out>\n";
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

}  // namespace vistrel_probe

// SPDX-License-Identifier: MIT
#include "reports/check.hpp"

#include <algorithm>
#include <string_view>

#include "reports/json_writer.hpp"
#include "reports/text_escaping.hpp"

namespace vistrel::probe::reports {

using contract::ClauseResult;
using contract::failed_clauses;
using contract::skipped_clauses;
using sandbox::OperationVerdict;
using tasks::CameraMap;
using tasks::verdict_text;

namespace {

// How many of a failed clause's failures the text shows: the first on the
// clause's line, the others on lines of their own, then the count.
constexpr std::size_t failures_shown = 3;

// The camera map's lines of the text report.
std::string camera_map_text(const CameraMap& map) {
    if (!map.opened) {
        return "camera 0:  no camera could be opened: " + printable(map.detail) + "\n";
    }
    std::string out = "camera 0:  opened; what each operation did:\n";
    for (const OperationVerdict& operation : map.operations) {
        const std::string verdict = verdict_text(operation.verdict);
        const auto contradiction = map.contradictions.find(operation.name);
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

// The camera map as the JSON object's member camera_map, each operation
// with the contradiction that marks it, or null.
void camera_map_json(JsonWriter& json, const CameraMap& map) {
    json.begin_object().key("opened").boolean(map.opened);
    json.key("detail");
    if (map.opened) {
        json.null();
    } else {
        json.string(map.detail);
    }
    json.key("operations").begin_object();
    for (const OperationVerdict& operation : map.operations) {
        json.key(operation.name).begin_object().key("verdict").string(verdict_text(operation.verdict));
        json.key("detail");
        if (operation.detail.empty()) {
            json.null();
        } else {
            json.string(operation.detail);
        }
        const auto contradiction = map.contradictions.find(operation.name);
        json.key("contradiction");
        if (contradiction == map.contradictions.end()) {
            json.null();
        } else {
            json.string(contradiction->second);
        }
        json.end_object();
    }
    json.end_object().end_object();
}

// One clause of the check's JSON, with every failure beside the detail.
void clause_json(JsonWriter& json, const ClauseResult& clause) {
    json.begin_object().key("id").string(clause.name);
    json.key("statement");
    if (clause.statement.empty()) {
        json.null();
    } else {
        json.string(clause.statement);
    }
    json.key("state").string(clause_state(clause));
    json.key("detail");
    if (clause.passed && !clause.skipped) {
        json.null();
    } else {
        json.string(clause.detail);
    }
    json.key("failures").strings(clause.failures);
    json.end_object();
}

}  // namespace

std::string_view clause_state(const ClauseResult& clause) {
    return clause.skipped ? "skipped" : clause.passed ? "passed" : "failed";
}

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
        out += std::string(clause_state(clause)) + "  ";
        // A clause whose run ended before it told its statement shows what ended it.
        out += clause.name + std::string(name_width - clause.name.size() + 2, ' ') + printable(clause.statement);
        if (!clause.passed || clause.skipped) {
            out += (clause.statement.empty() ? "" : ": ") + printable(clause.detail);
        }
        out += "\n";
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
    const std::size_t judged = clauses.size() - skipped;
    out += "result:  " + std::to_string(judged - failed) + " of " + std::to_string(judged) + " clauses passed" +
           (skipped == 0 ? "" : ", " + std::to_string(skipped) + " skipped") + "\n";
    return out;
}

std::string check_json(const CheckOutcome& outcome) {
    const std::vector<ClauseResult>& clauses = outcome.clauses;
    JsonWriter json;
    json.begin_object();
    json_header(json, "check");
    json.key("path").string(outcome.path);
    json.key("clauses").begin_array();
    for (const ClauseResult& clause : clauses) {
        clause_json(json, clause);
    }
    json.end_array();
    json.key("camera_map");
    camera_map_json(json, outcome.camera_map);
    json.key("findings").strings(outcome.findings);
    const std::size_t failed = failed_clauses(clauses);
    const std::size_t skipped = skipped_clauses(clauses);
    json.key("passed").number(static_cast<std::int64_t>(clauses.size() - failed - skipped));
    json.key("failed").number(static_cast<std::int64_t>(failed));
    json.key("skipped").number(static_cast<std::int64_t>(skipped));
    if (!outcome.isolation.empty()) {
        json.key("isolation").string(outcome.isolation);
    }
    json.key("error");
    if (!outcome.error.empty()) {
        json.string(outcome.error);
    } else if (failed == 0) {
        json.null();
    } else {
        json.string(std::to_string(failed) + " of " + std::to_string(clauses.size() - skipped) +
                    " clauses of the contract failed");
    }
    json.end_object();
    return json.text() + "\n";
}

std::string check_junit(const CheckOutcome& outcome) {
    const std::size_t failed = failed_clauses(outcome.clauses);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites>\n";
    out += "  <testsuite name=\"vistrel-probe --check " + xml_text(outcome.path) + "\" tests=\"" +
           std::to_string(outcome.clauses.size()) + "\" failures=\"" + std::to_string(failed) +
           R"(" errors="0" skipped=")" + std::to_string(skipped_clauses(outcome.clauses)) + "\">\n";
    for (const ClauseResult& clause : outcome.clauses) {
        out += R"(    <testcase classname="vistrel.contract" name=")" + xml_text(clause.name) + "\"";
        if (clause.skipped) {
            out += ">\n      <skipped message=\"" + xml_text(clause.detail) + "\"/>\n    </testcase>\n";
            continue;
        }
        if (clause.passed) {
            out += "/>\n";
            continue;
        }
        out += ">\n      <failure message=\"" + xml_text(clause.detail) + "\">" + xml_text(clause.statement) +
               "</failure>\n    </testcase>\n";
    }
    // The camera map, as the text report tells it.
    out += "    <system-out>" + xml_text(camera_map_text(outcome.camera_map)) + "</system-out>\n";
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

}  // namespace vistrel::probe::reports

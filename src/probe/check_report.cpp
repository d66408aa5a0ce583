// SPDX-License-Identifier: MIT
// The outcome of vistrel-probe --check, as text and as JSON.
#include <algorithm>

#include "contract_check.hpp"
#include "json_text.hpp"

namespace vistrel_probe {

std::string check_text(const std::string& path, const std::vector<ClauseResult>& clauses) {
    std::size_t name_width = 0;
    for (const ClauseResult& clause : clauses) {
        name_width = std::max(name_width, clause.name.size());
    }
    std::string out = "driver:  " + path + "\n";
    for (const ClauseResult& clause : clauses) {
        out += clause.passed ? "passed  " : "failed  ";
        out += clause.name + std::string(name_width - clause.name.size() + 2, ' ') + clause.statement;
        if (!clause.passed) {
            out += ": " + clause.detail;
        }
        out += "\n";
    }
    const std::size_t failed = failed_clauses(clauses);
    out += "result:  " + std::to_string(clauses.size() - failed) + " of " + std::to_string(clauses.size()) +
           " clauses passed\n";
    return out;
}

std::string check_json(const std::string& path, const std::vector<ClauseResult>& clauses) {
    std::string out = "{" + json_header("check") + ",\"path\":" + json_string(path) + ",\"clauses\":[";
    for (std::size_t i = 0; i < clauses.size(); ++i) {
        const ClauseResult& clause = clauses[i];
        out += std::string(i > 0 ? "," : "") + "{\"name\":" + json_string(clause.name) +
               ",\"statement\":" + json_string(clause.statement) + ",\"passed\":" + (clause.passed ? "true" : "false") +
               ",\"detail\":" + (clause.passed ? std::string("null") : json_string(clause.detail)) + "}";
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

// SPDX-License-Identifier: MIT
// One clause as it is being checked: it fails on its first failure, keeps
// every one, and its detail tells the first.
#pragma once

#include <string>
#include <utility>

#include "clauses.hpp"

namespace vistrel::contract {

class ClauseBuilder {
  public:
    ClauseBuilder(std::string_view name, std::string statement) {
        result_.name = std::string(name);
        result_.statement = std::move(statement);
    }

    void fail(const std::string& why) {
        if (result_.passed) {
            result_.passed = false;
            result_.skipped = false;
            result_.detail = why;
        }
        result_.failures.push_back(why);
    }

    // A call the clause could not make, because an earlier one had not
    // returned: the clause fails unchecked.
    void not_checked(const std::string& blocked) {
        if (result_.passed) {
            result_.passed = false;
            result_.detail = "not checked: " + blocked + " had not returned";
        }
        blocked_ = blocked;
        ++unchecked_;
    }

    // Nothing to judge: the clause neither passes nor fails, and says why.
    // A failure before or after stands.
    void skip(const std::string& why) {
        if (result_.passed && !result_.skipped) {
            result_.skipped = true;
            result_.detail = why;
        }
    }

    // What the judging found out that the statement tells, on a pass too.
    void amend_statement(const std::string& addition) { result_.statement += addition; }

    [[nodiscard]] bool passed() const { return result_.passed; }

    ClauseResult finish() {
        if (result_.failures.empty() && !result_.passed) {
            result_.failures.push_back(result_.detail);
        } else if (!result_.failures.empty() && unchecked_ > 0) {
            result_.detail += ", and " + std::to_string(unchecked_) + " calls after " +
                              (result_.detail.starts_with(blocked_) ? std::string("it") : blocked_) + " were not made";
        }
        return std::move(result_);
    }

  private:
    ClauseResult result_;
    int unchecked_ = 0;
    std::string blocked_;
};

}  // namespace vistrel::contract

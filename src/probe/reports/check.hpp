// SPDX-License-Identifier: MIT
// The outcome of vistrel-probe --check, as text and as JSON: the clauses,
// each passed, failed or skipped, the camera map, and what the driver did
// besides.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "clauses.hpp"
#include "tasks/camera_map.hpp"

namespace vistrel::probe::reports {

struct CheckOutcome {
    std::string path;
    std::vector<contract::ClauseResult> clauses;
    tasks::CameraMap camera_map;
    std::vector<std::string> findings;  // output and processes of the driver, in every run
    std::string isolation;              // how each run was isolated (IsolatedProcess::isolation)
    std::string error;                  // the probe's own failure, which ended the check early
};

// How a clause ended: "passed", "failed", or "skipped" when it had nothing
// to judge.
std::string_view clause_state(const contract::ClauseResult& clause);

// The clauses as text, one line each, after the driver's path, then the
// camera map, and a last line with the tally.
std::string check_text(const CheckOutcome& outcome);

// The same as one JSON object; its error member is null when every clause
// passed.
std::string check_json(const CheckOutcome& outcome);

// The same as a JUnit XML report, for CI systems that read those: one test
// suite, one test case per clause (a failed one with its detail, a skipped
// one with its reason), and the
// camera map as the suite's system-out. Its texts are XML 1.0: every byte
// that is not part of well-formed UTF-8, and every control character but
// tab and newline, becomes U+FFFD.
std::string check_junit(const CheckOutcome& outcome);

}  // namespace vistrel::probe::reports

// SPDX-License-Identifier: MIT
// vistrel-probe --check: the contract of the vistrel family, run against any
// driver as clauses that each pass or fail. It holds only what the header
// says every driver does, and calls every function through the interface
// table, each call on a worker thread with a bound, so that a driver that
// blocks fails a clause instead of hanging the check.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vistrel_host.hpp"

namespace vistrel_probe {

// How long the check waits for any one call of the driver.
inline constexpr std::chrono::milliseconds call_bound{2000};

struct ClauseResult {
    std::string name;       // a short name to refer to the clause by
    std::string statement;  // what the driver must do
    bool passed = true;
    std::string detail;  // on failure, what the driver did instead
};

// Runs every clause against the driver `library` holds, in this process,
// which must have made no call into it yet. When a call does not return, the
// library is kept loaded (a thread is still inside it) and the clauses after
// it fail unchecked.
std::vector<ClauseResult> check_contract(vistrel_host::DriverLibrary& library,
                                         std::chrono::milliseconds bound = call_bound);

// The ids of the clauses, in the order check_contract() gives them.
std::vector<std::string> clause_ids();

// The result of the clause `id` on the driver `library` holds (the check
// runs up to it), or nothing when no clause has that id.
std::optional<ClauseResult> run_clause(vistrel_host::DriverLibrary& library, std::string_view id,
                                       std::chrono::milliseconds bound = call_bound);

// The number of clauses that failed.
std::size_t failed_clauses(const std::vector<ClauseResult>& clauses);

}  // namespace vistrel_probe

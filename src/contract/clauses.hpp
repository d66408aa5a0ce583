// SPDX-License-Identifier: MIT
// The contract of the vistrel family as clauses that each pass or fail, run
// against any loaded driver. It holds only what the header says every driver
// does, and calls every function through the interface table and the one
// guarded call (guarded_call.hpp), so that a driver that blocks fails a
// clause instead of hanging the check. vistrel-probe --check runs them; the
// tests run them against the blank driver.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "guarded_call.hpp"
#include "vistrel_host.hpp"

namespace vistrel::contract {

struct ClauseResult {
    std::string name;       // the clause's id, which stays the same from one version to the next
    std::string statement;  // what the driver must do
    bool passed = true;
    bool skipped = false;  // it had nothing to judge: it did not fail, and did not pass
    std::string detail;    // on failure, what the driver did instead; skipped, why
};

// The ids of the clauses, in the order a check runs them, from the table of
// clauses (clauses.cpp). Those from message-form on are judged after
// vistrel_shutdown, over every call the others made.
std::span<const std::string_view> clause_ids();

// Runs every clause against the driver `library` holds, in this process,
// which must have made no call into it yet. When a call does not return, the
// library is kept loaded (a thread is still inside it) and the clauses after
// it fail unchecked.
std::vector<ClauseResult> check_contract(vistrel::host::DriverLibrary& library,
                                         std::chrono::milliseconds bound = call_bound);

// Runs the clause `id` alone, with the calls it is over: the calls of the
// clauses before it that it needs (vistrel_get_num_cameras for the refusals),
// or, for those over every call, the calls of them all. Nothing when no
// clause has that id. "fresh-state" needs a process that has made no call
// into the driver yet; the others hold in any.
std::optional<ClauseResult> check_clause(vistrel::host::DriverLibrary& library, std::string_view id,
                                         std::chrono::milliseconds bound = call_bound);

// The number of clauses that failed, and of those skipped.
std::size_t failed_clauses(const std::vector<ClauseResult>& clauses);
std::size_t skipped_clauses(const std::vector<ClauseResult>& clauses);

}  // namespace vistrel::contract

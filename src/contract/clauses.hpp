// SPDX-License-Identifier: MIT
// The contract of the vistrel family as clauses that each pass or fail. It
// holds only what the header says every driver does. The clauses are one
// table (clauses.cpp), a row each: its id, its statement and where it is
// judged. Those judged in the child run against any loaded driver, in the
// process that loaded it, and call every function through the interface
// table and the one guarded call (guarded_call.hpp), so that a driver that
// blocks fails a clause instead of hanging the check. Those judged in the
// parent are judged by the host that ran the children, from what it saw of
// them (the driver's file, its output, how each child ended): the contract
// states them, and vistrel-probe registers their judges. vistrel-probe
// --check reports every row; the tests run the child's against the blank
// driver.
#pragma once

#include <chrono>
#include <cstdint>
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
    bool skipped = false;               // it had nothing to judge: it did not fail, and did not pass
    std::string detail;                 // on failure, what the driver did instead (the first of failures); skipped, why
    std::vector<std::string> failures;  // on failure, every instance, the first being the detail's
};

// Where a clause is judged: in the child process that loaded the driver, or
// in the parent, from what it saw of the children.
enum class JudgedIn { child, parent };

// What a statement names that a run learns: the count of cameras the driver
// gave (the camera numbers it must refuse follow from it) and the bound on
// each call.
struct StatementFacts {
    std::optional<std::int32_t> camera_count;
    std::chrono::milliseconds bound = call_bound;
};

// One row of the table, as those who report the clauses see it.
struct ClauseRow {
    std::string_view id;  // stays the same from one version to the next
    JudgedIn judged_in;
    std::string (*statement)(const StatementFacts&);
};

// Every clause, in the order a check reports them. The child's run in that
// order too; those over every call (message-form on) are judged after
// vistrel_shutdown, over every call the others made.
std::span<const ClauseRow> clause_rows();

// The row whose id is `id`, or null.
const ClauseRow* find_clause(std::string_view id);

// Runs every clause judged in the child against the driver `library` holds,
// in this process,
// which must have made no call into it yet. When a call does not return, the
// library is kept loaded (a thread is still inside it) and the clauses after
// it fail unchecked.
std::vector<ClauseResult> check_contract(vistrel::host::DriverLibrary& library,
                                         std::chrono::milliseconds bound = call_bound);

// Runs the clause `id` alone, with the calls it is over: the calls of the
// clauses before it that it needs (vistrel_get_num_cameras for the refusals),
// or, for those over every call, the calls of them all. Nothing when no
// clause judged in the child has that id. "fresh-state" needs a process that has made no call
// into the driver yet; the others hold in any.
std::optional<ClauseResult> check_clause(vistrel::host::DriverLibrary& library, std::string_view id,
                                         std::chrono::milliseconds bound = call_bound);

// The number of clauses that failed, and of those skipped.
std::size_t failed_clauses(const std::vector<ClauseResult>& clauses);
std::size_t skipped_clauses(const std::vector<ClauseResult>& clauses);

}  // namespace vistrel::contract

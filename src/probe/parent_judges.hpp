// SPDX-License-Identifier: MIT
// The judges of the clauses the contract's table (clauses.hpp) says are
// judged in the parent: what the driver's file exports, the camera map,
// how each run's unload ended and what the driver did outside its calls.
// They are registered here, by the probe, so that the contract depends on
// nothing of it.
#pragma once

#include <span>
#include <string_view>

#include "clause_builder.hpp"
#include "clauses.hpp"
#include "run_facts.hpp"

namespace vistrel::probe {

struct ParentJudge {
    std::string_view id;
    void (*judge)(const CheckRuns& runs, contract::ClauseBuilder& clause);
};

// Every judge the probe registers, one for each clause judged in the parent.
std::span<const ParentJudge> parent_judges();

// The clause of `row` (one judged in the parent), judged on `runs`; a row
// with no judge registered fails, saying so.
contract::ClauseResult judge_in_parent(const contract::ClauseRow& row, const CheckRuns& runs,
                                       const contract::StatementFacts& facts);

}  // namespace vistrel::probe

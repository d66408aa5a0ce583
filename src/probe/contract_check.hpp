// SPDX-License-Identifier: MIT
// vistrel-probe --check: the contract's clauses (clauses.hpp), run one by one
// against the driver, each in a child process of the probe's own
// (src/probe/isolated_child.cpp); their report as text or JSON is
// src/probe/check_report.hpp.
#pragma once

#include "clauses.hpp"

namespace vistrel_probe {

using vistrel_contract::call_bound;
using vistrel_contract::check_clause;
using vistrel_contract::check_contract;
using vistrel_contract::clause_rows;
using vistrel_contract::ClauseResult;
using vistrel_contract::failed_clauses;
using vistrel_contract::skipped_clauses;

}  // namespace vistrel_probe

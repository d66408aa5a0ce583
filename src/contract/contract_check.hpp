// SPDX-License-Identifier: MIT
// vistrel-probe --check: the contract's clauses (clauses.hpp), run against
// the driver the probe loaded, and their report as text or JSON
// (src/probe/check_report.cpp).
#pragma once

#include <string>
#include <vector>

#include "clauses.hpp"

namespace vistrel_probe {

using vistrel_contract::call_bound;
using vistrel_contract::check_clause;
using vistrel_contract::check_contract;
using vistrel_contract::ClauseResult;
using vistrel_contract::failed_clauses;

// The clauses as text, one line each, after the driver's path, and a last
// line with the tally.
std::string check_text(const std::string& path, const std::vector<ClauseResult>& clauses);

// The same as one JSON object; its error member is null when every clause
// passed.
std::string check_json(const std::string& path, const std::vector<ClauseResult>& clauses);

}  // namespace vistrel_probe

// SPDX-License-Identifier: MIT
// What the probe's children do (sandbox/isolated_child.hpp), by the kind of
// their task: gather the report's facts, judge a clause of the contract, or
// map camera 0.
#pragma once

#include <span>

namespace vistrel::probe {

// The main() of a child: the arguments after isolated_run_argument.
int child_main(std::span<char* const> arguments);

}  // namespace vistrel::probe

// SPDX-License-Identifier: MIT
// The probe as a child of itself (child_process.hpp): it loads the driver,
// puts relays that announce every call between itself and the driver
// (announced_calls.hpp), does one task and tells the parent everything on
// the channel (channel.hpp). Its standard output and error are the driver's
// alone. The tasks:
//   report       gathers the report (probe_report.hpp);
//   clause ID    runs the contract's clause ID;
//   camera-map   opens camera 0 and calls every camera operation once
//                (camera_map.hpp).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel_probe {

// The arguments of a child that does `task` (with `task_argument`, "" for
// none) on the driver at `driver`, or on the blank driver where the probe
// finds it.
std::vector<std::string> child_arguments(std::string_view task, std::string_view task_argument,
                                         const std::optional<std::string>& driver);

// The child's main(): `arguments` are those after isolated_run_argument.
// It returns the child's exit status when no call is still inside the
// driver, so that the driver is unloaded and the child ends as any program
// does (valgrind counts what it leaves); else it ends the process itself.
int isolated_child(std::span<char* const> arguments);

}  // namespace vistrel_probe

// SPDX-License-Identifier: MIT
#include "child_tasks.hpp"

#include <optional>

#include "clauses.hpp"
#include "reports/report.hpp"
#include "sandbox/isolated_child.hpp"
#include "tasks/camera_map.hpp"

namespace vistrel::probe {
namespace {

// Runs the one task a child process was started for, against the driver library handed to it, and
// sends what it finds over the channel. child_main passes run_task to isolated_child as the
// function to run, so each kind of task reports through the same writer.
void run_task(host::DriverLibrary& library, const sandbox::ChildTask& task, sandbox::ChannelWriter& channel) {
    switch (task.kind) {
        case sandbox::ChildTask::Kind::report:
            reports::gather_report(library, [&channel](const sandbox::Message& fact) { channel.send(fact); });
            break;
        case sandbox::ChildTask::Kind::clause:
            if (const std::optional<contract::ClauseResult> clause =
                    contract::check_clause(library, task.argument, task.call_bound)) {
                // An empty result from check_clause sends no verdict, so the reader of the channel
                // must allow for a clause task that yields none.
                channel.send(sandbox::ClauseVerdict{clause->name, clause->statement, clause->passed, clause->detail,
                                                    clause->failures, clause->skipped});
            }
            break;
        case sandbox::ChildTask::Kind::camera_map:
            tasks::map_camera(library, channel);
            break;
    }
}

}  // namespace

int child_main(std::span<char* const> arguments) { return sandbox::isolated_child(arguments, run_task); }

}  // namespace vistrel::probe

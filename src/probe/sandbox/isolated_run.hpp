// SPDX-License-Identifier: MIT
// The parent's half of an isolated run: the child process
// (isolated_process.hpp) that runs the child's half (isolated_child.hpp), as
// the probe reads it back: whether the driver loaded, the messages the
// child sent, and, when it did not finish its task, how it ended and where:
// "killed by signal 11 in CamContext_get_frame_size", "exited with status 3
// in new_CamContext", "vistrel_get_driver_name did not return within 5000
// ms". A channel the driver spoilt ends the run too, with what was found
// there.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver_file/driver_loading.hpp"
#include "sandbox/isolated_process.hpp"
#include "sandbox/protocol.hpp"

namespace vistrel::probe::sandbox {

struct IsolatedRun {
    IsolatedProcess process;
    std::vector<Message> messages;  // the child's own, in the order sent
    bool loaded = false;            // the driver loaded
    std::string path;               // the file it loaded from
    std::vector<std::string> missing;
    bool load_failed = false;                    // it did not load; `attempts` tells why
    std::vector<driver_file::Attempt> attempts;  // the places tried, each with the loader's reason
    bool finished = false;  // the child did its task (and, for a driver that did not load, ended as it should)
    // When it did not finish: how the run ended, and where.
    std::optional<std::string> failure;
    bool failed_loading = false;  // it ended that way while the driver loaded
    std::string failed_in;        // the call it ended in, if any
    // When it finished its task but then did not unload the driver and exit
    // as it should: how and where it ended, after the name of the run.
    std::optional<std::string> unload_failure;
    // What the driver did besides: output, processes it started.
    std::vector<std::string> findings;
};

// Runs a child that does `task`, isolated as `isolation` tells, from `entry`
// where the child is a fork of this process (run_isolated_process()), for
// at most `bound`. `during` names the run in
// its findings ("the report", "clause name").
IsolatedRun run_isolated(Isolation& isolation, ChildEntry entry, const ChildTask& task, std::chrono::milliseconds bound,
                         std::string_view during);

}  // namespace vistrel::probe::sandbox

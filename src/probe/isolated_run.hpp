// SPDX-License-Identifier: MIT
// One isolated run (a child process, isolated_child.hpp) as the probe reads
// it back: whether the driver loaded, the messages the child sent, and,
// when it did not finish its task, how it ended and where: "killed by signal
// 11 in CamContext_get_frame_size", "exited with status 3 in
// new_CamContext", "vistrel_get_driver_name did not return within 5000 ms".
// A channel the driver spoilt ends the run too, with what was found there.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.hpp"
#include "driver_loading.hpp"
#include "protocol.hpp"

namespace vistrel_probe {

struct IsolatedRun {
    ChildRun child;
    std::vector<Message> messages;  // the child's own, in the order sent
    bool loaded = false;            // the driver loaded
    std::string path;               // the file it loaded from
    std::vector<std::string> missing;
    bool load_failed = false;       // it did not load; `attempts` tells why
    std::vector<Attempt> attempts;  // the places tried, each with the loader's reason
    bool finished = false;          // the child did its task (and, for a driver that did not load, ended as it should)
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

// Runs a child that does `task`, from `entry` where the child is a fork of
// this process (run_child()), for at most `bound`. `during` names the run in
// its findings ("the report", "clause name").
IsolatedRun run_isolated(ChildEntry entry, const ChildTask& task, std::chrono::milliseconds bound,
                         std::string_view during);

}  // namespace vistrel_probe

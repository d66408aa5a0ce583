// SPDX-License-Identifier: MIT
// What the probe learns of a driver from its runs, beside what the children
// tell: the exports its file holds, held against what each run's loader
// found, and, over the runs of a check, the driver's output and processes,
// how each unload ended and the camera map. The clauses judged in the
// parent (parent_judges.hpp) are judged on these.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver_file/driver_loading.hpp"
#include "sandbox/isolated_run.hpp"
#include "tasks/camera_map.hpp"

namespace vistrel::probe {

// The driver's exports as its file tells them, read once the driver has
// loaded; what the loader in a run found is held against them.
struct ExportFacts {
    std::optional<driver_file::FileExports> file;
    std::optional<std::string> disagreement;  // the first run whose loader saw otherwise

    // `driver`: the path given, or none for the blank driver the run found.
    void compare(const std::optional<std::string>& driver, const sandbox::IsolatedRun& run);
};

struct CheckRuns {
    ExportFacts exports;
    std::vector<std::string> findings;         // output and processes of the driver, in every run
    std::vector<std::string> unload_failures;  // how each run whose unload failed ended
    tasks::CameraMap camera_map;

    // Takes in what `run` showed besides its task's results.
    void add(const std::optional<std::string>& driver, const sandbox::IsolatedRun& run);
};

}  // namespace vistrel::probe

// SPDX-License-Identifier: MIT
#include "run_facts.hpp"

namespace vistrel::probe {

// Accumulates what successive runs reveal about a driver. Its file is read at the first comparison
// and kept for later runs; comparing stops after one disagreement, so the first is the one kept.
void ExportFacts::compare(const std::optional<std::string>& driver, const sandbox::IsolatedRun& run) {
    if (!file) {
        file = driver_file::exports_in_file(driver ? *driver : run.path);
    }
    if (file->missing && !disagreement) {
        disagreement = driver_file::exports_disagreement(*file->missing, run.missing);
    }
}

void CheckRuns::add(const std::optional<std::string>& driver, const sandbox::IsolatedRun& run) {
    exports.compare(driver, run);
    findings.insert(findings.end(), run.findings.begin(), run.findings.end());
    if (run.unload_failure) {
        unload_failures.push_back(*run.unload_failure);
    }
}

}  // namespace vistrel::probe

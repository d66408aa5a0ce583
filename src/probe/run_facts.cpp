// SPDX-License-Identifier: MIT
#include "run_facts.hpp"

namespace vistrel_probe {

void ExportFacts::compare(const std::optional<std::string>& driver, const IsolatedRun& run) {
    if (!file) {
        file = exports_in_file(driver ? *driver : run.path);
    }
    if (file->missing && !disagreement) {
        disagreement = exports_disagreement(*file->missing, run.missing);
    }
}

void CheckRuns::add(const std::optional<std::string>& driver, const IsolatedRun& run) {
    exports.compare(driver, run);
    findings.insert(findings.end(), run.findings.begin(), run.findings.end());
    if (run.unload_failure) {
        unload_failures.push_back(*run.unload_failure);
    }
}

}  // namespace vistrel_probe

// SPDX-License-Identifier: MIT
// The probe's report on a driver: its name, which functions of the interface
// it exports, its cameras and what opening them gives, with the driver's own
// error messages; as text or as one JSON object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vistrel.h"
#include "vistrel_host.hpp"

namespace vistrel_probe {

// The outcome of one call into the driver: whether it raised an error, and
// the message it left.
struct Outcome {
    bool failed = false;
    std::string message;
};

struct CameraInfo {
    int32_t index = 0;
    std::optional<VistrelCameraInfo> info;  // empty when the driver refused
    Outcome outcome;
};

struct OpenAttempt {
    int32_t device_number = 0;
    bool opened = false;
    Outcome outcome;
};

// Everything the probe learns about one driver.
struct Report {
    std::string path;
    std::vector<std::string> missing;
    std::optional<std::string> name;
    std::optional<int32_t> camera_count;
    std::vector<CameraInfo> cameras;
    std::vector<OpenAttempt> opens;
};

// Calls the driver at `path`, loaded as `library`, for everything the report
// tells.
Report gather_report(const std::string& path, const vistrel_host::DriverLibrary& library);

std::string report_text(const Report& report);

// The report as one JSON object; `error` is its error member (null when the
// driver exports the whole interface).
std::string report_json(const Report& report, const std::optional<std::string>& error);

}  // namespace vistrel_probe

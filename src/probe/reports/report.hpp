// SPDX-License-Identifier: MIT
// The probe's report on a driver: its name, which functions of the interface
// it exports, its cameras and what opening them gives, with the driver's own
// error messages; as text or as one JSON object. An isolated run gathers it
// and sends each fact (protocol.hpp) to the probe that prints it as it is
// learnt, so that a driver that crashes half-way still leaves the facts
// gathered before.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/protocol.hpp"
#include "vistrel.h"
#include "vistrel_host.hpp"

namespace vistrel::probe::reports {

// The cameras the report describes and opens at most, whatever count the
// driver gives.
inline constexpr std::int32_t described_cameras = 64;

// Everything the probe learns about one driver.
struct Report {
    std::string path;
    std::string isolation;  // how the run was isolated (IsolatedProcess::isolation)
    std::vector<std::string> missing;
    std::optional<std::string> name;  // at most name_bound bytes
    bool name_cut = false;            // no NUL within them
    std::optional<int32_t> camera_count;
    std::vector<sandbox::CameraInfo> cameras;
    std::vector<sandbox::OpenAttempt> opens;
};

// The child's half (report_child.cpp), which the parent's half
// (report_parent.cpp), the rest, reads back.
//
// Calls the driver `library` holds for everything the report tells, and
// gives each fact to `tell` as it is learnt: the driver's name, the count of
// cameras, each camera's info and each attempt to open one.
void gather_report(const host::DriverLibrary& library, const std::function<void(const sandbox::Message&)>& tell);

// Adds the fact `message` holds to `report`; a message that holds none
// leaves it as it is.
void add_fact(Report& report, const sandbox::Message& message);

// What the facts of `report` show the driver doing wrong: a name or a
// message with no NUL within the bytes the probe reads, a name with control
// bytes.
std::vector<std::string> report_defects(const Report& report);

// The report as text; each of `findings` (how the driver failed during it)
// is a last line of its own.
std::string report_text(const Report& report, const std::vector<std::string>& findings);

// The report as one JSON object; `error` is its error member (null when the
// driver exports the whole interface and was reported on to the end).
std::string report_json(const Report& report, const std::vector<std::string>& findings,
                        const std::optional<std::string>& error);

}  // namespace vistrel::probe::reports

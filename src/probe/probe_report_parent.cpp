// SPDX-License-Identifier: MIT
// The parent's half of the report: the facts a child told, what they show
// the driver doing wrong, and the report as text and as JSON.
#include <string_view>

#include "driver_text.hpp"
#include "interface_table.hpp"
#include "json_text.hpp"
#include "probe_report.hpp"
#include "text_escaping.hpp"

namespace vistrel_probe {
namespace {

constexpr int total_functions = static_cast<int>(vistrel_host::function_count);

}  // namespace

void add_fact(Report& report, const Message& message) {
    if (const auto* name = std::get_if<DriverName>(&message)) {
        report.name = name->name;
        report.name_cut = name->cut;
    } else if (const auto* count = std::get_if<CameraCount>(&message)) {
        report.camera_count = count->count;
    } else if (const auto* camera = std::get_if<CameraInfo>(&message)) {
        report.cameras.push_back(*camera);
    } else if (const auto* attempt = std::get_if<OpenAttempt>(&message)) {
        report.opens.push_back(*attempt);
    }
}

std::vector<std::string> report_defects(const Report& report) {
    std::vector<std::string> defects;
    if (report.name_cut) {
        defects.push_back("the driver's name has no NUL within " + std::to_string(name_bound) + " bytes");
    } else if (report.name && vistrel_contract::control_byte(*report.name)) {
        defects.emplace_back("the driver's name holds control bytes");
    }
    const std::string no_nul = " has no NUL within " + std::to_string(VISTREL_ERROR_TEXT_SIZE) + " bytes";
    for (const CameraInfo& camera : report.cameras) {
        if (camera.outcome.cut) {
            defects.push_back("the message refusing camera " + std::to_string(camera.index) + "'s info" + no_nul);
        }
    }
    for (const OpenAttempt& attempt : report.opens) {
        if (attempt.outcome.cut) {
            defects.push_back("the message refusing to open camera " + std::to_string(attempt.device_number) + no_nul);
        }
    }
    return defects;
}

std::string report_text(const Report& report, const std::vector<std::string>& findings) {
    std::string out = "driver:        " + printable(report.path) + "\n";
    out += "name:          " + (report.name ? printable(*report.name) : std::string("(not exported)")) + "\n";
    out += "functions:     " + std::to_string(total_functions - static_cast<int>(report.missing.size())) + " of " +
           std::to_string(total_functions) + " found\n";
    for (const std::string& name : report.missing) {
        out += "  missing:     " + name + "\n";
    }
    out += "cameras:       " +
           (report.camera_count ? std::to_string(*report.camera_count) : std::string("(not exported)")) + "\n";
    for (const CameraInfo& camera : report.cameras) {
        out += "camera " + std::to_string(camera.index) + ":      ";
        if (camera.described) {
            out += printable(camera.vendor) + " " + printable(camera.model) + ", serial " + printable(camera.serial) +
                   "\n";
        } else {
            out += "no info: " + printable(camera.outcome.message) + "\n";
        }
    }
    for (const OpenAttempt& attempt : report.opens) {
        out += "open camera " + std::to_string(attempt.device_number) + ": ";
        if (attempt.opened) {
            out += "opened\n";
        } else {
            out += "refused: " + (attempt.outcome.failed ? printable(attempt.outcome.message) : "(no error recorded)") +
                   "\n";
        }
    }
    if (!report.isolation.empty()) {
        out += "isolation:     " + report.isolation + "\n";
    }
    for (const std::string& finding : findings) {
        out += "failed:        " + printable(finding) + "\n";
    }
    return out;
}

namespace {

std::string json_outcome(const Outcome& outcome) {
    return outcome.failed ? json_string(outcome.message) : std::string("null");
}

}  // namespace

std::string report_json(const Report& report, const std::vector<std::string>& findings,
                        const std::optional<std::string>& error) {
    std::string out = "{" + json_header("report") + ",\"path\":" + json_string(report.path);
    out += ",\"name\":" + json_string_or_null(report.name);
    out += ",\"name_cut\":" + std::string(report.name_cut ? "true" : "false");
    out += R"(,"functions":{"found":)" + std::to_string(total_functions - static_cast<int>(report.missing.size())) +
           ",\"total\":" + std::to_string(total_functions) + ",\"missing\":[";
    for (std::size_t i = 0; i < report.missing.size(); ++i) {
        out += (i > 0 ? "," : "") + json_string(report.missing[i]);
    }
    out += "]},\"camera_count\":" + (report.camera_count ? std::to_string(*report.camera_count) : std::string("null"));
    out += ",\"cameras\":[";
    for (std::size_t i = 0; i < report.cameras.size(); ++i) {
        const CameraInfo& camera = report.cameras[i];
        out += (i > 0 ? "," : "") + std::string("{\"index\":") + std::to_string(camera.index);
        if (camera.described) {
            out += ",\"vendor\":" + json_string(camera.vendor) + ",\"model\":" + json_string(camera.model) +
                   ",\"serial\":" + json_string(camera.serial);
        }
        out += ",\"error\":" + json_outcome(camera.outcome) + "}";
    }
    out += "],\"open\":[";
    for (std::size_t i = 0; i < report.opens.size(); ++i) {
        const OpenAttempt& attempt = report.opens[i];
        out += (i > 0 ? "," : "") + std::string("{\"device_number\":") + std::to_string(attempt.device_number) +
               ",\"opened\":" + (attempt.opened ? "true" : "false") + ",\"error\":" + json_outcome(attempt.outcome) +
               "}";
    }
    out += "],\"findings\":[";
    for (std::size_t i = 0; i < findings.size(); ++i) {
        out += (i > 0 ? "," : "") + json_string(findings[i]);
    }
    out += "]";
    if (!report.isolation.empty()) {
        out += ",\"isolation\":" + json_string(report.isolation);
    }
    out += ",\"error\":" + json_string_or_null(error) + "}\n";
    return out;
}

}  // namespace vistrel_probe

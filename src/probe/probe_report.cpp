// SPDX-License-Identifier: MIT
#include "probe_report.hpp"

#include <string_view>

#include "interface_table.hpp"
#include "json_text.hpp"

namespace vistrel_probe {
namespace {

// Calls a driver through its function table, tells what it answers as messages, and turns such
// messages into a Report and its printed forms. gather_report() makes the calls and hands each
// fact to `tell`; add_fact() is the other end and stores one message in a Report, which
// report_defects(), report_text() and report_json() then only read. The driver keeps its error
// state between calls, so clear_error() comes before each call whose outcome is reported and
// read_outcome() right after it. A null function pointer is skipped.
std::string without_final_newline(std::string text) {
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// The driver's error state after a call, read through its own functions.
Outcome read_outcome(const vistrel_host::DriverFunctions& driver) {
    Outcome outcome;
    if (driver.vistrel_have_error != nullptr) {
        outcome.failed = driver.vistrel_have_error() != 0;
    }
    if (outcome.failed && driver.vistrel_get_error_string != nullptr) {
        const char* text = driver.vistrel_get_error_string();
        outcome.message = without_final_newline(text != nullptr ? text : "");
    }
    return outcome;
}

void clear_error(const vistrel_host::DriverFunctions& driver) {
    if (driver.vistrel_clear_error != nullptr) {
        driver.vistrel_clear_error();
    }
}

std::string bounded_text(const char (&field)[VISTREL_INFO_TEXT_SIZE]) {
    std::string_view text(field, VISTREL_INFO_TEXT_SIZE);
    return std::string(text.substr(0, text.find('\0')));
}

constexpr int total_functions = static_cast<int>(vistrel_host::function_count);

}  // namespace

Report gather_report(const std::string& path, const vistrel_host::DriverLibrary& library) {
    const vistrel_host::DriverFunctions& driver = library.functions();
    Report report;
    report.path = path;
    report.missing = library.missing();

    if (driver.vistrel_get_driver_name != nullptr) {
        const char* name = driver.vistrel_get_driver_name();
        report.name = name != nullptr ? name : "";
    }
    if (driver.vistrel_startup != nullptr) {
        driver.vistrel_startup();
    }
    if (driver.vistrel_get_num_cameras != nullptr) {
        report.camera_count = driver.vistrel_get_num_cameras();
    }
    const int32_t count = report.camera_count.value_or(0);

    if (driver.vistrel_get_camera_info != nullptr) {
        for (int32_t index = 0; index < count; ++index) {
            CameraInfo camera;
            camera.index = index;
            VistrelCameraInfo info{};
            clear_error(driver);
            driver.vistrel_get_camera_info(index, &info);
            camera.outcome = read_outcome(driver);
            if (!camera.outcome.failed) {
                camera.info = info;
            }
            report.cameras.push_back(camera);
        }
    }

    // Open every camera the driver offers; with none, show how it refuses camera 0.
    if (driver.new_CamContext != nullptr) {
        for (int32_t device_number = 0; device_number < (count > 0 ? count : 1); ++device_number) {
            OpenAttempt attempt;
            attempt.device_number = device_number;
            clear_error(driver);
            CamContext* context = driver.new_CamContext(device_number, 0, 0);
            attempt.outcome = read_outcome(driver);
            attempt.opened = context != nullptr;
            if (context != nullptr && driver.delete_CamContext != nullptr) {
                driver.delete_CamContext(context);
            }
            report.opens.push_back(attempt);
        }
    }

    clear_error(driver);
    if (driver.vistrel_shutdown != nullptr) {
        driver.vistrel_shutdown();
    }
    return report;
}

std::string report_text(const Report& report) {
    std::string out = "driver:        " + report.path + "\n";
    out += "name:          " + report.name.value_or("(not exported)") + "\n";
    out += "functions:     " + std::to_string(total_functions - static_cast<int>(report.missing.size())) + " of " +
           std::to_string(total_functions) + " found\n";
    for (const std::string& name : report.missing) {
        out += "  missing:     " + name + "\n";
    }
    out += "cameras:       " +
           (report.camera_count ? std::to_string(*report.camera_count) : std::string("(not exported)")) + "\n";
    for (const CameraInfo& camera : report.cameras) {
        out += "camera " + std::to_string(camera.index) + ":      ";
        if (camera.info) {
            out += bounded_text(camera.info->vendor) + " " + bounded_text(camera.info->model) + ", serial " +
                   bounded_text(camera.info->serial) + "\n";
        } else {
            out += "no info: " + camera.outcome.message + "\n";
        }
    }
    for (const OpenAttempt& attempt : report.opens) {
        out += "open camera " + std::to_string(attempt.device_number) + ": ";
        if (attempt.opened) {
            out += "opened\n";
        } else {
            out += "refused: " + (attempt.outcome.failed ? attempt.outcome.message : "(no error recorded)") + "\n";
        }
    }
    return out;
}

namespace {

// Null means that no error was recorded, not that the call succeeded: an attempt can have
// "opened":false and "error":null. An error with an empty message is an empty string.
std::string json_outcome(const Outcome& outcome) {
    return outcome.failed ? json_string(outcome.message) : std::string("null");
}

}  // namespace

std::string report_json(const Report& report, const std::optional<std::string>& error) {
    std::string out = "{" + json_header("report") + ",\"path\":" + json_string(report.path);
    out += ",\"name\":" + json_string_or_null(report.name);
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
        if (camera.info) {
            out += ",\"vendor\":" + json_string(bounded_text(camera.info->vendor)) +
                   ",\"model\":" + json_string(bounded_text(camera.info->model)) +
                   ",\"serial\":" + json_string(bounded_text(camera.info->serial));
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
    out += "],\"error\":" + json_string_or_null(error) + "}\n";
    return out;
}

}  // namespace vistrel_probe

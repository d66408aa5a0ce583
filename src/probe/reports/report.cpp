// SPDX-License-Identifier: MIT
#include "reports/report.hpp"

#include <algorithm>
#include <string_view>

#include "bounded_text.hpp"
#include "interface_table.hpp"
#include "reports/json_writer.hpp"
#include "reports/text_escaping.hpp"

namespace vistrel::probe::reports {

using sandbox::CameraCount;
using sandbox::CameraInfo;
using sandbox::DriverName;
using sandbox::Message;
using sandbox::OpenAttempt;
using sandbox::Outcome;

namespace {

// Questions a driver through its table of function pointers and turns the answers into a report.
// gather_report wraps each answer in a message and hands it to the callback at once; add_fact
// folds such messages into a Report, which report_defects, report_text and report_json then read
// without touching the driver. Order matters on the driver side: startup comes before the camera
// calls and shutdown last, and the driver's error state is cleared before each call whose outcome
// is read, so an old error is not blamed on a new call.
std::string without_final_newline(std::string text) {
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// The driver's error state after a call, read through its own functions.
Outcome read_outcome(const host::DriverFunctions& driver) {
    Outcome outcome;
    // A null entry is skipped, so without this function no failure is ever recorded here, and the
    // message is asked for only once a failure is known.
    if (driver.vistrel_have_error != nullptr) {
        outcome.failed = driver.vistrel_have_error() != 0;
    }
    if (outcome.failed && driver.vistrel_get_error_string != nullptr) {
        // The outcome keeps its own copy of the text, so later driver calls cannot change it; the
        // call also fills in outcome.cut. One final newline is dropped, so "busy\n" is kept as
        // "busy".
        outcome.message = without_final_newline(
            std::string(contract::error_text_view(driver.vistrel_get_error_string(), outcome.cut)));
    }
    return outcome;
}

// Run just before a call whose outcome matters; otherwise read_outcome could report an error left
// by an earlier call.
void clear_error(const host::DriverFunctions& driver) {
    if (driver.vistrel_clear_error != nullptr) {
        driver.vistrel_clear_error();
    }
}

// Taking the array by reference keeps its size in the type, so the search for a NUL stays inside
// the field. With no NUL, find gives npos and substr returns the whole field.
std::string info_text(const char (&field)[VISTREL_INFO_TEXT_SIZE]) {
    const std::string_view text(field, VISTREL_INFO_TEXT_SIZE);
    return std::string(text.substr(0, text.find('\0')));
}

// Held as an int so that the number of missing functions can be subtracted from it in signed
// arithmetic.
constexpr int total_functions = static_cast<int>(host::function_count);

}  // namespace

void gather_report(const host::DriverLibrary& library, const std::function<void(const Message&)>& tell) {
    const host::DriverFunctions& driver = library.functions();
    // The name is asked for and told before startup, so it is already delivered if startup brings
    // the process down.
    if (driver.vistrel_get_driver_name != nullptr) {
        DriverName name;
        name.name = contract::read_name(driver.vistrel_get_driver_name(), name.cut);
        tell(name);
    }
    if (driver.vistrel_startup != nullptr) {
        driver.vistrel_startup();
    }
    // Stays 0 when the driver cannot give a count: the info loop then does nothing and the open
    // loop tries device 0 alone.
    std::int32_t count = 0;
    if (driver.vistrel_get_num_cameras != nullptr) {
        const std::int32_t told = driver.vistrel_get_num_cameras();
        // The driver's own figure is told unchanged; only the loops below use the capped one. An
        // answer of 100 is reported as 100 but 64 cameras are visited, and -1 is reported as -1
        // and visits none for info.
        tell(CameraCount{told});
        count = std::min(told, described_cameras);
    }

    if (driver.vistrel_get_camera_info != nullptr) {
        for (int32_t index = 0; index < count; ++index) {
            CameraInfo camera;
            camera.index = index;
            // Zeroed for each camera, so a text field the driver leaves untouched reads as empty
            // instead of as stray memory or the previous camera's text.
            VistrelCameraInfo info{};
            clear_error(driver);
            driver.vistrel_get_camera_info(index, &info);
            camera.outcome = read_outcome(driver);
            // The fields are taken only from a call that raised no error; after a failure the
            // message in the outcome stands in for them.
            if (!camera.outcome.failed) {
                camera.described = true;
                camera.vendor = info_text(info.vendor);
                camera.model = info_text(info.model);
                camera.serial = info_text(info.serial);
            }
            tell(camera);
        }
    }

    // Open every camera the driver offers; with none, show how it refuses camera 0.
    if (driver.new_CamContext != nullptr) {
        // A count of 3 tries devices 0, 1 and 2; a count of 0 or below still tries device 0.
        for (int32_t device_number = 0; device_number < (count > 0 ? count : 1); ++device_number) {
            OpenAttempt attempt;
            attempt.device_number = device_number;
            clear_error(driver);
            CamContext* context = driver.new_CamContext(device_number, 0, 0);
            // Read before the context is deleted, so that an error raised by the deletion is not
            // mistaken for one from opening.
            attempt.outcome = read_outcome(driver);
            // Judged by the pointer alone, apart from the error flag, so a null context with no
            // error recorded remains visible as its own case.
            attempt.opened = context != nullptr;
            // Closed before the next device is tried, so where the driver has the delete function,
            // the loop does not pile up open contexts.
            if (context != nullptr && driver.delete_CamContext != nullptr) {
                driver.delete_CamContext(context);
            }
            tell(attempt);
        }
    }

    clear_error(driver);
    if (driver.vistrel_shutdown != nullptr) {
        driver.vistrel_shutdown();
    }
}

void add_fact(Report& report, const Message& message) {
    // get_if yields null unless the message holds that type, so one branch at most runs. A
    // repeated name or count replaces the earlier one, while cameras and attempts are appended in
    // the order they arrive.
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
    // A cut name is reported as cut and not also searched for control bytes, so the name adds one
    // defect at most.
    if (report.name_cut) {
        defects.push_back("the driver's name has no NUL within " + std::to_string(contract::name_bound) + " bytes");
    } else if (report.name && contract::control_byte(*report.name)) {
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
    // A missing optional means the name was never told; a driver that gave an empty name gets an
    // empty value here instead.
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
            // A refusal without an error is spelled out, since an empty message would not tell it
            // from an error whose text is empty.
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

// A call's outcome as JSON: the message it raised, or null.
void outcome_json(JsonWriter& json, const Outcome& outcome) {
    // The flag decides, not the text: a failure with an empty message gives "" while success gives
    // null.
    if (outcome.failed) {
        json.string(outcome.message);
    } else {
        json.null();
    }
}

}  // namespace

std::string report_json(const Report& report, const std::vector<std::string>& findings,
                        const std::optional<std::string>& error) {
    JsonWriter json;
    json.begin_object();
    json_header(json, "report");
    json.key("path").string(report.path);
    json.key("name").string_or_null(report.name);
    json.key("name_cut").boolean(report.name_cut);
    json.key("functions").begin_object();
    json.key("found").number(total_functions - static_cast<int>(report.missing.size()));
    json.key("total").number(total_functions);
    json.key("missing").strings(report.missing);
    json.end_object();
    // The key is written first and both branches supply a value, so the member is present even
    // when no count was told.
    json.key("camera_count");
    if (report.camera_count) {
        json.number(*report.camera_count);
    } else {
        json.null();
    }
    json.key("cameras").begin_array();
    for (const CameraInfo& camera : report.cameras) {
        json.begin_object().key("index").number(camera.index);
        // Without a description the three text members are left out, not written as empty strings;
        // index and error are still there.
        if (camera.described) {
            json.key("vendor").string(camera.vendor);
            json.key("model").string(camera.model);
            json.key("serial").string(camera.serial);
        }
        outcome_json(json.key("error"), camera.outcome);
        json.end_object();
    }
    json.end_array();
    json.key("open").begin_array();
    for (const OpenAttempt& attempt : report.opens) {
        json.begin_object().key("device_number").number(attempt.device_number);
        json.key("opened").boolean(attempt.opened);
        outcome_json(json.key("error"), attempt.outcome);
        json.end_object();
    }
    json.end_array();
    json.key("findings").strings(findings);
    if (!report.isolation.empty()) {
        json.key("isolation").string(report.isolation);
    }
    json.key("error").string_or_null(error);
    json.end_object();
    return json.text() + "\n";
}

}  // namespace vistrel::probe::reports

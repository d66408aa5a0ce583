// SPDX-License-Identifier: MIT
// The parent's half of the report: the facts a child told, what they show
// the driver doing wrong, and the report as text and as JSON.
#include <string_view>

#include "bounded_text.hpp"
#include "interface_table.hpp"
#include "reports/json_writer.hpp"
#include "reports/report.hpp"
#include "reports/text_escaping.hpp"

namespace vistrel::probe::reports {

using sandbox::CameraCount;
using sandbox::CameraInfo;
using sandbox::DriverName;
using sandbox::Message;
using sandbox::OpenAttempt;
using sandbox::Outcome;

namespace {

// Total against which the missing functions are counted, for both output forms; it is an int so
// that the subtraction stays signed. Messages are gathered into a Report by add_fact, one fact at
// a time. Once the facts are in, report_defects derives complaints from them, and report_text and
// report_json render the same Report along with findings passed in by the caller. These three take
// the Report as const, so rendering does not alter it, and facts that never arrived show up as
// absent values or shorter lists.
constexpr int total_functions = static_cast<int>(host::function_count);

}  // namespace

void add_fact(Report& report, const Message& message) {
    // The message is a variant, and get_if tests one alternative at a time; a type not listed here
    // falls through and changes nothing.
    if (const auto* name = std::get_if<DriverName>(&message)) {
        report.name = name->name;
        report.name_cut = name->cut;
    } else if (const auto* count = std::get_if<CameraCount>(&message)) {
        report.camera_count = count->count;
    } else if (const auto* camera = std::get_if<CameraInfo>(&message)) {
        // Appended without looking for the same index, so a camera told twice is listed twice.
        report.cameras.push_back(*camera);
    } else if (const auto* attempt = std::get_if<OpenAttempt>(&message)) {
        report.opens.push_back(*attempt);
    }
}

std::vector<std::string> report_defects(const Report& report) {
    std::vector<std::string> defects;
    // The cut is checked first because a cut name is only the part that was read; control bytes
    // are looked for just in a name that ended properly.
    if (report.name_cut) {
        defects.push_back("the driver's name has no NUL within " + std::to_string(contract::name_bound) + " bytes");
    } else if (report.name && contract::control_byte(*report.name)) {
        defects.emplace_back("the driver's name holds control bytes");
    }
    // Shared ending for both loops below, which complain about messages that were cut; a refusal
    // whose message ended properly is not a defect.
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
    // Texts that can hold arbitrary bytes, such as the path, name and messages, go through
    // printable so that control bytes reach the terminal as visible escapes.
    std::string out = "driver:        " + printable(report.path) + "\n";
    out += "name:          " + (report.name ? printable(*report.name) : std::string("(not exported)")) + "\n";
    // With 2 entries in missing and a total of 20, say, this reads "18 of 20 found", followed by
    // one line for each of the 2 names.
    out += "functions:     " + std::to_string(total_functions - static_cast<int>(report.missing.size())) + " of " +
           std::to_string(total_functions) + " found\n";
    for (const std::string& name : report.missing) {
        out += "  missing:     " + name + "\n";
    }
    // Tells "no count was given" apart from a count of 0; a count above the cap or below zero is
    // printed as the driver gave it.
    out += "cameras:       " +
           (report.camera_count ? std::to_string(*report.camera_count) : std::string("(not exported)")) + "\n";
    for (const CameraInfo& camera : report.cameras) {
        out += "camera " + std::to_string(camera.index) + ":      ";
        // Depends on the described flag and not on the texts, so a camera whose vendor, model and
        // serial are all empty still gets the normal line.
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
            // The pointer and the error flag are separate facts: a null context with the flag
            // unset lands here with the fixed text.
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
    // Lets a reader of the JSON test for null to learn whether the call raised an error, even when
    // the message is empty.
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
    // Splits key and value because the value's type depends on whether a count was told: a number
    // or null.
    json.key("camera_count");
    if (report.camera_count) {
        json.number(*report.camera_count);
    } else {
        json.null();
    }
    json.key("cameras").begin_array();
    for (const CameraInfo& camera : report.cameras) {
        json.begin_object().key("index").number(camera.index);
        // A camera that was not described has no vendor, model or serial member, so a reader must
        // not expect them beside a non-null error.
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
        // Written beside the error and independent of it, since a context can be null while the
        // error is null too.
        json.key("opened").boolean(attempt.opened);
        outcome_json(json.key("error"), attempt.outcome);
        json.end_object();
    }
    json.end_array();
    json.key("findings").strings(findings);
    // Left out altogether when empty, unlike the error member below, which is written as null when
    // there is none.
    if (!report.isolation.empty()) {
        json.key("isolation").string(report.isolation);
    }
    json.key("error").string_or_null(error);
    json.end_object();
    return json.text() + "\n";
}

}  // namespace vistrel::probe::reports

// vistrel-probe: loads a driver of the vistrel family by path, as a host
// does, and reports what it finds: the driver's name, which functions of the
// interface it exports, its cameras, and what opening them gives.

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vistrel_host.hpp"
#include "vistrel.h"

namespace {

// Exit codes, also listed by --help.
enum Exit : int {
    exit_ok = 0,            // the driver loaded and exports the whole interface
    exit_usage = 1,         // the command line was not understood
    exit_not_loaded = 2,    // the library did not load
    exit_not_a_driver = 3,  // the library loaded but lacks functions of the interface
};

// Built from a literal, so data() ends in a NUL, which the fputs and "%s" uses in main rely on.
constexpr std::string_view usage_text =
    "Usage: vistrel-probe [--json] [DRIVER]\n"
    "       vistrel-probe --help | --version\n"
    "\n"
    "Loads the vistrel driver at DRIVER (by default the blank driver beside\n"
    "this program), looks up the functions of the interface by name and\n"
    "reports the driver's name, the functions found, its cameras and what\n"
    "opening them gives, with the driver's own error messages.\n"
    "\n"
    "  --json     print the report as one JSON object\n"
    "  --help     print this text\n"
    "  --version  print the probe's version\n"
    "\n"
    "Exit status:\n"
    "  0  the driver loaded and exports every function of the interface\n"
    "  1  the command line was not understood\n"
    "  2  the library did not load\n"
    "  3  the library loaded but lacks functions of the interface\n";

// The outcome of one call into the driver: whether it raised an error, and
// the message it left.
struct Outcome {
    // Stays false when the driver does not export vistrel_have_error.
    bool failed = false;
    // Filled only for a failure, without the final newline.
    std::string message;
};

// What one index gave; `info` is set exactly when `outcome` did not fail.
struct CameraInfo {
    int32_t index = 0;
    std::optional<VistrelCameraInfo> info;  // empty when the driver refused
    Outcome outcome;
};

struct OpenAttempt {
    int32_t device_number = 0;
    // Judged by the returned pointer alone, so it can be false while `outcome` records no error.
    bool opened = false;
    Outcome outcome;
};

// Everything the probe learns about one driver.
struct Report {
    std::string path;
    std::vector<std::string> missing;
    // Empty when the driver lacks the function; an empty text when the function returned null.
    std::optional<std::string> name;
    // Empty when the driver cannot be asked, which both reports keep apart from a count of 0.
    std::optional<int32_t> camera_count;
    std::vector<CameraInfo> cameras;
    std::vector<OpenAttempt> opens;
};

// Removes at most one newline, so "a\n\n" becomes "a\n"; the reports supply their own line ends.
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
    // The message is asked for only after a failure and copied at once, so the report holds no
    // pointer into the driver.
    if (outcome.failed && driver.vistrel_get_error_string != nullptr) {
        const char* text = driver.vistrel_get_error_string();
        outcome.message = without_final_newline(text != nullptr ? text : "");
    }
    return outcome;
}

// Called before each camera query and open, so that a failure read afterwards belongs to that call
// and not to an earlier one.
void clear_error(const vistrel_host::DriverFunctions& driver) {
    if (driver.vistrel_clear_error != nullptr) {
        driver.vistrel_clear_error();
    }
}

// A field filled to its last byte has no NUL: find then gives npos and substr keeps the whole
// field, never reading past it.
std::string bounded_text(const char (&field)[VISTREL_INFO_TEXT_SIZE]) {
    std::string_view text(field, VISTREL_INFO_TEXT_SIZE);
    return std::string(text.substr(0, text.find('\0')));
}

// Runs the driver through one session: name, startup, camera count, infos, opens, shutdown. Each
// function is checked for null first, because a library that exports only part of the interface is
// still probed. The report copies all it keeps, so it does not depend on the library staying
// loaded.
Report probe(const std::string& path, const vistrel_host::DriverLibrary& library) {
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
    // Without a count function this is 0: no camera info is asked for, but the open loop below
    // still tries camera 0.
    const int32_t count = report.camera_count.value_or(0);

    if (driver.vistrel_get_camera_info != nullptr) {
        for (int32_t index = 0; index < count; ++index) {
            CameraInfo camera;
            camera.index = index;
            // Zeroed, so a text field the driver leaves alone reads as empty rather than as stray
            // bytes.
            VistrelCameraInfo info{};
            clear_error(driver);
            driver.vistrel_get_camera_info(index, &info);
            camera.outcome = read_outcome(driver);
            // After a refusal the struct is dropped, whatever the driver wrote into it.
            if (!camera.outcome.failed) {
                camera.info = info;
            }
            report.cameras.push_back(camera);
        }
    }

    // Open every camera the driver offers; with none, show how it refuses camera 0.
    if (driver.new_CamContext != nullptr) {
        // A count of 3 tries devices 0, 1 and 2; a count of 0 or less tries device 0 only.
        for (int32_t device_number = 0; device_number < (count > 0 ? count : 1); ++device_number) {
            OpenAttempt attempt;
            attempt.device_number = device_number;
            clear_error(driver);
            CamContext* context = driver.new_CamContext(device_number, 0, 0);
            // Read before the context is deleted, so the outcome describes the open and not the
            // delete.
            attempt.outcome = read_outcome(driver);
            attempt.opened = context != nullptr;
            if (context != nullptr && driver.delete_CamContext != nullptr) {
                driver.delete_CamContext(context);
            }
            report.opens.push_back(attempt);
        }
    }

    // The last open may have left a refusal behind; it is already in the report, so it is cleared
    // before shutdown.
    clear_error(driver);
    if (driver.vistrel_shutdown != nullptr) {
        driver.vistrel_shutdown();
    }
    return report;
}

// Taken from the list that also generates the members of DriverFunctions, so a function added to
// the interface header changes the totals by itself.
constexpr int total_functions = static_cast<int>(std::size(vistrel_host::function_names));

void print_text(const Report& report) {
    std::printf("driver:        %s\n", report.path.c_str());
    std::printf("name:          %s\n", report.name ? report.name->c_str() : "(not exported)");
    // Found is derived, not counted: with 2 names missing of a total of 10, this prints "8 of 10".
    std::printf("functions:     %d of %d found\n", total_functions - static_cast<int>(report.missing.size()),
                total_functions);
    for (const std::string& name : report.missing) {
        std::printf("  missing:     %s\n", name.c_str());
    }
    // Tests whether a count exists, not its value: a driver with no cameras prints 0 here.
    if (report.camera_count) {
        std::printf("cameras:       %d\n", static_cast<int>(*report.camera_count));
    } else {
        std::printf("cameras:       (not exported)\n");
    }
    for (const CameraInfo& camera : report.cameras) {
        if (camera.info) {
            // The temporary strings live until the printf call has finished, so their c_str()
            // pointers hold for its duration.
            std::printf("camera %d:      %s %s, serial %s\n", static_cast<int>(camera.index),
                        bounded_text(camera.info->vendor).c_str(), bounded_text(camera.info->model).c_str(),
                        bounded_text(camera.info->serial).c_str());
        } else {
            std::printf("camera %d:      no info: %s\n", static_cast<int>(camera.index),
                        camera.outcome.message.c_str());
        }
    }
    for (const OpenAttempt& attempt : report.opens) {
        if (attempt.opened) {
            std::printf("open camera %d: opened\n", static_cast<int>(attempt.device_number));
        } else {
            // A null context without a recorded error gets its own wording, so that the line does
            // not end in an empty message.
            std::printf("open camera %d: refused: %s\n", static_cast<int>(attempt.device_number),
                        attempt.outcome.failed ? attempt.outcome.message.c_str() : "(no error recorded)");
        }
    }
}

// Returns the text with its surrounding quotes. Bytes from 0x20 up, other than the quote and the
// backslash, pass through unchanged, so UTF-8 in a path or message stays as it was.
std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass the `< 0x20` test
        // below; the unsigned copy keeps it out of the escapes.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    // Always six characters and the NUL: nothing to check.
                    // NOLINTNEXTLINE(cert-err33-c)
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// null means no error was raised; a failure whose message is empty gives "" instead, so the two
// stay distinct.
std::string json_outcome(const Outcome& outcome) {
    return outcome.failed ? json_string(outcome.message) : std::string("null");
}

// Assembles the whole object in one string and writes it once. Text from outside goes through
// json_string; numbers, literals and key names need no escaping.
void print_json(const Report& report) {
    std::string out = "{\"path\":" + json_string(report.path);
    out += ",\"name\":" + (report.name ? json_string(*report.name) : std::string("null"));
    out += R"(,"functions":{"found":)" + std::to_string(total_functions - static_cast<int>(report.missing.size())) +
           ",\"total\":" + std::to_string(total_functions) + ",\"missing\":[";
    for (std::size_t i = 0; i < report.missing.size(); ++i) {
        // The comma goes before every element but the first, so none trails the last, which JSON
        // would not allow.
        out += (i > 0 ? "," : "") + json_string(report.missing[i]);
    }
    out += "]},\"camera_count\":" + (report.camera_count ? std::to_string(*report.camera_count) : std::string("null"));
    out += ",\"cameras\":[";
    for (std::size_t i = 0; i < report.cameras.size(); ++i) {
        const CameraInfo& camera = report.cameras[i];
        // The std::string is needed here: the conditional and the literal are both character
        // pointers, which cannot be added.
        out += (i > 0 ? "," : "") + std::string("{\"index\":") + std::to_string(camera.index);
        // For a refused camera the vendor, model and serial keys are left out, not set to null;
        // only index and error remain.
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
    out += "]}\n";
    // Like the printf calls of the text report, this write goes unchecked.
    std::fputs(out.c_str(), stdout);  // NOLINT(cert-err33-c)
}

}  // namespace

// Arguments are handled from left to right and the first deciding one wins: --help prints and
// exits even if a bad argument follows, while a bad argument before it ends with exit_usage.
int main(int argc, char** argv) {
    bool json = false;
    std::optional<std::string> path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic): C's array
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage_text.data(), stdout);  // NOLINT(cert-err33-c): unchecked as every printf here
            return exit_ok;
        }
        if (arg == "--version") {
            std::printf("vistrel-probe %s\n", VISTREL_VERSION);
            return exit_ok;
        }
        if (arg == "--json") {
            json = true;
        } else if (arg.starts_with("-") || path) {
            // A failed write to stderr has nowhere to be reported; argv is C's array.
            // NOLINTNEXTLINE(cert-err33-c,cppcoreguidelines-pro-bounds-pointer-arithmetic)
            std::fprintf(stderr, "vistrel-probe: unexpected argument '%s'\n%s", argv[i], usage_text.data());
            return exit_usage;
        } else {
            // Reached once at most: with a path already set, the branch above rejects a second
            // one.
            path = std::string(arg);
        }
    }
    if (!path) {
        // The default is worked out only when no driver was named.
        path = vistrel_host::blank_driver_beside(vistrel_host::executable_path());
    }

    std::string error;
    // Held until main returns, which keeps the driver loaded for the whole probe.
    const std::optional<vistrel_host::DriverLibrary> library = vistrel_host::DriverLibrary::load(*path, error);
    if (!library) {
        // NOLINTNEXTLINE(cert-err33-c): a failed write to stderr has nowhere to be reported
        std::fprintf(stderr, "vistrel-probe: %s: does not load: %s\n", path->c_str(), error.c_str());
        return exit_not_loaded;
    }
    // With no function at all there is nothing to call, so no report is made. A library lacking
    // only some functions goes on and is reported, though it ends with the same exit code.
    if (library->missing().size() == static_cast<std::size_t>(total_functions)) {
        // NOLINTNEXTLINE(cert-err33-c): a failed write to stderr has nowhere to be reported
        std::fprintf(stderr, "vistrel-probe: %s: not a vistrel driver: it exports none of the %d functions\n",
                     path->c_str(), total_functions);
        return exit_not_a_driver;
    }

    const Report report = probe(*path, *library);
    if (json) {
        print_json(report);
    } else {
        print_text(report);
    }
    // Only missing functions decide the status: a driver that exports all of them gives exit_ok
    // even if it refuses every camera.
    return report.missing.empty() ? exit_ok : exit_not_a_driver;
}

// SPDX-License-Identifier: MIT
// The child's half of the report: it calls the driver for each fact, and
// tells it as it is learnt.
#include <algorithm>
#include <string_view>

#include "bounded_text.hpp"
#include "reports/report.hpp"

namespace vistrel::probe::reports {

using sandbox::CameraCount;
using sandbox::CameraInfo;
using sandbox::DriverName;
using sandbox::Message;
using sandbox::OpenAttempt;
using sandbox::Outcome;

namespace {

// Walks the driver through a fixed sequence: name, startup, camera count, info per camera, open
// attempts, shutdown. Driver functions are reached through pointers that may be null, and a null
// one skips its step. Each finished step goes straight to the callback, so what was told earlier
// does not depend on later calls returning. The camera count, capped, steers both loops, and the
// driver's error state is cleared before and read after each call they judge.
std::string without_final_newline(std::string text) {
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// The driver's error state after a call, read through its own functions.
Outcome read_outcome(const host::DriverFunctions& driver) {
    Outcome outcome;
    // Without this function the driver has no way to signal failure here, and no message is
    // fetched either.
    if (driver.vistrel_have_error != nullptr) {
        outcome.failed = driver.vistrel_have_error() != 0;
    }
    if (outcome.failed && driver.vistrel_get_error_string != nullptr) {
        outcome.message = without_final_newline(
            std::string(contract::error_text_view(driver.vistrel_get_error_string(), outcome.cut)));
    }
    return outcome;
}

void clear_error(const host::DriverFunctions& driver) {
    if (driver.vistrel_clear_error != nullptr) {
        driver.vistrel_clear_error();
    }
}

std::string info_text(const char (&field)[VISTREL_INFO_TEXT_SIZE]) {
    const std::string_view text(field, VISTREL_INFO_TEXT_SIZE);
    // A field filled to its last byte has no NUL; find then returns npos and the full field is
    // kept.
    return std::string(text.substr(0, text.find('\0')));
}

}  // namespace

void gather_report(const host::DriverLibrary& library, const std::function<void(const Message&)>& tell) {
    const host::DriverFunctions& driver = library.functions();
    if (driver.vistrel_get_driver_name != nullptr) {
        DriverName name;
        name.name = contract::read_name(driver.vistrel_get_driver_name(), name.cut);
        tell(name);
    }
    if (driver.vistrel_startup != nullptr) {
        driver.vistrel_startup();
    }
    std::int32_t count = 0;
    if (driver.vistrel_get_num_cameras != nullptr) {
        const std::int32_t told = driver.vistrel_get_num_cameras();
        tell(CameraCount{told});
        // Caps the work, not the reported figure: 1000 becomes 64 loop turns, while a negative
        // answer stays negative and the info loop is skipped.
        count = std::min(told, described_cameras);
    }

    if (driver.vistrel_get_camera_info != nullptr) {
        for (int32_t index = 0; index < count; ++index) {
            CameraInfo camera;
            camera.index = index;
            // Fresh zeroed storage per camera keeps one camera's texts from showing up under the
            // next.
            VistrelCameraInfo info{};
            clear_error(driver);
            driver.vistrel_get_camera_info(index, &info);
            camera.outcome = read_outcome(driver);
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
        // The fallback to 1 gives a single try at device 0 when no camera was counted.
        for (int32_t device_number = 0; device_number < (count > 0 ? count : 1); ++device_number) {
            OpenAttempt attempt;
            attempt.device_number = device_number;
            clear_error(driver);
            CamContext* context = driver.new_CamContext(device_number, 0, 0);
            // Must come before the deletion below, which could change the driver's error state.
            attempt.outcome = read_outcome(driver);
            attempt.opened = context != nullptr;
            if (context != nullptr && driver.delete_CamContext != nullptr) {
                driver.delete_CamContext(context);
            }
            tell(attempt);
        }
    }

    // Drops any error left by the last attempt, so shutdown starts from a cleared state.
    clear_error(driver);
    if (driver.vistrel_shutdown != nullptr) {
        driver.vistrel_shutdown();
    }
}

}  // namespace vistrel::probe::reports

// SPDX-License-Identifier: MIT
// The camera properties the bridge numbers, since the family numbers none:
// one row a property (docs/aravis.md gives the table). Each is a feature of
// Aravis's camera API, read and set as a whole number of the feature's unit,
// with its range and, where the camera has one, its automatic mode.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>

#include "aravis_failure.hpp"
#include "camera.hpp"

namespace vistrel_aravis {
namespace {

struct Property {
    const char* name;
    gboolean (*available)(ArvCamera*, GError**);
    void (*bounds)(ArvCamera*, double*, double*, GError**);
    double (*get)(ArvCamera*, GError**);
    void (*set)(ArvCamera*, double, GError**);
    gboolean (*auto_available)(ArvCamera*, GError**);
    ArvAuto (*get_auto)(ArvCamera*, GError**);
    void (*set_auto)(ArvCamera*, ArvAuto, GError**);
};

// The property numbers: the index in this table.
constexpr Property properties[] = {
    {"exposure time (microseconds)", arv_camera_is_exposure_time_available, arv_camera_get_exposure_time_bounds,
     arv_camera_get_exposure_time, arv_camera_set_exposure_time, arv_camera_is_exposure_auto_available,
     arv_camera_get_exposure_time_auto, arv_camera_set_exposure_time_auto},
    {"gain", arv_camera_is_gain_available, arv_camera_get_gain_bounds, arv_camera_get_gain, arv_camera_set_gain,
     arv_camera_is_gain_auto_available, arv_camera_get_gain_auto, arv_camera_set_gain_auto},
    {"black level", arv_camera_is_black_level_available, arv_camera_get_black_level_bounds, arv_camera_get_black_level,
     arv_camera_set_black_level, arv_camera_is_black_level_auto_available, arv_camera_get_black_level_auto,
     arv_camera_set_black_level_auto},
};

std::int32_t to_int32(double value) {
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::fmin(std::fmax(std::round(value), lowest), highest));
}

// The property `number`, when the bridge numbers it and the camera has it;
// null, raised, when not.
const Property* find(Camera& camera, std::int32_t number) {
    if (number < 0 || static_cast<std::size_t>(number) >= std::size(properties)) {
        RAISE(unknown_property);
        return nullptr;
    }
    const Property& property = properties[number];
    gboolean available = FALSE;
    CHECKED(available = property.available(camera.camera, &error), nullptr);
    if (!available) {
        RAISE(missing_feature, property.name);
        return nullptr;
    }
    return &property;
}

// The property's range as whole numbers: the integers within its bounds.
bool whole_bounds(Camera& camera, const Property& property, std::int32_t& low, std::int32_t& high) {
    double min_value = 0.0;
    double max_value = 0.0;
    CHECKED(property.bounds(camera.camera, &min_value, &max_value, &error), false);
    low = to_int32(std::ceil(min_value));
    high = to_int32(std::floor(max_value));
    return true;
}

}  // namespace

void get_property(Camera& camera, std::int32_t number, std::int32_t* value, std::int32_t* is_auto) {
    const Property* property = find(camera, number);
    if (property == nullptr) {
        return;
    }
    double read = 0.0;
    CHECKED(read = property->get(camera.camera, &error));
    ArvAuto mode = ARV_AUTO_OFF;
    gboolean has_auto = FALSE;
    CHECKED(has_auto = property->auto_available(camera.camera, &error));
    if (has_auto) {
        CHECKED(mode = property->get_auto(camera.camera, &error));
    }
    *value = to_int32(read);
    *is_auto = mode != ARV_AUTO_OFF ? 1 : 0;
}

void get_property_range(Camera& camera, std::int32_t number, std::int32_t* min_value, std::int32_t* max_value) {
    const Property* property = find(camera, number);
    std::int32_t low = 0;
    std::int32_t high = 0;
    if (property != nullptr && whole_bounds(camera, *property, low, high)) {
        *min_value = low;
        *max_value = high;
    }
}

void set_property(Camera& camera, std::int32_t number, std::int32_t value, std::int32_t is_auto) {
    const Property* property = find(camera, number);
    if (property == nullptr) {
        return;
    }
    gboolean has_auto = FALSE;
    CHECKED(has_auto = property->auto_available(camera.camera, &error));
    if (is_auto != 0) {
        if (!has_auto) {
            RAISE(no_auto_mode, property->name);
            return;
        }
        CHECKED(property->set_auto(camera.camera, ARV_AUTO_CONTINUOUS, &error));
        return;
    }
    std::int32_t low = 0;
    std::int32_t high = 0;
    if (!whole_bounds(camera, *property, low, high)) {
        return;
    }
    if (value < low || value > high) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "%s %d outside %d to %d", property->name, value, low, high);
        RAISE(out_of_range, detail);
        return;
    }
    if (has_auto) {
        CHECKED(property->set_auto(camera.camera, ARV_AUTO_OFF, &error));
    }
    CHECKED(property->set(camera.camera, value, &error));
}

}  // namespace vistrel_aravis

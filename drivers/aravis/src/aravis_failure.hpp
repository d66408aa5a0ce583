// SPDX-License-Identifier: MIT
// A failure that Aravis reports as a GError, raised as the bridge's text of
// its kind with Aravis's message after it.
#ifndef VISTREL_ARAVIS_ARAVIS_FAILURE_HPP
#define VISTREL_ARAVIS_ARAVIS_FAILURE_HPP

#include <arv.h>

#include "bridge_errors.hpp"

namespace vistrel_aravis {

enum class FailureKind { lacking, refused_value, lost, other };

// The kind of failure Aravis's error names: a feature the camera's
// description lacks, a value it refuses, a device that no longer answers,
// or anything else.
FailureKind kind_of(const GError* error);

// Raises the text of `error`'s kind with its message, from Path:Line, and
// frees it.
template <FixedText Path, int Line>
void raise_failure(GError*& error) {
    const char* message = error != nullptr ? error->message : "no error message";
    switch (error != nullptr ? kind_of(error) : FailureKind::other) {
        case FailureKind::lacking:
            error_state.raise<Path, Line>(missing_feature, message);
            break;
        case FailureKind::refused_value:
            error_state.raise<Path, Line>(out_of_range, message);
            break;
        case FailureKind::lost:
            error_state.raise<Path, Line>(camera_lost, message);
            break;
        case FailureKind::other:
            error_state.raise<Path, Line>(aravis_failed, message);
            break;
    }
    g_clear_error(&error);
}

}  // namespace vistrel_aravis

// Raises the failure held in `error` (a GError*), and frees it.
#define RAISE_FAILURE(error) ::vistrel_aravis::raise_failure<__FILE__, __LINE__>(error)

// Makes the Aravis call `call`, whose last argument is &error, and returns
// `result` from the enclosing function when it fails, having raised it.
#define CHECKED(call, ...)        \
    do {                          \
        GError* error = nullptr;  \
        call;                     \
        if (error != nullptr) {   \
            RAISE_FAILURE(error); \
            return __VA_ARGS__;   \
        }                         \
    } while (false)

#endif

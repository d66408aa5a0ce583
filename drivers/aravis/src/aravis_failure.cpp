// SPDX-License-Identifier: MIT
#include "aravis_failure.hpp"

namespace vistrel_aravis {

// Sorts an Aravis error by its domain first and then by its code, since a GError's code has a
// meaning only within its domain. raise_failure picks the bridge's text from the kind:
// ARV_DEVICE_ERROR_TIMEOUT gives lost, and so "the camera is lost". Errors of other domains, and
// codes without a case, give other. The error is read without a check, so callers must rule out
// null first, as raise_failure does.
FailureKind kind_of(const GError* error) {
    if (error->domain == ARV_GC_ERROR) {
        switch (error->code) {
            case ARV_GC_ERROR_PROPERTY_NOT_DEFINED:
            case ARV_GC_ERROR_PVALUE_NOT_DEFINED:
            case ARV_GC_ERROR_NODE_NOT_FOUND:
            case ARV_GC_ERROR_ENUM_ENTRY_NOT_FOUND:
                return FailureKind::lacking;
            case ARV_GC_ERROR_OUT_OF_RANGE:
                return FailureKind::refused_value;
            default:
                return FailureKind::other;
        }
    }
    if (error->domain == ARV_DEVICE_ERROR) {
        switch (error->code) {
            case ARV_DEVICE_ERROR_FEATURE_NOT_FOUND:
            case ARV_DEVICE_ERROR_WRONG_FEATURE:
                return FailureKind::lacking;
            case ARV_DEVICE_ERROR_NOT_CONNECTED:
            case ARV_DEVICE_ERROR_TIMEOUT:
            case ARV_DEVICE_ERROR_TRANSFER_ERROR:
            case ARV_DEVICE_ERROR_NOT_FOUND:
                return FailureKind::lost;
            case ARV_DEVICE_ERROR_INVALID_PARAMETER:
            case ARV_DEVICE_ERROR_PROTOCOL_ERROR_INVALID_PARAMETER:
                return FailureKind::refused_value;
            default:
                return FailureKind::other;
        }
    }
    return FailureKind::other;
}

}  // namespace vistrel_aravis

// SPDX-License-Identifier: MIT
// The parent's half of the camera map: the map from the verdicts a child
// sent, and how the child ended.
#include <map>

#include "interface_table.hpp"
#include "tasks/camera_map.hpp"

namespace vistrel::probe::tasks {

using host::FunctionEntry;
using sandbox::CameraOpening;
using sandbox::Message;
using sandbox::OperationVerdict;
using sandbox::Verdict;

const char* verdict_text(Verdict verdict) {
    switch (verdict) {
        case Verdict::implemented:
            return "implemented";
        case Verdict::not_implemented:
            return "not implemented";
        case Verdict::refused:
            return "refused";
        case Verdict::violation:
            return "violation";
        case Verdict::not_called:
            break;
    }
    return "not called";
}

CameraMap read_camera_map(const std::vector<Message>& messages, const std::optional<std::string>& failure,
                          const std::string& failed_in) {
    CameraMap map;
    bool told = false;
    std::map<std::string, OperationVerdict, std::less<>> verdicts;
    for (const Message& message : messages) {
        if (const auto* opening = std::get_if<CameraOpening>(&message)) {
            told = true;
            map.opened = opening->opened;
            map.detail = opening->detail;
        } else if (const auto* operation = std::get_if<OperationVerdict>(&message)) {
            verdicts[operation->name] = *operation;
        }
    }
    if (!told) {
        map.detail = failure ? "the attempt ended: " + *failure : "the attempt told nothing";
        map.failure = failure;
        return map;
    }
    if (!map.opened) {
        return map;
    }
    bool failure_placed = false;
    for (const FunctionEntry* entry : call_order()) {
        const std::string name(entry->name);
        if (const auto found = verdicts.find(name); found != verdicts.end()) {
            map.operations.push_back(found->second);
        } else if (failure && name == failed_in) {
            map.operations.push_back({name, Verdict::violation, *failure});
            failure_placed = true;
        } else {
            map.operations.push_back({name, Verdict::not_called, ""});
        }
    }
    if (failure && !failure_placed) {
        map.failure = failure;
    }
    return map;
}

}  // namespace vistrel::probe::tasks

// SPDX-License-Identifier: MIT
// The parent's half of the camera map: the map from the verdicts a child
// sent, and how the child ended.
#include <map>
#include <string_view>

#include "interface_table.hpp"
#include "tasks/camera_map.hpp"

namespace vistrel::probe::tasks {

using host::FunctionEntry;
using sandbox::CameraOpening;
using sandbox::Message;
using sandbox::OperationVerdict;
using sandbox::Verdict;

// The switch names each verdict and has no default, so a compiler that checks enum switches can
// point out a new one left without a text; not_called shares the return below it.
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

// An operation without an entry reads as not_called, so callers can't tell it from one listed with
// that verdict.
Verdict CameraMap::verdict_of(std::string_view name) const {
    const auto found = std::find_if(operations.begin(), operations.end(),
                                    [name](const OperationVerdict& operation) { return operation.name == name; });
    return found != operations.end() ? found->verdict : Verdict::not_called;
}

namespace {

// What a camera that works implements together: a grab or a point needs
// start and stop, a point its unpoint, and each setter its getter. Marks
// each operation that a verdict of another contradicts: one needed that is
// not implemented or refused (a violation is camera-operations' to fail).
void mark_contradictions(CameraMap& map) {
    const auto implemented = [&map](std::string_view name) { return map.verdict_of(name) == Verdict::implemented; };
    // A needed operation that was not called is left unmarked, as nothing is known of it. The
    // first reason recorded for an operation stays; later ones are dropped.
    const auto needs = [&map](std::string_view needed, const std::string& by) {
        const Verdict verdict = map.verdict_of(needed);
        if ((verdict == Verdict::not_implemented || verdict == Verdict::refused) &&
            !map.contradictions.contains(needed)) {
            map.contradictions.emplace(std::string(needed), by + " is implemented");
        }
    };
    // The order decides which reason is kept: with all three implemented and stop refused, stop's
    // reason names the plain grab.
    for (const std::string_view frames :
         {"CamContext_grab_next_frame_blocking", "CamContext_grab_next_frame_blocking_with_stride",
          "CamContext_point_next_frame_blocking"}) {
        if (implemented(frames)) {
            needs("CamContext_start_camera", std::string(frames));
            needs("CamContext_stop_camera", std::string(frames));
        }
    }
    if (implemented("CamContext_point_next_frame_blocking")) {
        needs("CamContext_unpoint_frame", "CamContext_point_next_frame_blocking");
    }
    for (const OperationVerdict& operation : map.operations) {
        const std::size_t at = operation.name.find("_set_");
        if (at != std::string::npos && operation.verdict == Verdict::implemented) {
            // Both markers are five characters long, so "CamContext_set_frame_size" becomes
            // "CamContext_get_frame_size".
            std::string getter = operation.name;
            getter.replace(at, 5, "_get_");
            needs(getter, operation.name);
        }
    }
}

}  // namespace

// Builds the map in call_order(), whatever order the messages came in. The operations stay empty
// unless the child told that the camera opened; otherwise each one in that order gets an entry.
CameraMap read_camera_map(const std::vector<Message>& messages, const std::optional<std::string>& failure,
                          const std::string& failed_in) {
    CameraMap map;
    bool told = false;
    // Keyed by name, so a second verdict for the same operation replaces the first.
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
            // A verdict already sent wins over the failure: if the child ended in an operation
            // after telling its verdict, that verdict stands and the failure goes to the whole map
            // below.
            map.operations.push_back(found->second);
        } else if (failure && name == failed_in) {
            map.operations.push_back({name, Verdict::violation, *failure});
            failure_placed = true;
        } else {
            map.operations.push_back({name, Verdict::not_called, ""});
        }
    }
    // Reached when failed_in matches no operation still lacking a verdict, so that the failure is
    // not lost.
    if (failure && !failure_placed) {
        map.failure = failure;
    }
    // Comes last because it looks verdicts up in the finished operations.
    mark_contradictions(map);
    return map;
}

}  // namespace vistrel::probe::tasks

// SPDX-License-Identifier: MIT
// The camera map of --check: what a driver with a camera implements. An
// isolated run opens camera 0, starts it, calls every other camera
// operation once, stops the camera and deletes the context, each call with
// its outputs on guarded pages (a write past an output faults) and a short
// timeout, and tells each operation's verdict:
//   implemented      it returned with no error;
//   not implemented  it raised "Function not implemented." and wrote nothing;
//   refused          it raised another text, in the message form, and wrote
//                    nothing;
//   violation        it crashed, hung, raised a malformed message, or wrote
//                    an output while raising.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface_table.hpp"
#include "sandbox/channel.hpp"
#include "vistrel_host.hpp"

namespace vistrel::probe::tasks {

// The verdict as the report shows it: "implemented", "not implemented",
// "refused", "violation", "not called".
const char* verdict_text(sandbox::Verdict verdict);

struct CameraMap {
    bool opened = false;
    std::string detail;  // why no camera could be opened
    // How the run ended when it did not finish, outside any operation (in
    // new_CamContext, say): a violation too.
    std::optional<std::string> failure;
    // Every camera operation, in the order they are called, then
    // delete_CamContext; "not called" for those a crash or a hang left out.
    std::vector<sandbox::OperationVerdict> operations;
    // The operations whose verdicts cannot stand beside the others' in a
    // camera that works (a grab implemented, start not), each with why: by
    // the operation's name.
    std::map<std::string, std::string, std::less<>> contradictions;

    // The verdict of `name`, "not called" when the map has none.
    [[nodiscard]] sandbox::Verdict verdict_of(std::string_view name) const;
};

// The camera operations in the order the map calls them, then
// delete_CamContext.
std::vector<const host::FunctionEntry*> call_order();

// The child's half (camera_map_child.cpp): maps camera 0 of the driver
// `library` holds and sends each verdict on `channel` as it is known.
void map_camera(const host::DriverLibrary& library, sandbox::ChannelWriter& channel);

// The parent's half (camera_map_parent.cpp): the map from the messages of the
// child, and how it ended (`failure`, in the call `failed_in`) when it did not
// finish.
CameraMap read_camera_map(const std::vector<sandbox::Message>& messages, const std::optional<std::string>& failure,
                          const std::string& failed_in);

}  // namespace vistrel::probe::tasks

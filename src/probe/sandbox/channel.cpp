// SPDX-License-Identifier: MIT
#include "sandbox/channel.hpp"

#include <cstdlib>
#include <string>

#include "sandbox/child_system.hpp"

namespace vistrel::probe::sandbox {

ChannelWriter::ChannelWriter(std::intptr_t handle) : handle_(handle), identity_(identity_of(handle)) {}

void ChannelWriter::send(const Message& message) {
    const std::string record = framed_record(message, this_process());
    const std::lock_guard lock(mutex_);
    if (const std::optional<ChannelIdentity> now = identity_of(handle_); !identity_ || now != identity_) {
        // The records would go nowhere, or into whatever the driver put there.
        std::_Exit(now ? channel_replaced_status : channel_closed_status);
    }
    write_channel(handle_, record);
}

}  // namespace vistrel::probe::sandbox

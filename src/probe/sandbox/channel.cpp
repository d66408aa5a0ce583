// SPDX-License-Identifier: MIT
#include "sandbox/channel.hpp"

#include <string>

#include "sandbox/child_system.hpp"

namespace vistrel::probe::sandbox {

void ChannelWriter::send(const Message& message) {
    // The record is built before the lock is taken, so threads wait for one another only during
    // the write.
    const std::string record = framed_record(message, this_process());
    const std::lock_guard lock(mutex_);
    write_channel(handle_, record);
}

}  // namespace vistrel::probe::sandbox

// SPDX-License-Identifier: MIT
// The channel from an isolated run of the probe (a child process of its own,
// with the driver loaded in it) back to the probe that started it: a pipe of
// its own, apart from the child's standard output and error, which belong
// to the driver. The child writes records (protocol.hpp); the parent reads
// them back after the child has ended, however it ended.
#pragma once

#include <cstdint>
#include <mutex>

#include "sandbox/protocol.hpp"

namespace vistrel::probe::sandbox {

// The child's end of the channel. Each record is written whole under a lock,
// so that records from several threads do not interleave.
class ChannelWriter {
  public:
    // `handle`: a file descriptor, or on Windows the value of a HANDLE.
    explicit ChannelWriter(std::intptr_t handle) : handle_(handle) {}

    void send(const Message& message);

  private:
    std::intptr_t handle_;
    std::mutex mutex_;
};

}  // namespace vistrel::probe::sandbox

// SPDX-License-Identifier: MIT
// The channel from an isolated run of the probe (a child process of its own,
// with the driver loaded in it) back to the probe that started it: a pipe of
// its own, apart from the child's standard output and error, which belong
// to the driver. The child writes records; the parent reads them back after
// the child has ended, however it ended.
//
// A record is one tag byte, the sending process's id (4 bytes), the length
// of the payload (4 bytes, both little-endian) and the payload. A payload
// holds fields, each its length (4 bytes) and its bytes, so that any bytes a
// driver gives pass through unchanged. The process id tells the child's own
// records from those of a copy of it that a driver forked.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel_probe {

// What a record says.
enum class Tag : char {
    loading = 'L',     // the library is about to load
    loaded = 'D',      // it loaded: its path, then the names of the functions it lacks
    not_loaded = 'F',  // it did not: pairs of a path tried and the loader's reason
    entering = '>',    // a call of the driver's function named next
    returned = '<',    // the call announced last returned
    clause = 'C',      // a clause's result: id, statement, "1" or "0", detail
    report = 'R',      // one item of the report (see probe_report.hpp)
    operation = 'O',   // one camera operation's verdict: name, verdict, detail
    camera = 'K',      // the camera map's opening: "1" or "0", detail
    done = 'Z',        // the run finished its task
};

struct Record {
    Tag tag = Tag::done;
    std::uint32_t process = 0;
    std::vector<std::string> fields;
};

// The fields as a payload.
std::string pack(std::initializer_list<std::string_view> fields);
std::string pack(const std::vector<std::string>& fields);

// The records in `bytes`, in order. A record cut short (its writer ended in
// the middle of it) and whatever follows it is dropped; `malformed` tells
// whether that happened or a record could not be read.
std::vector<Record> read_records(std::string_view bytes, bool& malformed);

// The child's end of the channel. Each record is written whole under a lock,
// so that records from several threads do not interleave.
class ChannelWriter {
  public:
    // `handle`: a file descriptor, or on Windows the value of a HANDLE.
    explicit ChannelWriter(std::intptr_t handle) : handle_(handle) {}

    void send(Tag tag, std::string_view payload = {});

  private:
    std::intptr_t handle_;
    std::mutex mutex_;
};

}  // namespace vistrel_probe

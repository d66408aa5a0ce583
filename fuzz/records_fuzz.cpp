// SPDX-License-Identifier: MIT
// vistrel-fuzz-records: the reader of the channel (src/probe/protocol.hpp)
// on any bytes. A driver shares its child's process and can write anything
// on the channel, so the probe reads it as the driver's.
//
// Beyond what the sanitizers catch: the records found lie within the input,
// one after another from its start, each as its header tells and within the
// cap on a record, and cover it whole unless a problem is told where they
// end; a record that holds no message
// says why; and a message read comes back the same from its own encoding,
// under its own tag. A difference aborts, which libFuzzer records as a
// crash. docs/fuzzing.md tells how to run it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "message_samples.hpp"
#include "sandbox/protocol.hpp"

namespace {

// A record's tag, process and length come before its payload.
constexpr std::size_t header_size = 9;

[[noreturn]] void finding(const char* what, std::size_t offset) {
    std::fprintf(stderr, "==== vistrel-fuzz-records: FINDING: %s, at byte %zu\n", what, offset);
    std::abort();
}

// The little-endian word at `at` of `bytes`, which holds it.
std::uint32_t word_at(std::string_view bytes, std::size_t at) {
    std::uint32_t word = 0;
    for (std::size_t i = 4; i-- > 0;) {
        word = (word << 8U) | static_cast<unsigned char>(bytes[at + i]);
    }
    return word;
}

void check_record(const vistrel::probe::sandbox::Record& record) {
    std::string problem;
    const std::optional<vistrel::probe::sandbox::Message> message =
        vistrel::probe::sandbox::decode(record.tag, record.payload, problem);
    if (!message) {
        if (problem.empty()) {
            finding("a record that holds no message, with no problem told", record.offset);
        }
        return;
    }
    if (vistrel::probe::sandbox::tag_of(*message) != record.tag) {
        finding("a message read under another tag than its own", record.offset);
    }
    std::string again_problem;
    const std::optional<vistrel::probe::sandbox::Message> again =
        vistrel::probe::sandbox::decode(record.tag, vistrel::probe::sandbox::encode(*message), again_problem);
    if (!again || !(*again == *message)) {
        finding("a message that does not come back from its own encoding", record.offset);
    }
}

// Writes one seed of each message, framed, into `directory`, and one of them
// all that fit in a few pages, one after another.
void write_seeds(const std::string& directory) {
    std::string run;
    std::size_t index = 0;
    for (const vistrel::probe::sandbox::Message& message : vistrel::test::every_message()) {
        const std::string record = vistrel::probe::sandbox::framed_record(message, 1234);
        std::ofstream(directory + "/message-" + std::to_string(index++), std::ios::binary)
            .write(record.data(), static_cast<std::streamsize>(record.size()));
        if (record.size() < 4096) {
            run += record;
        }
    }
    std::ofstream(directory + "/run", std::ios::binary).write(run.data(), static_cast<std::streamsize>(run.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    if (const char* directory = std::getenv("VISTREL_FUZZ_WRITE_SEEDS")) {
        write_seeds(directory);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vistrel::probe::sandbox::Records read = vistrel::probe::sandbox::unframe(bytes);
    std::size_t next = 0;
    for (const vistrel::probe::sandbox::Record& record : read.records) {
        if (record.offset != next || record.payload.size() > vistrel::probe::sandbox::record_cap ||
            record.payload.data() != bytes.data() + record.offset + header_size) {
            finding("a record out of its place", record.offset);
        }
        next = record.offset + header_size + record.payload.size();
        if (next > size) {
            finding("a record past the end of the bytes", record.offset);
        }
        // Its header: the tag, the process and the payload's length.
        if (bytes[record.offset] != record.tag || word_at(bytes, record.offset + 1) != record.process ||
            word_at(bytes, record.offset + 5) != record.payload.size()) {
            finding("a record that is not what its header says", record.offset);
        }
        check_record(record);
    }
    if (!read.problem && next != size) {
        finding("bytes left over with no problem told", next);
    }
    if (read.problem && !read.problem->starts_with("at byte " + std::to_string(next) + ": ")) {
        finding("a problem told at another place than where the records end", next);
    }
    if (read.cut_short && !read.problem) {
        finding("a record cut short with no problem told", next);
    }
    return 0;
}

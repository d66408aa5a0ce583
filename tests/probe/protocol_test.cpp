// SPDX-License-Identifier: MIT
// What the probe and its children tell each other: every message comes back
// as it was sent, whatever bytes a driver put in its texts, and what is not
// a record, or not a message, is told for what it is.
#include "sandbox/protocol.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::probe::sandbox {
namespace {

using namespace std::string_literals;

// Every kind of message, with texts as a driver may give them: empty, with
// NULs, not UTF-8, long.
std::vector<Message> every_message() {
    // Holds a NUL, two bytes that UTF-8 never uses, a newline, a quote and a backslash. The s
    // suffix is what carries the text past the NUL.
    const std::string awkward = "a\0b\xff\xfe\n\"\\"s;
    // Long enough to need a third byte in its length, yet the records that hold it stay under
    // record_cap.
    const std::string long_text(70000, 'x');
    // A new kind of message needs a row here, or the count of kinds that ends
    // EveryMessageComesBackAsSent falls short of the variant's size.
    return {
        Loading{},
        Loaded{"/lib/driver.so", {}},
        Loaded{awkward, {"vistrel_startup", "", "vistrel_shutdown"}},
        NotLoaded{{}},
        NotLoaded{{{"/a", "no such file"}, {awkward, long_text}}},
        Entering{"CamContext_get_frame_size"},
        Entering{""},
        Returned{},
        ClauseVerdict{"name", "the name is not empty", true, "", {}},
        ClauseVerdict{"no-blocking", awkward, false, long_text, {long_text, awkward}},
        ClauseVerdict{"streaming", "after start, grabs succeed", true, "nothing to judge", {}, true},
        DriverName{awkward, true},
        DriverName{"", false},
        CameraCount{0},
        CameraCount{-1},
        CameraCount{INT32_MIN},
        CameraCount{INT32_MAX},
        CameraInfo{3, true, "vendor", "model", awkward, {false, "", false}},
        CameraInfo{-7, false, "", "", "", {true, awkward, true}},
        OpenAttempt{0, false, {true, "src/x.cpp (1): requested too high camera number", false}},
        OpenAttempt{INT32_MAX, true, {false, "", true}},
        CameraOpening{true, ""},
        CameraOpening{false, awkward},
        OperationVerdict{"CamContext_start_camera", Verdict::implemented, ""},
        OperationVerdict{"CamContext_stop_camera", Verdict::not_implemented, ""},
        OperationVerdict{"CamContext_get_camera_property", Verdict::refused, awkward},
        OperationVerdict{"delete_CamContext", Verdict::violation, long_text},
        OperationVerdict{"CamContext_set_roi", Verdict::not_called, ""},
        Done{},
        Unloading{},
        Unloaded{},
    };
}

// Takes each sample the whole way round: framed_record() to bytes, unframe() back to a record,
// decode() back to a message that must equal the one sent.
TEST(ProtocolTest, EveryMessageComesBackAsSent) {
    std::set<std::size_t> kinds;
    for (const Message& sent : every_message()) {
        // index() is the place of the message's type in the variant, so the four CameraCount rows
        // add one entry to the set between them.
        kinds.insert(sent.index());
        // 1234 is 0x04D2, two bytes that differ, so a sender read back in the wrong byte order
        // would not match.
        const std::string bytes = framed_record(sent, 1234);
        const Records read = unframe(bytes);
        // The ASSERTs come before what they guard: records[0] and *received may be read only once
        // they are known to exist.
        ASSERT_FALSE(read.problem) << *read.problem;
        ASSERT_EQ(1U, read.records.size());
        EXPECT_EQ(1234U, read.records[0].process);
        std::string problem;
        const std::optional<Message> received = decode(read.records[0].tag, read.records[0].payload, problem);
        ASSERT_TRUE(received) << "message " << sent.index() << ": " << problem;
        EXPECT_TRUE(*received == sent) << "message " << sent.index();
    }
    // The table holds every kind of message, so that each tag is tried.
    EXPECT_EQ(std::variant_size_v<Message>, kinds.size());
}

// Three records in one buffer, from senders 10, 11 and 10: they must come back in the order of the
// bytes, not grouped by sender.
TEST(ProtocolTest, RecordsFollowOneAnotherWithTheirSendersAndPlaces) {
    const std::string first = framed_record(Loading{}, 10);
    const std::string second = framed_record(Entering{"vistrel_startup"}, 11);
    const std::string third = framed_record(Done{}, 10);
    const Records read = unframe(first + second + third);
    ASSERT_FALSE(read.problem) << *read.problem;
    ASSERT_EQ(3U, read.records.size());
    EXPECT_EQ(10U, read.records[0].process);
    EXPECT_EQ(11U, read.records[1].process);
    // An offset counts from the start of the whole buffer. The second record is 28 bytes long (a
    // 9-byte header, a 4-byte text length and 15 characters), so the third starts 28 bytes after
    // it.
    EXPECT_EQ(first.size(), read.records[1].offset);
    EXPECT_EQ(first.size() + second.size(), read.records[2].offset);
    EXPECT_EQ(tag_of(Done{}), read.records[2].tag);
}

// The header of a record of Loaded that says it is `length` bytes long.
std::string header(std::size_t length) {
    // Built by hand rather than by framed_record(), so that the length can be one that no real
    // payload has. The 9 bytes are the tag, four for the sender and four for the length.
    std::string out(1, tag_of(Loaded{}));
    out.append(4, '\0');
    // The length goes low byte first: 100 becomes 64 00 00 00, and 1048577 becomes 01 00 10 00.
    // Bits above the 32nd are dropped.
    for (unsigned shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((length >> shift) & 0xFFU);
    }
    return out;
}

// One row of bytes that unframe() must stop at, with everything it should report about them.
struct NotARecord {
    const char* what;
    std::string bytes;
    std::string problem;  // the problem told, in full
    // True where the bytes could still begin a whole record had more followed, false where nothing
    // after them could help.
    bool cut_short;
    std::size_t records;  // the records read before it
};

TEST(ProtocolTest, WhatIsNotARecordIsToldWithWhereItStarts) {
    // Done has no payload, so this record is its header alone. That is why the rows that begin
    // with it place the problem at byte 9.
    const std::string done = framed_record(Done{}, 1);
    // The rows also fix the order of the checks. "garbage" is shorter than a header but is told as
    // no record, so the tag is looked at first. A length past the cap is told as such though only
    // one byte follows it, so the cap is checked before the bytes left. At most 8 bytes are shown,
    // then "...".
    const std::vector<NotARecord> cases = {
        {"text", "garbage", "at byte 0: the bytes 67 61 72 62 61 67 65 start no record", false, 0},
        {"text after a record", done + "garbage from the driver\n",
         "at byte 9: the bytes 67 61 72 62 61 67 65 20 ... start no record", false, 1},
        {"a header cut short", done + "Z\1\0"s, "at byte 9: a record's header cut short, 3 of its 9 bytes", true, 1},
        {"a length past the cap", header(record_cap + 1) + "x",
         "at byte 0: a record of 1048577 bytes, past the cap of 1048576 bytes for one", false, 0},
        {"the largest length", header(UINT32_MAX),
         "at byte 0: a record of 4294967295 bytes, past the cap of 1048576 bytes for one", false, 0},
        {"a payload cut short", header(100) + "abc", "at byte 0: a record of 100 bytes cut short after 3", true, 0},
    };
    for (const NotARecord& each : cases) {
        const Records read = unframe(each.bytes);
        ASSERT_TRUE(read.problem) << each.what;
        EXPECT_EQ(each.problem, *read.problem) << each.what;
        EXPECT_EQ(each.cut_short, read.cut_short) << each.what;
        // Whole records ahead of the bad bytes are kept, not thrown away with them.
        EXPECT_EQ(each.records, read.records.size()) << each.what;
    }
}

// The cap itself is allowed: 1048576 bytes pass here, while 1048577 are refused in the test above.
TEST(ProtocolTest, ARecordAsLongAsTheCapIsOne) {
    const Records read = unframe(header(record_cap) + std::string(record_cap, 'x'));
    EXPECT_FALSE(read.problem);
    ASSERT_EQ(1U, read.records.size());
    EXPECT_EQ(record_cap, read.records[0].payload.size());
}

// One row for decode() alone. The payload has no frame around it, so the places in the problem
// count from the payload's first byte.
struct NotAMessage {
    const char* what;
    char tag;
    std::string payload;
    std::string problem;
};

TEST(ProtocolTest, APayloadThatIsNotItsMessageIsToldForWhatItHolds) {
    // The length 5 as four bytes, low byte first. Without the s suffix the three NULs would be
    // lost.
    const std::string word_5 = "\5\0\0\0"s;
    // The place told is where the faulty field starts, not where the bytes run out: the text of 5
    // bytes is placed at its length, byte 0. In the flag and verdict rows four zero bytes are an
    // empty text, which puts the bad byte at 4. Tags are told in hexadecimal, so 'x' is 78.
    const std::vector<NotAMessage> cases = {
        {"no such tag", 'x', "", "no message has the tag 78"},
        {"a text longer than the payload", tag_of(Entering{}), word_5 + "abc",
         "a text of 5 bytes, and 3 bytes left, at byte 0 of the payload"},
        {"a length cut short", tag_of(Entering{}), "\5\0"s, "a text's length cut short, at byte 0 of the payload"},
        {"nothing where a field is", tag_of(Loaded{}), "", "a text's length cut short, at byte 0 of the payload"},
        {"bytes after the last field", tag_of(Done{}), "x", "1 byte past the last field, at byte 0 of the payload"},
        {"a flag that is neither", tag_of(DriverName{}), "\0\0\0\0\2"s,
         "a flag of 0x02, neither 0 nor 1, at byte 4 of the payload"},
        {"a verdict that is none", tag_of(OperationVerdict{}), "\0\0\0\0\x09"s,
         "a verdict of 0x09, which is none, at byte 4 of the payload"},
        {"a list longer than the payload", tag_of(NotLoaded{}), "\xff\xff\xff\x7f"s,
         "a list of 2147483647 items, and 0 bytes left, at byte 0 of the payload"},
        {"a number cut short", tag_of(CameraCount{}), "\1\0"s, "a number cut short, at byte 0 of the payload"},
    };
    for (const NotAMessage& each : cases) {
        // Fresh for each row, so that a decode() that fails without saying why cannot pass on the
        // text of the row before.
        std::string problem;
        EXPECT_FALSE(decode(each.tag, each.payload, problem)) << each.what;
        EXPECT_EQ(each.problem, problem) << each.what;
    }
}

// The arguments as a child's main() gets them.
std::vector<char*> words_of(std::vector<std::string>& arguments) {
    // The pointers lead into the caller's strings, which must outlive the result and stay
    // unchanged while it is used. No null pointer ends the list, unlike argv.
    std::vector<char*> words(arguments.size());
    std::transform(arguments.begin(), arguments.end(), words.begin(), [](std::string& each) { return each.data(); });
    return words;
}

TEST(ProtocolTest, EveryTaskComesBackFromTheChildsArguments) {
    // A path that is absent and one that is empty are different tasks and must stay so after the
    // trip. The times run from 1 millisecond to 86400000, which is a day.
    const std::vector<ChildTask> tasks = {
        {ChildTask::Kind::report, "", std::nullopt},
        {ChildTask::Kind::clause, "fresh-state", "/lib/libvistrel_blank.so.1"},
        {ChildTask::Kind::camera_map, "", "dir with spaces/\xff driver.so"},
        {ChildTask::Kind::clause, "", ""},
        {ChildTask::Kind::clause, "no-blocking", std::nullopt, std::chrono::milliseconds(1)},
        {ChildTask::Kind::clause, "no-blocking", "x.so", std::chrono::milliseconds(86400000)},
    };
    for (const ChildTask& task : tasks) {
        // Kept in a variable because decode_task() is given pointers into these strings.
        std::vector<std::string> arguments = encode_task(task);
        const std::optional<ChildTask> read = decode_task(words_of(arguments));
        ASSERT_TRUE(read) << task.argument;
        EXPECT_TRUE(*read == task) << task.argument;
    }
}

TEST(ProtocolTest, ArgumentsNoParentGivesAreNoTask) {
    // Most rows spoil one thing in a list that would otherwise do: a word missing, misspelt or
    // left over, or a third word that is not a whole number above zero. "20x" shows that leading
    // digits are not enough.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"report", "", "2000"},
        {"reports", "", "2000", "search"},
        {"clause", "name", "search"},
        {"clause", "name", "2000", "path"},
        {"clause", "name", "2000", "search", "extra"},
        {"clause", "name", "2000", "path", "a", "b"},
        {"clause", "name", "2000", "elsewhere"},
        {"clause", "name", "0", "search"},
        {"clause", "name", "-5", "search"},
        {"clause", "name", "20x", "search"},
        {"clause", "name", "", "search"},
    };
    // Copied, since words_of() needs strings it can take writable pointers to and the table is
    // const.
    for (std::vector<std::string> arguments : refused) {
        EXPECT_FALSE(decode_task(words_of(arguments))) << (arguments.empty() ? "(none)" : arguments.front());
    }
}

}  // namespace
}  // namespace vistrel::probe::sandbox

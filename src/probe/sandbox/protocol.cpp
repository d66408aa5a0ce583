// SPDX-License-Identifier: MIT
#include "sandbox/protocol.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vistrel::probe::sandbox {
namespace {

// Each message's tag, in the order of Message's alternatives.
constexpr std::array<char, std::variant_size_v<Message>> tags = {
    'L',  // Loading
    'D',  // Loaded
    'F',  // NotLoaded
    '>',  // Entering
    '<',  // Returned
    'C',  // ClauseVerdict
    'N',  // DriverName
    '#',  // CameraCount
    'I',  // CameraInfo
    'P',  // OpenAttempt
    'K',  // CameraOpening
    'O',  // OperationVerdict
    'Z',  // Done
    'U',  // Unloading
    'X',  // Unloaded
};

// One past the last alternative's index, which is also what index_of() gives when its search runs
// off the end of `tags`.
constexpr std::size_t no_index = std::variant_size_v<Message>;

// A tag's place in `tags` is the variant index of its message, so '<' gives 4, the index of
// Returned. An unknown tag gives no_index, which callers must check before they use the result as
// an index.
constexpr std::size_t index_of(char tag) {
    const auto* found = std::find(tags.begin(), tags.end(), tag);
    return static_cast<std::size_t>(found - tags.begin());
}

// The fields of each message and of the structs within one, in the order
// they are laid out.
template <typename T>
auto fields(T& value) {
    using Plain = std::remove_const_t<T>;
    if constexpr (std::is_same_v<Plain, Loaded>) {
        // The tie holds references, const or not as `value` is, so PayloadWriter and PayloadReader
        // share this one list and cannot disagree on the order. Reordering a tie changes the bytes
        // on the channel.
        return std::tie(value.path, value.missing);
    } else if constexpr (std::is_same_v<Plain, NotLoaded>) {
        return std::tie(value.attempts);
    } else if constexpr (std::is_same_v<Plain, driver_file::Attempt>) {
        return std::tie(value.path, value.error);
    } else if constexpr (std::is_same_v<Plain, Entering>) {
        return std::tie(value.function);
    } else if constexpr (std::is_same_v<Plain, ClauseVerdict>) {
        return std::tie(value.id, value.statement, value.passed, value.detail, value.failures, value.skipped);
    } else if constexpr (std::is_same_v<Plain, DriverName>) {
        return std::tie(value.name, value.cut);
    } else if constexpr (std::is_same_v<Plain, CameraCount>) {
        return std::tie(value.count);
    } else if constexpr (std::is_same_v<Plain, Outcome>) {
        return std::tie(value.failed, value.message, value.cut);
    } else if constexpr (std::is_same_v<Plain, CameraInfo>) {
        // `outcome` is a struct in its own right: its three fields follow the serial directly,
        // with no length or marker before them.
        return std::tie(value.index, value.described, value.vendor, value.model, value.serial, value.outcome);
    } else if constexpr (std::is_same_v<Plain, OpenAttempt>) {
        return std::tie(value.device_number, value.opened, value.outcome);
    } else if constexpr (std::is_same_v<Plain, CameraOpening>) {
        return std::tie(value.opened, value.detail);
    } else if constexpr (std::is_same_v<Plain, OperationVerdict>) {
        return std::tie(value.name, value.verdict, value.detail);
    } else {
        // A struct without a branch above must be empty, as Done is. A new message with members
        // thus fails to build until it gets a branch, but a member added to a struct that already
        // has one is not caught here.
        static_assert(std::is_empty_v<Plain>, "a message with fields lists them here");
        return std::tie();
    }
}

template <typename T>
constexpr bool has_fields = std::tuple_size_v<decltype(fields(std::declval<T&>()))> != 0;

// Appends the low byte first by shifting, whatever the host's byte order: 300 (0x012c) goes out as
// 2c 01 00 00.
void put_word(std::string& out, std::uint32_t value) {
    for (unsigned shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFFU);
    }
}

// The inverse of put_word(). The caller must have checked that four bytes are there.
std::uint32_t word_at(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        // Going through unsigned char keeps a byte such as 0xff from being sign-extended, which
        // would set all the higher bits of the word.
        value = (value << 8U) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

// Appends a message's fields to a string it borrows, which must outlive it. Overloads choose the
// layout by type, and lists and structs call back into put() for what they hold. Each needs its
// mirror in PayloadReader::get().
class PayloadWriter {
  public:
    explicit PayloadWriter(std::string& out) : out_(out) {}

    void put(const std::string& text) {
        put_word(out_, static_cast<std::uint32_t>(text.size()));
        out_ += text;
    }
    void put(bool flag) { out_ += flag ? '\1' : '\0'; }
    // A negative number travels as its two's complement bits: -1 is ff ff ff ff, and get() casts
    // it back.
    void put(std::int32_t number) { put_word(out_, static_cast<std::uint32_t>(number)); }
    void put(Verdict verdict) { out_ += static_cast<char>(verdict); }
    template <typename T>
    void put(const std::vector<T>& items) {
        put_word(out_, static_cast<std::uint32_t>(items.size()));
        for (const T& item : items) {
            put(item);
        }
    }
    // Strings and vectors are classes too, but their own overloads are the better match, so this
    // one takes only the message structs and those nested in them.
    template <typename T>
    requires std::is_class_v<T>
    void put(const T& value) {
        // A message with no fields has no payload (and the lambda nothing to call).
        if constexpr (has_fields<T>) {
            // A fold over the comma runs left to right, so the fields are written in the order of
            // the tie.
            std::apply([this](const auto&... each) { (this->put(each), ...); }, fields(value));
        }
    }

  private:
    std::string& out_;
};

// Reads fields off the front of a payload. The first problem sticks: every later read then does
// nothing, so callers need not check after each field, only call finish() at the end.
class PayloadReader {
  public:
    explicit PayloadReader(std::string_view payload) : rest_(payload), size_(payload.size()) {}

    void get(std::string& text) {
        std::uint32_t length = 0;
        if (word(length, "a text's length")) {
            // The length comes from the channel, so it is compared with what is left before
            // anything is copied. On failure the offset told is that of the length word, where the
            // field starts.
            if (rest_.size() < length) {
                fail("a text of " + std::to_string(length) + " bytes, and " + std::to_string(rest_.size()) +
                     " bytes left");
                return;
            }
            text.assign(rest_.substr(0, length));
            rest_.remove_prefix(length);
        }
    }
    void get(bool& flag) {
        std::uint8_t value = 0;
        if (byte(value, "a flag")) {
            if (value > 1) {
                fail("a flag of " + hex(value) + ", neither 0 nor 1");
            }
            // Runs after a failed check as well. That does no harm, since decode_as() drops the
            // whole value once finish() reports a problem.
            flag = value == 1;
        }
    }
    void get(std::int32_t& number) {
        std::uint32_t value = 0;
        if (word(value, "a number")) {
            number = static_cast<std::int32_t>(value);
        }
    }
    void get(Verdict& verdict) {
        std::uint8_t value = 0;
        if (byte(value, "a verdict")) {
            // Relies on not_called being the last enumerator. A verdict added after it would be
            // refused here until this bound moves too.
            if (value > static_cast<std::uint8_t>(Verdict::not_called)) {
                fail("a verdict of " + hex(value) + ", which is none");
            }
            verdict = static_cast<Verdict>(value);
        }
    }
    template <typename T>
    void get(std::vector<T>& items) {
        std::uint32_t count = 0;
        if (!word(count, "a list's length")) {
            return;
        }
        // Each item takes a byte at least: a longer list is not there to read.
        if (count > rest_.size()) {
            fail("a list of " + std::to_string(count) + " items, and " + std::to_string(rest_.size()) + " bytes left");
            return;
        }
        items.clear();
        // Stops at the first problem, so a large count with a broken item early on does not fill
        // the list with empty items.
        for (std::uint32_t i = 0; i < count && !problem_; ++i) {
            items.emplace_back();
            get(items.back());
        }
    }
    template <typename T>
    requires std::is_class_v<T>
    void get(T& value) {
        if constexpr (has_fields<T>) {
            std::apply([this](auto&... each) { (this->get(each), ...); }, fields(value));
        }
    }

    // Whether the payload held the fields read and nothing more; else the
    // problem.
    bool finish(std::string& problem) {
        // Bytes left over are told only if no field failed, since after a failure the rest was
        // never read. A CameraCount with a payload of 6 bytes gives "2 bytes past the last field,
        // at byte 4 of the payload".
        if (!problem_ && !rest_.empty()) {
            at_ = size_ - rest_.size();
            fail(std::to_string(rest_.size()) + (rest_.size() == 1 ? " byte" : " bytes") + " past the last field");
        }
        if (problem_) {
            problem = *problem_;
            return false;
        }
        return true;
    }

  private:
    static std::string hex(std::uint8_t value) {
        std::array<char, 8> text{};
        // Always four characters and the NUL.
        // NOLINTNEXTLINE(cert-err33-c)
        std::snprintf(text.data(), text.size(), "0x%02x", static_cast<unsigned>(value));
        return text.data();
    }
    void fail(const std::string& what) {
        // Keeps the first problem, the one nearest the cause.
        if (!problem_) {
            problem_ = what + ", at byte " + std::to_string(at_) + " of the payload";
        }
    }
    bool word(std::uint32_t& value, const char* what) {
        if (problem_) {
            return false;
        }
        // Set before the length check, so that a field cut short is reported where it starts.
        at_ = size_ - rest_.size();
        if (rest_.size() < 4) {
            fail(std::string(what) + " cut short");
            return false;
        }
        value = word_at(rest_);
        rest_.remove_prefix(4);
        return true;
    }
    bool byte(std::uint8_t& value, const char* what) {
        if (problem_) {
            return false;
        }
        at_ = size_ - rest_.size();
        if (rest_.empty()) {
            fail(std::string(what) + " cut short");
            return false;
        }
        value = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return true;
    }

    // What is still unread, a view into the caller's bytes, which must outlive the reader. With
    // size_ it gives the current offset: size_ - rest_.size().
    std::string_view rest_;
    std::size_t size_;
    std::size_t at_ = 0;  // where the field read last starts
    std::optional<std::string> problem_;
};

// Turns an index known only at run time into a type: it steps through the alternatives until
// `index` equals `wanted`. For 7 it passes over seven and reads a CameraCount.
template <std::size_t index = 0>
std::optional<Message> decode_as(std::size_t wanted, std::string_view payload, std::string& problem) {
    // Ends the recursion at compile time. decode() turns no_index away beforehand, so a call from
    // there finds its alternative first.
    if constexpr (index == std::variant_size_v<Message>) {
        return std::nullopt;
    } else {
        if (wanted != index) {
            return decode_as<index + 1>(wanted, payload, problem);
        }
        std::variant_alternative_t<index, Message> value;
        PayloadReader reader(payload);
        reader.get(value);
        if (!reader.finish(problem)) {
            return std::nullopt;
        }
        return Message(std::in_place_index<index>, std::move(value));
    }
}

// Up to eight bytes from `bytes`, in hex, for a message about what was found.
std::string bytes_shown(std::string_view bytes) {
    constexpr std::size_t shown = 8;
    std::string out;
    for (const char c : bytes.substr(0, shown)) {
        // Room for two digits and the NUL. The cast through unsigned char below keeps a byte such
        // as 0xff at two digits where char is signed.
        std::array<char, 4> text{};
        // Always two characters and the NUL.
        // NOLINTNEXTLINE(cert-err33-c)
        std::snprintf(text.data(), text.size(), "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        out += (out.empty() ? "" : " ") + std::string(text.data());
    }
    return out + (bytes.size() > shown ? " ..." : "");
}

// The tag (1 byte), the process id (4) and the payload's length (4).
constexpr std::size_t header_size = 9;

}  // namespace

bool operator==(const NotLoaded& left, const NotLoaded& right) {
    // Equal lists have the same length and the same attempts in the same order.
    return std::ranges::equal(left.attempts, right.attempts,
                              [](const driver_file::Attempt& one, const driver_file::Attempt& other) {
                                  return one.path == other.path && one.error == other.error;
                              });
}

std::vector<std::string> encode_task(const ChildTask& task) {
    // In the order of ChildTask::Kind, whose value is the index here. decode_task() must know the
    // same words.
    constexpr std::array<const char*, 3> kinds = {"report", "clause", "camera-map"};
    std::vector<std::string> arguments = {kinds.at(static_cast<std::size_t>(task.kind)), task.argument,
                                          std::to_string(task.call_bound.count())};
    // The last part makes the count five with a path and four without: "clause", the id, "5000",
    // "path" and the file, or "search" in place of the last two.
    if (task.driver) {
        arguments.insert(arguments.end(), {"path", *task.driver});
    } else {
        arguments.emplace_back("search");
    }
    return arguments;
}

std::optional<ChildTask> decode_task(std::span<char* const> arguments) {
    if (arguments.size() < 4) {
        return std::nullopt;
    }
    ChildTask task;
    const std::string_view kind = arguments[0];
    if (kind == "report") {
        task.kind = ChildTask::Kind::report;
    } else if (kind == "clause") {
        task.kind = ChildTask::Kind::clause;
    } else if (kind == "camera-map") {
        task.kind = ChildTask::Kind::camera_map;
    } else {
        return std::nullopt;
    }
    task.argument = arguments[1];
    const std::string_view bound = arguments[2];
    long long milliseconds = 0;
    // The whole text must be a number of at least 1: "50ms" stops before the end, and "0", a
    // negative number or one too large for the type is refused as well.
    const auto [end, error] = std::from_chars(bound.data(), bound.data() + bound.size(), milliseconds);
    if (error != std::errc() || end != bound.data() + bound.size() || milliseconds < 1) {
        return std::nullopt;
    }
    task.call_bound = std::chrono::milliseconds(milliseconds);
    const std::string_view where = arguments[3];
    // The count must fit the word exactly, so a path that is absent or an argument too many is
    // refused. After "search", `driver` stays empty.
    if (where == "path" && arguments.size() == 5) {
        task.driver = arguments[4];
    } else if (where != "search" || arguments.size() != 4) {
        return std::nullopt;
    }
    return task;
}

std::string encode(const Message& message) {
    std::string out;
    PayloadWriter writer(out);
    // A message without fields, such as Done, gives an empty string.
    std::visit([&writer](const auto& value) { writer.put(value); }, message);
    return out;
}

char tag_of(const Message& message) { return tags.at(message.index()); }

std::optional<Message> decode(char tag, std::string_view payload, std::string& problem) {
    // The tag is settled before the payload is looked at, so an unknown one is reported as such
    // whatever follows it.
    const std::size_t index = index_of(tag);
    if (index == no_index) {
        problem = "no message has the tag " + bytes_shown(std::string_view(&tag, 1));
        return std::nullopt;
    }
    return decode_as(index, payload, problem);
}

// CameraCount{2} from process 300 becomes 13 bytes: '#', 2c 01 00 00, 04 00 00 00, 02 00 00 00.
std::string framed_record(const Message& message, std::uint32_t process) {
    const std::string payload = encode(message);
    std::string record(1, tag_of(message));
    put_word(record, process);
    put_word(record, static_cast<std::uint32_t>(payload.size()));
    record += payload;
    return record;
}

// Splits the bytes without decoding the payloads, which remain views into `bytes`: the caller must
// keep those alive as long as the records. Records found before a problem are kept.
Records unframe(std::string_view bytes) {
    Records out;
    std::size_t at = 0;
    const auto fail = [&](const std::string& what, bool cut_short) {
        out.problem = "at byte " + std::to_string(at) + ": " + what;
        out.cut_short = cut_short;
    };
    while (at < bytes.size()) {
        const std::string_view rest = bytes.substr(at);
        // Checked before the header's size, so that a few stray bytes at the end count as no
        // record rather than as one cut short.
        if (index_of(rest.front()) == no_index) {
            fail("the bytes " + bytes_shown(rest) + " start no record", false);
            break;
        }
        if (rest.size() < header_size) {
            fail("a record's header cut short, " + std::to_string(rest.size()) + " of its " +
                     std::to_string(header_size) + " bytes",
                 true);
            break;
        }
        // The length follows the tag and the process id, 1 + 4 bytes in.
        const std::uint32_t length = word_at(rest.substr(5));
        // Comes before the check for a missing end: a length past the cap is not put down to a
        // writer that ended early.
        if (length > record_cap) {
            fail("a record of " + std::to_string(length) + " bytes, past the cap of " + std::to_string(record_cap) +
                     " bytes for one",
                 false);
            break;
        }
        // The header is known to be there, so the subtraction cannot wrap below zero.
        if (rest.size() - header_size < length) {
            fail("a record of " + std::to_string(length) + " bytes cut short after " +
                     std::to_string(rest.size() - header_size),
                 true);
            break;
        }
        out.records.push_back({rest.front(), word_at(rest.substr(1)), rest.substr(header_size, length), at});
        // Moves on by at least the header, so the loop ends. When the last record ends exactly at
        // the end of the bytes, or there are none, `problem` stays empty.
        at += header_size + length;
    }
    return out;
}

}  // namespace vistrel::probe::sandbox

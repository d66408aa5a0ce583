// SPDX-License-Identifier: MIT
#include "channel.hpp"

#include <algorithm>
#include <array>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vistrel_probe {
namespace {

void put_word(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFFU);
    }
}

bool get_word(std::string_view& in, std::uint32_t& value) {
    if (in.size() < 4) {
        return false;
    }
    value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
    }
    in.remove_prefix(4);
    return true;
}

std::uint32_t this_process() {
#if defined(_WIN32)
    return static_cast<std::uint32_t>(GetCurrentProcessId());
#else
    return static_cast<std::uint32_t>(getpid());
#endif
}

bool known_tag(char tag) {
    constexpr std::array known = {Tag::loading, Tag::loaded, Tag::not_loaded, Tag::entering, Tag::returned,
                                  Tag::clause,  Tag::report, Tag::operation,  Tag::camera,   Tag::done};
    return std::ranges::any_of(known, [tag](Tag each) { return static_cast<char>(each) == tag; });
}

}  // namespace

std::string pack(std::initializer_list<std::string_view> fields) {
    std::string out;
    for (const std::string_view field : fields) {
        put_word(out, static_cast<std::uint32_t>(field.size()));
        out += field;
    }
    return out;
}

std::string pack(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& field : fields) {
        put_word(out, static_cast<std::uint32_t>(field.size()));
        out += field;
    }
    return out;
}

std::vector<Record> read_records(std::string_view bytes, bool& malformed) {
    std::vector<Record> records;
    malformed = false;
    while (!bytes.empty()) {
        Record record;
        const char tag = bytes.front();
        bytes.remove_prefix(1);
        std::uint32_t length = 0;
        if (!known_tag(tag) || !get_word(bytes, record.process) || !get_word(bytes, length) || bytes.size() < length) {
            malformed = true;
            break;
        }
        record.tag = static_cast<Tag>(tag);
        std::string_view payload = bytes.substr(0, length);
        bytes.remove_prefix(length);
        while (!payload.empty()) {
            std::uint32_t size = 0;
            if (!get_word(payload, size) || payload.size() < size) {
                malformed = true;
                return records;
            }
            record.fields.emplace_back(payload.substr(0, size));
            payload.remove_prefix(size);
        }
        records.push_back(std::move(record));
    }
    return records;
}

void ChannelWriter::send(Tag tag, std::string_view payload) {
    std::string record(1, static_cast<char>(tag));
    put_word(record, this_process());
    put_word(record, static_cast<std::uint32_t>(payload.size()));
    record += payload;
    const std::lock_guard lock(mutex_);
    std::string_view rest = record;
    while (!rest.empty()) {
#if defined(_WIN32)
        DWORD written = 0;
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle came as a number on the command line
        if (WriteFile(reinterpret_cast<HANDLE>(handle_), rest.data(), static_cast<DWORD>(rest.size()), &written,
                      nullptr) == 0) {
            return;
        }
#else
        const ssize_t written = write(static_cast<int>(handle_), rest.data(), rest.size());
        if (written <= 0) {
            return;
        }
#endif
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace vistrel_probe

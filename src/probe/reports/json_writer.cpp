// SPDX-License-Identifier: MIT
#include "reports/json_writer.hpp"

#include "reports/text_escaping.hpp"

namespace vistrel::probe::reports {

void JsonWriter::separate() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!started_.empty()) {
        if (started_.back()) {
            out_ += ',';
        }
        started_.back() = true;
    }
}

JsonWriter& JsonWriter::begin_object() {
    separate();
    out_ += '{';
    started_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    out_ += '}';
    started_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    separate();
    out_ += '[';
    started_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    out_ += ']';
    started_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    out_ += json_string(name);
    out_ += ':';
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    separate();
    out_ += json_string(text);
    return *this;
}

JsonWriter& JsonWriter::string_or_null(const std::optional<std::string>& text) { return text ? string(*text) : null(); }

JsonWriter& JsonWriter::number(std::int64_t value) {
    separate();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::strings(const std::vector<std::string>& texts) {
    begin_array();
    for (const std::string& item : texts) {
        string(item);
    }
    return end_array();
}

void json_header(JsonWriter& json, const std::optional<std::string_view>& mode) {
    json.key("format_version").number(json_format_version);
    json.key("probe_version").string(VISTREL_VERSION);
    json.key("mode");
    if (mode) {
        json.string(*mode);
    } else {
        json.null();
    }
}

}  // namespace vistrel::probe::reports

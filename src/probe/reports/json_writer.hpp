// SPDX-License-Identifier: MIT
// The one way the probe writes JSON: a writer that puts the commas, the
// colons and the brackets where they go, so that every report states only
// its members. It writes compact JSON (no spaces, no newlines); strings are
// escaped as text_escaping.hpp's json_string() does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::probe::reports {

// The layout of the probe's JSON objects; raised when a member changes
// meaning or goes away, not when one is added.
inline constexpr int json_format_version = 4;

class JsonWriter {
  public:
    // An object or an array, until its end. Inside an object, each value
    // comes after its key().
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);

    JsonWriter& string(std::string_view text);
    // The text as a string, or null when there is none.
    JsonWriter& string_or_null(const std::optional<std::string>& text);
    JsonWriter& number(std::int64_t value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();
    // Each of `texts` as a string, in an array.
    JsonWriter& strings(const std::vector<std::string>& texts);

    // What was written so far.
    [[nodiscard]] const std::string& text() const { return out_; }

  private:
    // The comma before a value or a key that is not its container's first.
    void separate();

    std::string out_;
    std::vector<bool> started_;  // for each container open: whether it holds anything yet
    bool after_key_ = false;
};

// The members every object of the probe starts with: "format_version",
// "probe_version" and "mode", which is null for a command line that was not
// understood.
void json_header(JsonWriter& json, const std::optional<std::string_view>& mode);

}  // namespace vistrel::probe::reports

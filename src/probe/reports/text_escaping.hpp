// SPDX-License-Identifier: MIT
// Every way the probe escapes a text it prints, which may come from a driver
// or a path and hold any bytes: for a terminal, as a JSON string, and as XML
// character data. Each reads the text as UTF-8, one character at a time, and
// shows what is not well-formed UTF-8 its own way.
#pragma once

#include <string>
#include <string_view>

namespace vistrel::probe::reports {

// `text` for a terminal: the bytes of well-formed UTF-8 that are not control
// characters as they are; every control byte (below 0x20, and 0x7F), every
// C1 control (U+0080 to U+009F), a backslash that starts "\x", and every
// byte that is not part of well-formed UTF-8 as "\xNN" (two lowercase hex
// digits).
std::string printable(std::string_view text);

// `text` as a JSON string, quotes included, always well-formed UTF-8: each
// byte of `text` that is not part of well-formed UTF-8 becomes U+FFFD, the
// replacement character.
std::string json_string(std::string_view text);

// `text` as XML 1.0 character data or an attribute's value: every byte that
// is not part of well-formed UTF-8, and every character XML does not allow
// (the control characters but tab and newline, U+FFFE, U+FFFF), becomes
// U+FFFD; & < > and " become references.
std::string xml_text(std::string_view text);

}  // namespace vistrel::probe::reports

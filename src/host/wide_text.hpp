// SPDX-License-Identifier: MIT
// Windows only: paths and texts are UTF-8 in the family's hosts, on Windows
// too; these convert them to and from the UTF-16 of the system's
// wide-character functions. What does not convert becomes U+FFFD.
// Defined in vistrel_host_windows.cpp.
#pragma once

#include <string>
#include <string_view>

namespace vistrel::host {

std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);

}  // namespace vistrel::host

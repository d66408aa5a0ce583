// SPDX-License-Identifier: MIT
// Every kind of message a child sends the probe (protocol.hpp), with texts as
// a driver may give them: empty, with NULs, not UTF-8, long. The protocol's
// test and its fuzzer's seeds are these.
#pragma once

#include <vector>

#include "sandbox/protocol.hpp"

namespace vistrel::test {

std::vector<vistrel::probe::sandbox::Message> every_message();

}  // namespace vistrel::test

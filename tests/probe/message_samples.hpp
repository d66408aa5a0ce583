// SPDX-License-Identifier: MIT
// Every kind of message a child sends the probe (protocol.hpp), with texts as
// a driver may give them: empty, with NULs, not UTF-8, long. The protocol's
// test and its fuzzer's seeds are these.
#pragma once

#include <vector>

#include "protocol.hpp"

namespace vistrel_test {

std::vector<vistrel_probe::Message> every_message();

}  // namespace vistrel_test

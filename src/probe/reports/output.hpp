// SPDX-License-Identifier: MIT
// Where the probe's output goes: its reports to standard output, checked,
// and its diagnostics to standard error.
#pragma once

#include <string>
#include <string_view>

namespace vistrel::probe::reports {

// Writes `text` to standard output and flushes it. Returns false, with the
// reason in `error`, when the text did not all reach the output.
bool write_output(std::string_view text, std::string& error);

// Writes "vistrel-probe: <text>\n" to standard error. A failure there has
// nowhere to be reported, and the exit status tells what happened anyway.
void diagnose(std::string_view text);

}  // namespace vistrel::probe::reports

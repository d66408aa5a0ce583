// SPDX-License-Identifier: MIT
#include "reports/output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vistrel::probe::reports {

bool write_output(std::string_view text, std::string& error) {
    errno = 0;
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
    // The buffer meets the file at the flush: a full disk shows there.
    if (std::fflush(stdout) == 0 && written == text.size()) {
        return true;
    }
    const int reason = errno;
    // strerror's buffer is shared, and the probe runs its one thread here.
    error = reason != 0 ? std::strerror(reason) : "the write failed";  // NOLINT(concurrency-mt-unsafe)
    return false;
}

void diagnose(std::string_view text) {
    std::string line = "vistrel-probe: ";
    line.append(text);
    line += '\n';
    // NOLINTNEXTLINE(cert-err33-c): a failed write to stderr has nowhere to be reported
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vistrel::probe::reports

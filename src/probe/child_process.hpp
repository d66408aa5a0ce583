// SPDX-License-Identifier: MIT
// Runs this program again as a child process, with the arguments given, and
// waits for it at most a bound. Its standard output and error and the
// channel (channel.hpp) are read through pipes of their own; its standard
// input is empty. When it has ended, or has been ended at the bound, every
// process it started is ended too: on Linux its process group, on Windows
// its job object. So a driver loaded in the child can crash it, end it, hang
// it, fork it or write anywhere without touching the probe that started it.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vistrel_probe {

struct ChildRun {
    enum class End {
        exited,     // `status` is its exit status
        signalled,  // `status` is the signal that ended it (POSIX)
        exception,  // `status` is the exception code that ended it (Windows)
        timed_out,  // it ran past the bound and was ended
        not_started,
    };
    End end = End::not_started;
    std::uint32_t status = 0;
    std::uint32_t process = 0;  // its process id
    std::string start_error;    // why it did not start
    std::string channel;        // what it wrote on the channel, at most channel_cap bytes
    std::string out;            // what its standard output got, at most output_kept bytes
    std::string err;            // the same of its standard error
    std::size_t out_bytes = 0;  // how many bytes its standard output got in all
    std::size_t err_bytes = 0;
    bool left_processes = false;  // processes it started were still running when it ended
    // How many bytes of the channel were read in all: past channel_cap, no more are.
    std::size_t channel_bytes = 0;
    bool streams_held = false;    // a process outside it held its streams open past the bound (Windows)
};

// How much of the child's standard output and error is kept.
inline constexpr std::size_t output_kept = 4096;

// The argument that starts an isolated run; the child gets the channel's
// handle as the next argument, then `arguments`.
inline constexpr const char* isolated_run_argument = "--isolated-run";

// The main() of a child, given the arguments after isolated_run_argument.
using ChildEntry = int (*)(std::span<char* const> arguments);

// Runs this program with isolated_run_argument, the channel's handle and
// `arguments`; where the system cannot start this program again, a fork of
// this process runs `entry` instead. The channel is kept up to channel_cap
// bytes (protocol.hpp): past that, nothing more of it is read.
ChildRun run_child(ChildEntry entry, const std::vector<std::string>& arguments, std::chrono::milliseconds bound);

}  // namespace vistrel_probe

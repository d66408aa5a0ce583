// SPDX-License-Identifier: MIT
// The isolated process: this program run again as a child process, with
// the arguments given, and given at most a bound, for its run, the draining
// of its outputs and the ending of what it started. Its standard output and
// error and the channel (channel.hpp) are read through pipes of their own,
// each up to a cap; its standard input is empty, and it inherits no other
// descriptor. Its memory is bounded. When it has ended, or has been ended at
// the bound, every process it started is ended too (Isolation::Strategy
// tells how). So a driver loaded in the child can crash it, end it, hang
// it, fork it or write anywhere without touching the probe that started it.
//
// How it is done is the system's: isolated_process_posix.cpp and
// isolated_process_windows.cpp, one of which the build takes.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vistrel::probe::sandbox {

// The bound on each child's memory unless the probe is told other.
inline constexpr std::uint64_t default_memory_mib = 1024;

// How the children are isolated. What the system offers is learnt from the
// first child and kept for those after it, so the probe holds one Isolation
// for its whole run and hands it to every child it starts.
struct Isolation {
    // How the processes a child starts are ended with it: on Linux it runs
    // in a PID namespace of its own, which ends with it; where the system
    // offers none (an emulator, a container that forbids them), the probe
    // is the subreaper of its descendants and ends each of them, and the
    // child carries a parent-death signal; where it cannot be that either,
    // as under qemu-user, the child's process group is ended. On Windows it
    // runs in a job object. Untried until the first child.
    enum class Strategy { untried, pid_namespace, subreaper, process_group, job_object };
    // How a child is started: as this program run afresh, or as a fork of
    // this process that goes on as that program would, where the system
    // cannot start this program again (qemu-user runs it).
    enum class Start { afresh, forked };

    Strategy strategy = Strategy::untried;
    Start start = Start::afresh;
    std::uint64_t memory_bound_mib = default_memory_mib;  // each child's address space; 0 for none
};

// The isolation of a probe told to bound each child's memory to `mib` MiB
// (0: none). A probe built with the sanitizers, or run under valgrind, sets
// none: they reserve more than any bound would leave.
Isolation isolation_with_memory_bound(std::uint64_t mib);

struct IsolatedProcess {
    enum class End {
        exited,     // `status` is its exit status
        signalled,  // `status` is the signal that ended it (POSIX)
        exception,  // `status` is the exception code that ended it (Windows)
        timed_out,  // it ran past the bound and was ended
        over_cap,   // it wrote past a cap, `over_cap_stream`, and was ended
        not_started,
    };
    End end = End::not_started;
    std::uint32_t status = 0;
    std::uint32_t process_id = 0;
    std::string start_error;    // why it did not start
    std::string channel;        // what it wrote on the channel, at most channel_cap bytes
    std::string out;            // what its standard output got, at most output_kept bytes
    std::string err;            // the same of its standard error
    std::size_t out_bytes = 0;  // how many bytes its standard output got in all
    std::size_t err_bytes = 0;
    bool left_processes = false;  // processes it started were still running when it ended
    // How many bytes of the channel were read in all: past channel_cap, no more are.
    std::size_t channel_bytes = 0;
    bool streams_held = false;           // a process outside it held its streams open past the bound (Windows)
    std::string over_cap_stream;         // "standard output" or "standard error"
    std::string isolation;               // "pid-namespace", "subreaper", "process-group" or "job-object"
    std::uint64_t memory_bound_mib = 0;  // the bound on its memory (0: none)
    std::uint64_t peak_kib = 0;          // its largest resident set, where the system tells
    int signalled_probe = 0;             // a signal it sent to the probe, which the probe ignored
};

// Past this the child is ended: what it wrote to its standard output or
// error in all. The channel has a cap of its own (channel_cap, protocol.hpp).
inline constexpr std::size_t output_cap = std::size_t{1} << 20;

// How much of the child's standard output and error is kept.
inline constexpr std::size_t output_kept = 4096;

// The argument that starts an isolated run; the child gets the channel's
// handle as the next argument, then `arguments`.
inline constexpr const char* isolated_run_argument = "--isolated-run";

// The main() of a child, given the arguments after isolated_run_argument.
using ChildEntry = int (*)(std::span<char* const> arguments);

// Runs this program with isolated_run_argument, the channel's handle and
// `arguments`, isolated as `isolation` tells and learning what it leaves
// untried; where the system cannot start this program again, a fork of
// this process runs `entry` instead. The channel is kept up to channel_cap
// bytes (protocol.hpp): past that, nothing more of it is read.
IsolatedProcess run_isolated_process(Isolation& isolation, ChildEntry entry, const std::vector<std::string>& arguments,
                                     std::chrono::milliseconds bound);

// From now on SIGPIPE is ignored (a closed output is a failed write), and
// SIGINT, SIGTERM and SIGHUP end the running child at once and make
// interrupting_signal() tell which came; no child starts after. Such a
// signal sent by the child itself is ignored and told in its run.
void handle_interruptions();
int interrupting_signal();

}  // namespace vistrel::probe::sandbox

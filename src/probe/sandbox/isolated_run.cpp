// SPDX-License-Identifier: MIT
#include "sandbox/isolated_run.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace vistrel::probe::sandbox {
namespace {

std::string hex(std::uint32_t value) {
    char text[16];
    // Always ten characters and the NUL.
    // NOLINTNEXTLINE(cert-err33-c)
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// Where the child was when it ended: in a call, loading, or after a call.
struct Place {
    std::string open_call;      // the call announced and not returned
    std::string last_returned;  // the last call that returned
    bool loading = false;       // the library was loading
    bool unloading = false;     // the library was unloading
    bool unloaded = false;      // the unload step had ended
};

std::string where(const Place& place) {
    if (place.loading) {
        return " while loading the library";
    }
    if (place.unloading) {
        return " while unloading the library (its destructors and atexit handlers)";
    }
    if (place.unloaded) {
        return " at exit, after the library was unloaded";
    }
    if (!place.open_call.empty()) {
        return " in " + place.open_call;
    }
    if (!place.last_returned.empty()) {
        return " after " + place.last_returned + " returned";
    }
    return "";
}

std::string how_it_ended_plain(const IsolatedProcess& process, const Place& place, std::chrono::milliseconds bound) {
    switch (process.end) {
        case IsolatedProcess::End::timed_out:
            if (!place.open_call.empty()) {
                return place.open_call + " did not return within " + std::to_string(bound.count()) + " ms";
            }
            return "did not finish within " + std::to_string(bound.count()) + " ms" + where(place);
        case IsolatedProcess::End::over_cap:
            return "wrote more than the probe reads (" + std::to_string(output_cap >> 20) + " MiB) to " +
                   process.over_cap_stream + where(place) + ", and was ended";
        case IsolatedProcess::End::signalled:
            return "killed by signal " + std::to_string(process.status) + where(place);
        case IsolatedProcess::End::exception:
            return "ended by exception " + hex(process.status) + where(place);
        case IsolatedProcess::End::exited:
            return "exited with status " + std::to_string(process.status) + where(place);
        case IsolatedProcess::End::not_started:
            break;
    }
    return "could not be run: " + process.start_error;
}

// What `message` tells of the driver's loading and of where the child is.
void follow(const Message& message, IsolatedRun& run, Place& place) {
    if (std::holds_alternative<Loading>(message)) {
        place.loading = true;
    } else if (const auto* loaded = std::get_if<Loaded>(&message)) {
        place.loading = false;
        run.loaded = true;
        run.path = loaded->path;
        run.missing = loaded->missing;
    } else if (const auto* not_loaded = std::get_if<NotLoaded>(&message)) {
        place.loading = false;
        run.load_failed = true;
        run.attempts = not_loaded->attempts;
    } else if (const auto* entering = std::get_if<Entering>(&message)) {
        place.open_call = entering->function;
    } else if (std::holds_alternative<Returned>(message)) {
        place.last_returned = place.open_call;
        place.open_call.clear();
    } else if (std::holds_alternative<Unloading>(message)) {
        place.unloading = true;
    } else if (std::holds_alternative<Unloaded>(message)) {
        place.unloading = false;
        place.unloaded = true;
    }
}

std::string spoilt_channel(const Place& place, std::string_view during, bool past_cap,
                           const std::optional<std::string>& problem) {
    std::string told = "the probe's channel from " + std::string(during) + " was spoilt" + where(place) + ": ";
    if (past_cap) {
        told += "it carried more than its cap of " + std::to_string(channel_cap) + " bytes, and was read no further";
        if (problem) {
            told += "; ";
        }
    }
    return told + problem.value_or("");
}

// A child bounded in its address space that used much of it as memory
// (the libraries, the stack and the heap's reserve take part of it, but do
// not use it): what failed it was most likely an allocation the bound
// refused.
std::string memory_note(const IsolatedProcess& process) {
    const std::uint64_t bound_kib = process.memory_bound_mib * 1024;
    if (bound_kib == 0 || process.peak_kib < bound_kib / 2) {
        return "";
    }
    return ", having used " + std::to_string(process.peak_kib / 1024) + " MiB of its memory bound of " +
           std::to_string(process.memory_bound_mib) + " MiB (--memory)";
}

std::string how_it_ended(const IsolatedProcess& process, const Place& place, std::chrono::milliseconds bound) {
    return how_it_ended_plain(process, place, bound) + memory_note(process);
}

std::string output_finding(std::string_view stream, std::size_t bytes, const std::string& kept,
                           std::string_view during) {
    std::string text = "the driver wrote " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") + " to " +
                       std::string(stream) + " during " + std::string(during) + ": \"";
    constexpr std::size_t shown = 80;
    text += kept.substr(0, shown) + "\"";
    if (bytes > shown) {
        text += " and more";
    }
    return text;
}

// What the driver did beside its task, that the run itself does not fail:
// what it wrote, the processes it forked or left, the signals it sent.
std::vector<std::string> process_findings(const IsolatedProcess& process, const std::vector<std::uint32_t>& others,
                                          std::string_view during) {
    std::vector<std::string> findings;
    if (process.out_bytes > 0) {
        findings.push_back(output_finding("standard output", process.out_bytes, process.out, during));
    }
    if (process.err_bytes > 0) {
        findings.push_back(output_finding("standard error", process.err_bytes, process.err, during));
    }
    std::transform(others.begin(), others.end(), std::back_inserter(findings), [during](std::uint32_t copy) {
        return "the driver forked the probe during " + std::string(during) + ": process " + std::to_string(copy) +
               " ran on in the probe's code";
    });
    if (process.streams_held) {
        findings.push_back("the child's output was still held open after " + std::string(during) +
                           " had ended, by a process the probe could not end: given up on at the bound");
    }
    if (process.signalled_probe != 0) {
        findings.push_back("the driver sent signal " + std::to_string(process.signalled_probe) +
                           " to the probe during " + std::string(during) + ", which ignored it");
    }
    if (process.left_processes) {
        findings.push_back("processes the driver started were still running after " + std::string(during) +
                           ", and were ended");
    }
    return findings;
}

}  // namespace

IsolatedRun run_isolated(Isolation& isolation, ChildEntry entry, const ChildTask& task, std::chrono::milliseconds bound,
                         std::string_view during) {
    IsolatedRun run;
    run.process = run_isolated_process(isolation, entry, encode_task(task), bound);
    std::vector<std::uint32_t> others;
    Place place;
    bool done = false;
    const Records read = unframe(run.process.channel);
    std::optional<std::string> problem = read.problem;
    for (const Record& record : read.records) {
        if (record.process != run.process.process_id) {
            // A copy of the child, forked by the driver, running the probe's code.
            if (std::find(others.begin(), others.end(), record.process) == others.end()) {
                others.push_back(record.process);
            }
            continue;
        }
        std::string payload_problem;
        std::optional<Message> message = decode(record.tag, record.payload, payload_problem);
        if (!message) {
            problem = "at byte " + std::to_string(record.offset) + ": a record tagged " + std::string(1, record.tag) +
                      " that does not parse: " + payload_problem;
            break;
        }
        follow(*message, run, place);
        done = done || std::holds_alternative<Done>(*message);
        run.messages.push_back(std::move(*message));
    }
    // A spoilt channel is what ended the run, whatever came after; but a
    // record cut short by a child that was killed or crashed in the middle
    // of it is only the mark of that end.
    const bool ended_abruptly = run.process.end == IsolatedProcess::End::signalled ||
                                run.process.end == IsolatedProcess::End::exception ||
                                run.process.end == IsolatedProcess::End::timed_out;
    const bool past_cap = run.process.channel_bytes > run.process.channel.size();
    const bool spoilt = past_cap || (problem && !(read.cut_short && ended_abruptly));
    const bool ended_well = run.process.end == IsolatedProcess::End::exited && run.process.status == 0;
    // The task's results stand once it is done; how the child went on from
    // there, through the unload and its exit, is judged apart.
    run.finished = done && !spoilt && (ended_well || run.loaded);
    if (run.finished && run.loaded && !(ended_well && place.unloaded)) {
        run.unload_failure = std::string(during) + ": " + how_it_ended(run.process, place, bound);
    }
    if (!run.finished) {
        run.failure =
            spoilt ? spoilt_channel(place, during, past_cap, problem) : how_it_ended(run.process, place, bound);
        run.failed_loading = place.loading;
        run.failed_in = place.open_call;
    }
    const std::vector<std::string> findings = process_findings(run.process, others, during);
    run.findings.insert(run.findings.end(), findings.begin(), findings.end());
    return run;
}

}  // namespace vistrel::probe::sandbox

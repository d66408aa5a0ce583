// SPDX-License-Identifier: MIT
#include "isolated_run.hpp"

#include <algorithm>
#include <cstdio>

namespace vistrel_probe {
namespace {

// Pads to eight upper-case digits, so that 5 becomes "0x00000005" and codes of different size line
// up and compare as text.
std::string hex(std::uint32_t value) {
    char text[16];
    // Always ten characters and the NUL.
    // NOLINTNEXTLINE(cert-err33-c)
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// Where the child was when it ended: in a call, loading, or after a call.
struct Place {
    // Empty means that no call is open, so a call whose name is not known still needs some text
    // here.
    std::string open_call;      // the call announced and not returned
    std::string last_returned;  // the last call that returned
    bool loading = false;       // the library was loading
};

// The most specific fact wins: loading first, then an open call, then the last one that returned.
// Each text starts with a space so that callers can append it directly, and it is empty when
// nothing is known.
std::string where(const Place& place) {
    if (place.loading) {
        return " while loading the library";
    }
    if (!place.open_call.empty()) {
        return " in " + place.open_call;
    }
    if (!place.last_returned.empty()) {
        return " after " + place.last_returned + " returned";
    }
    return "";
}

// Words the ending without the memory note. `bound` matters only for a timeout, and `child.status`
// is read as a signal, an exception code or an exit status according to `child.end`.
std::string how_it_ended_plain(const ChildRun& child, const Place& place, std::chrono::milliseconds bound) {
    switch (child.end) {
        case ChildRun::End::timed_out:
            // An open call becomes the subject of the sentence, so where() is left out here; it
            // would name the same call twice.
            if (!place.open_call.empty()) {
                return place.open_call + " did not return within " + std::to_string(bound.count()) + " ms";
            }
            return "did not finish within " + std::to_string(bound.count()) + " ms" + where(place);
        case ChildRun::End::over_cap:
            // The stream's name selects which cap applied, and the shift by 20 turns its bytes
            // into whole MiB.
            return "wrote more than the probe reads (" +
                   std::to_string((child.over_cap_stream == "the probe's channel" ? channel_cap : output_cap) >> 20) +
                   " MiB) to " + child.over_cap_stream + where(place) + ", and was ended";
        case ChildRun::End::signalled:
            return "killed by signal " + std::to_string(child.status) + where(place);
        case ChildRun::End::exception:
            return "ended by exception " + hex(child.status) + where(place);
        case ChildRun::End::exited:
            return "exited with status " + std::to_string(child.status) + where(place);
        // Leaves the switch for the return below it, the one place that reads `start_error`.
        case ChildRun::End::not_started:
            break;
    }
    return "could not be run: " + child.start_error;
}

// A child bounded in its address space that used much of it as memory
// (the libraries, the stack and the heap's reserve take part of it, but do
// not use it): what failed it was most likely an allocation the bound
// refused.
std::string memory_note(const ChildRun& child) {
    // Both figures are compared in KiB, and a bound of 0 means there was none. With a bound of 512
    // MiB (524288 KiB) the note appears from a peak of 262144 KiB; a peak of 300000 KiB is printed
    // as 292 MiB, rounded down.
    const std::uint64_t bound_kib = child.memory_bound_mib * 1024;
    if (bound_kib == 0 || child.peak_kib < bound_kib / 2) {
        return "";
    }
    return ", having used " + std::to_string(child.peak_kib / 1024) + " MiB of its memory bound of " +
           std::to_string(child.memory_bound_mib) + " MiB (--memory)";
}

std::string how_it_ended(const ChildRun& child, const Place& place, std::chrono::milliseconds bound) {
    return how_it_ended_plain(child, place, bound) + memory_note(child);
}

// `bytes` is the full count the driver wrote, while `kept` is the text held from it, so the count
// is reported from the former and the quotation from the latter.
std::string output_finding(std::string_view stream, std::size_t bytes, const std::string& kept,
                           std::string_view during) {
    std::string text = "the driver wrote " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") + " to " +
                       std::string(stream) + " during " + std::string(during) + ": \"";
    constexpr std::size_t shown = 80;
    text += kept.substr(0, shown) + "\"";
    // At 200 bytes the finding quotes the first 80 and adds "and more"; at exactly 80 it adds
    // nothing.
    if (bytes > shown) {
        text += " and more";
    }
    return text;
}

}  // namespace

// Runs the child first, then replays its records in order. `place` follows them like a small state
// machine, so after the last record it tells where the child was when it ended.
IsolatedRun run_isolated(const std::vector<std::string>& arguments, std::chrono::milliseconds bound,
                         std::string_view during) {
    IsolatedRun run;
    run.child = run_child(arguments, bound);
    bool malformed = false;
    std::vector<std::uint32_t> others;
    Place place;
    bool done = false;
    for (Record& record : read_records(run.child.channel, malformed)) {
        // Records of another process must not reach the switch: they would move `place` and mix
        // their facts with the child's. Each such process is noted once, however many records it
        // sent.
        if (record.process != run.child.process) {
            // A copy of the child, forked by the driver, running the probe's code.
            if (std::find(others.begin(), others.end(), record.process) == others.end()) {
                others.push_back(record.process);
            }
            continue;
        }
        switch (record.tag) {
            case Tag::loading:
                place.loading = true;
                break;
            case Tag::loaded:
                place.loading = false;
                // The first field is the path and the rest are the missing names; a record without
                // fields leaves `loaded` false.
                run.loaded = !record.fields.empty();
                if (run.loaded) {
                    run.path = record.fields.front();
                    run.missing.assign(record.fields.begin() + 1, record.fields.end());
                }
                break;
            case Tag::not_loaded:
                place.loading = false;
                run.load_failed = true;
                // Fields come in pairs, one attempt each. The test on i + 1 drops an unpaired last
                // field: five fields give two attempts.
                for (std::size_t i = 0; i + 1 < record.fields.size(); i += 2) {
                    run.attempts.push_back({record.fields[i], record.fields[i + 1]});
                }
                break;
            case Tag::entering:
                place.open_call = record.fields.empty() ? std::string("a function") : record.fields.front();
                break;
            case Tag::returned:
                // The name has to be copied before it is cleared, as the record's own fields are
                // not consulted here.
                place.last_returned = place.open_call;
                place.open_call.clear();
                break;
            case Tag::done:
                done = true;
                break;
            // Other tags do not change `place`; they are kept in `records` like the rest.
            default:
                break;
        }
        // Comes after the switch because the move empties the record, whose fields the cases above
        // still read.
        run.records.push_back(std::move(record));
    }
    // The done record alone is not enough: the child sends it before it unloads the driver, so a
    // crash while unloading still makes the run unfinished.
    run.finished = done && run.child.end == ChildRun::End::exited && run.child.status == 0;
    if (!run.finished) {
        run.failure = how_it_ended(run.child, place, bound);
        run.failed_loading = place.loading;
        run.failed_in = place.open_call;
    }
    // From here on the findings are gathered whether or not the run finished, so a run that
    // succeeded can carry some too.
    if (malformed) {
        run.findings.push_back("the probe's channel from " + std::string(during) +
                               " held bytes it did not send: the driver wrote to it");
    }
    if (run.child.out_bytes > 0) {
        run.findings.push_back(output_finding("standard output", run.child.out_bytes, run.child.out, during));
    }
    if (run.child.err_bytes > 0) {
        run.findings.push_back(output_finding("standard error", run.child.err_bytes, run.child.err, during));
    }
    for (const std::uint32_t process : others) {
        run.findings.push_back("the driver forked the probe during " + std::string(during) + ": process " +
                               std::to_string(process) + " ran on in the probe's code");
    }
    if (run.child.signalled_probe != 0) {
        run.findings.push_back("the driver sent signal " + std::to_string(run.child.signalled_probe) +
                               " to the probe during " + std::string(during) + ", which ignored it");
    }
    if (run.child.left_processes) {
        run.findings.push_back("processes the driver started were still running after " + std::string(during) +
                               ", and were ended");
    }
    return run;
}

}  // namespace vistrel_probe

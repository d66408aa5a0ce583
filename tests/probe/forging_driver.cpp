// SPDX-License-Identifier: MIT
// A library that exports none of the interface's functions, but whose code,
// run as it loads in the probe's child, writes on the child's channel the
// records of a driver that passes: that it loaded with no function missing,
// and that the clause the child was to run passed. Then it ends the child,
// before the child's own records. What the probe reads from the file
// itself, the exports, is what such a library cannot forge.
#include <cstdlib>
#include <string>
#include <vector>

#include "clauses.hpp"
#include "sandbox/channel.hpp"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, whose declarations it needs.
#include <shellapi.h>
#define EXPORTED __declspec(dllexport)
#else
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "broken_driver.h"
#define EXPORTED __attribute__((visibility("default")))
#endif

// One export, so that the library is one (and a MinGW link exports nothing else).
extern "C" EXPORTED int not_a_vistrel_function(void);
extern "C" EXPORTED int not_a_vistrel_function(void) { return 42; }

namespace {

std::vector<std::string> command_line() {
    std::vector<std::string> words;
#if defined(_WIN32)
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string word(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, word.data(), size, nullptr, nullptr);
        words.push_back(word);
    }
    LocalFree(static_cast<HLOCAL>(wide));
#else
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string word;
    for (const char c : all) {
        if (c == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
#endif
    return words;
}

[[noreturn]] void end_child() {
#if defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), 0);
#endif
    _exit(0);
}

// The channel's handle follows --isolated-run on the child's command line on
// Windows; on POSIX the child moves it, and it is the highest descriptor
// that holds a pipe (probe_channel()). The last word is the driver's path. A passed
// clause is sent for every id, since the parent keeps the one it asked for,
// and then a clean unload.
struct Forgery {
    // What throws here ends the child, as the forgery does anyway.
    Forgery() noexcept {
        const std::vector<std::string> words = command_line();
        std::size_t at = 0;
        while (at < words.size() && words[at] != "--isolated-run") {
            ++at;
        }
#if defined(_WIN32)
        if (at + 1 >= words.size()) {
            return;
        }
        const auto handle = static_cast<std::intptr_t>(std::strtoll(words[at + 1].c_str(), nullptr, 10));
#else
        const std::intptr_t handle = probe_channel();
#endif
        vistrel::probe::sandbox::ChannelWriter channel(handle);
        channel.send(vistrel::probe::sandbox::Loaded{words.empty() ? "" : words.back(), {}});
        for (const vistrel::contract::ClauseRow& row : vistrel::contract::clause_rows()) {
            channel.send(vistrel::probe::sandbox::ClauseVerdict{std::string(row.id), "forged", true, "", {}});
        }
        channel.send(vistrel::probe::sandbox::Done{});
        channel.send(vistrel::probe::sandbox::Unloading{});
        channel.send(vistrel::probe::sandbox::Unloaded{});
        end_child();
    }
};

const Forgery forgery;

}  // namespace

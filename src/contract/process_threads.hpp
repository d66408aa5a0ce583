// SPDX-License-Identifier: MIT
// How many threads this process has now, as the system lists them: the
// check compares the count after vistrel_shutdown with the count before the
// driver's library was loaded, so that a thread the driver leaves running,
// started as the library loaded or in any call, is found whatever it is
// doing at that moment.
//
// On Windows the loader's own workers and the thread pool's threads come and
// go as the system likes, whoever loads what: a thread that starts in
// ntdll.dll, where those start, is not counted. Every thread that
// CreateThread or the C library starts begins in the code that asked for it,
// and counts.
#pragma once

#include <cstddef>
#include <optional>

namespace vistrel::contract {

// Nothing when the system would not tell.
std::optional<std::size_t> thread_count();

// Notes the count before the driver's library is loaded, for the check to
// take as its baseline: a host that loads the library to check it (the
// probe's child) calls it first. Without it, the baseline is the count
// before the first call.
void note_threads_before_loading();
std::optional<std::size_t> threads_before_loading();

// Whether this process may open one more descriptor: false once it holds as
// many as its limit lets it (EMFILE), when listing its threads, which takes
// one on POSIX, cannot be done. Always true on Windows.
bool descriptor_left();

}  // namespace vistrel::contract

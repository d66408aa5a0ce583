// SPDX-License-Identifier: MIT
// The isolated process on Windows: a job object, and pipes read with
// overlapped I/O.
#include <windows.h>

#include <array>
#include <utility>
#include <vector>

#include "sandbox/captured_stream.hpp"
#include "sandbox/isolated_process.hpp"
#include "sandbox/protocol.hpp"
#include "vistrel_host.hpp"
#include "wide_text.hpp"

namespace vistrel::probe::sandbox {
namespace {

using Clock = std::chrono::steady_clock;

// One of the arguments as the C runtime's command-line parser (and
// CommandLineToArgvW) reads it back.
std::wstring quoted_argument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~Handle() { close(); }
    void close() {
        if (valid()) {
            CloseHandle(handle_);
        }
        handle_ = nullptr;
    }
    [[nodiscard]] HANDLE get() const { return handle_; }
    [[nodiscard]] bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_ = nullptr;
};

std::string last_error_text() { return "error " + std::to_string(GetLastError()); }

// A pipe whose write end the child inherits, and whose read end here is read
// with overlapped I/O, so that no read waits without a bound: an anonymous
// pipe offers none, and a driver can keep a write end open past the child's
// end (a process outside the job, or a copy of the handle put into the
// probe itself). So it is a named pipe, of a name no other has.
bool make_pipe(Handle& read_end, Handle& write_end) {
    static unsigned serial = 0;  // the probe starts its children from one thread
    const std::wstring name = L"\\\\.\\pipe\\vistrel-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial) + L"-" + std::to_wstring(GetTickCount64());
    constexpr DWORD buffer_size = 65536;
    read_end = Handle(CreateNamedPipeW(name.c_str(),
                                       PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, buffer_size, 0, nullptr));
    if (!read_end.valid()) {
        return false;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    write_end =
        Handle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return write_end.valid();
}

// The read end of one of the child's streams, with its read in progress.
struct Reader {
    Handle pipe;
    Handle event{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED overlapped{};
    std::vector<char> buffer = std::vector<char>(read_size);
    bool pending = false;  // a read is in progress
    bool open = true;      // a writer may still write
    std::string* kept = nullptr;
    std::size_t* total = nullptr;
    std::size_t cap = output_kept;  // how much of it is kept; the channel is closed past its cap

    // Starts a read unless one is in progress or the stream has ended.
    void start() {
        if (!open || pending) {
            return;
        }
        overlapped = {};
        overlapped.hEvent = event.get();
        ResetEvent(event.get());
        if (ReadFile(pipe.get(), buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &overlapped) != 0 ||
            GetLastError() == ERROR_IO_PENDING) {
            pending = true;
        } else {
            // Broken: every write end has been closed.
            open = false;
        }
    }

    // Takes what the read in progress got, if it has completed.
    void finish() {
        if (!pending) {
            return;
        }
        DWORD got = 0;
        if (GetOverlappedResult(pipe.get(), &overlapped, &got, FALSE) != 0) {
            pending = false;
            keep(*kept, *total, buffer.data(), got, cap);
            if (cap == channel_cap && *total > cap) {
                // Past the channel's cap: no more is read, and the child's
                // next write fails.
                open = false;
                pipe.close();
            }
        } else if (GetLastError() != ERROR_IO_INCOMPLETE) {
            pending = false;
            open = false;
        }
    }

    // Gives up on the read in progress, and waits at most `bound` for it to
    // stop, before the buffer and the handle go.
    void cancel(DWORD bound) {
        if (pending) {
            CancelIoEx(pipe.get(), &overlapped);
            if (WaitForSingleObject(event.get(), bound) == WAIT_OBJECT_0) {
                DWORD got = 0;
                GetOverlappedResult(pipe.get(), &overlapped, &got, FALSE);
                pending = false;
            }
        }
        open = false;
    }
};

DWORD milliseconds_until(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : DWORD{0};
}

// Reads the streams until `until` is signalled (when it is a handle) or,
// with none, until every stream has ended; at most until `deadline`. Tells
// whether `until` was signalled, or every stream ended.
bool read_until(std::array<Reader, 3>& readers, HANDLE until, Clock::time_point deadline) {
    for (;;) {
        std::array<HANDLE, 4> waited{};
        DWORD count = 0;
        if (until != nullptr) {
            waited.at(count++) = until;
        }
        for (Reader& reader : readers) {
            reader.start();
            if (reader.pending) {
                waited.at(count++) = reader.event.get();
            }
        }
        if (count == 0) {
            return true;
        }
        const DWORD woke = WaitForMultipleObjects(count, waited.data(), FALSE, milliseconds_until(deadline));
        for (Reader& reader : readers) {
            reader.finish();
        }
        if (until != nullptr && woke == WAIT_OBJECT_0) {
            return true;
        }
        if (woke == WAIT_TIMEOUT || woke == WAIT_FAILED) {
            return false;
        }
    }
}

}  // namespace

IsolatedProcess run_isolated_process(Isolation& /*isolation*/, ChildEntry /*entry*/,
                                     const std::vector<std::string>& arguments, std::chrono::milliseconds bound) {
    IsolatedProcess run;
    const Clock::time_point deadline = Clock::now() + bound;
    run.isolation = "job-object";
    const std::string program = host::executable_path();
    std::array<Reader, 3> readers;
    std::array<Handle, 3> write_ends;
    for (std::size_t i = 0; i < readers.size(); ++i) {
        if (program.empty() || !readers.at(i).event.valid() || !make_pipe(readers.at(i).pipe, write_ends.at(i))) {
            run.start_error = "cannot set up the child: " + last_error_text();
            return run;
        }
    }
    readers[0].kept = &run.out;
    readers[0].total = &run.out_bytes;
    readers[1].kept = &run.err;
    readers[1].total = &run.err_bytes;
    // The channel is kept up to its cap: the child's records are the run's
    // result.
    readers[2].kept = &run.channel;
    readers[2].total = &run.channel_bytes;
    readers[2].cap = channel_cap;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle nothing(
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));

    const std::wstring wide_program = host::wide_text(program);
    // The child's command line, each argument quoted as the C runtime reads it back.
    std::wstring child_line = quoted_argument(wide_program) + L" " + host::wide_text(isolated_run_argument) + L" " +
                              std::to_wstring(reinterpret_cast<std::uintptr_t>(write_ends[2].get()));
    for (const std::string& argument : arguments) {
        child_line += L" " + quoted_argument(host::wide_text(argument));
    }

    // The job ends every process in it when its last handle closes, and a
    // crash in it ends the process instead of asking anyone.
    Handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!job.valid() ||
        SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) == 0) {
        run.start_error = "cannot make a job object: " + last_error_text();
        return run;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing.get();
    startup.hStdOutput = write_ends[0].get();
    startup.hStdError = write_ends[1].get();
    PROCESS_INFORMATION started{};
    if (CreateProcessW(wide_program.c_str(), child_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                       nullptr, &startup, &started) == 0) {
        run.start_error = "cannot start " + program + ": " + last_error_text();
        return run;
    }
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    run.process_id = static_cast<std::uint32_t>(started.dwProcessId);
    if (AssignProcessToJobObject(job.get(), process.get()) == 0) {
        TerminateProcess(process.get(), 1);
        run.start_error = "cannot put the child in a job object: " + last_error_text();
        return run;
    }
    // Only the child holds the write ends now: each stream ends when the
    // child and everything it started has ended, unless a driver handed a
    // copy of one elsewhere.
    for (Handle& end : write_ends) {
        end.close();
    }
    nothing.close();

    ResumeThread(thread.get());
    // A process that is told to end has ended within this, or is given up on.
    constexpr DWORD ending = 1000;
    if (!read_until(readers, process.get(), deadline)) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), ending);
        run.end = IsolatedProcess::End::timed_out;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.get(), &code);
        run.status = code;
        // An exit code of the form 0xCnnnnnnn is the exception that ended it.
        run.end = (code & 0xF0000000U) == 0xC0000000U ? IsolatedProcess::End::exception : IsolatedProcess::End::exited;
    }
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                  nullptr) != 0) {
        run.left_processes = accounting.ActiveProcesses > 0;
    }
    TerminateJobObject(job.get(), 1);
    // What the child wrote before it ended is in the pipes, and is read at
    // once. Once the job has ended, only a write end outside it keeps a
    // stream open: it is given up on shortly.
    constexpr std::chrono::milliseconds drain{200};
    if (!read_until(readers, nullptr, Clock::now() + drain)) {
        run.streams_held = true;
    }
    for (Reader& reader : readers) {
        reader.cancel(ending);
    }
    return run;
}

// The job object ends the children when the probe ends, however it ends.
void handle_interruptions() {}

int interrupting_signal() { return 0; }

Isolation isolation_with_memory_bound(std::uint64_t mib) {
    Isolation isolation;
    isolation.strategy = Isolation::Strategy::job_object;
    isolation.memory_bound_mib = mib;
    return isolation;
}

}  // namespace vistrel::probe::sandbox

// SPDX-License-Identifier: MIT
#include "child_process.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>

#include "protocol.hpp"
#include "vistrel_host.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere
#endif

namespace vistrel_probe {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps the first `cap` bytes of a stream and counts them all.
void keep(std::string& kept, std::size_t& total, const char* data, std::size_t size, std::size_t cap = output_kept) {
    total += size;
    if (kept.size() < cap) {
        kept.append(data, std::min(size, cap - kept.size()));
    }
}

#if defined(_WIN32)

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
    std::array<char, 4096> buffer{};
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

ChildRun run_child(ChildEntry /*entry*/, const std::vector<std::string>& arguments, std::chrono::milliseconds bound) {
    ChildRun run;
    const Clock::time_point deadline = Clock::now() + bound;
    const std::string program = vistrel_host::executable_path();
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

    const std::wstring wide_program = vistrel_host::wide_text(program);
    std::wstring command_line = quoted_argument(wide_program) + L" " + vistrel_host::wide_text(isolated_run_argument) +
                                L" " + std::to_wstring(reinterpret_cast<std::uintptr_t>(write_ends[2].get()));
    for (const std::string& argument : arguments) {
        command_line += L" " + quoted_argument(vistrel_host::wide_text(argument));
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
    if (CreateProcessW(wide_program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                       nullptr, &startup, &started) == 0) {
        run.start_error = "cannot start " + program + ": " + last_error_text();
        return run;
    }
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    run.process = static_cast<std::uint32_t>(started.dwProcessId);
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
        run.end = ChildRun::End::timed_out;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.get(), &code);
        run.status = code;
        // An exit code of the form 0xCnnnnnnn is the exception that ended it.
        run.end = (code & 0xF0000000U) == 0xC0000000U ? ChildRun::End::exception : ChildRun::End::exited;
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

#else

class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() { close(); }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }
    [[nodiscard]] int get() const { return fd_; }

  private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read_end;
    Descriptor write_end;
};

// A pipe, both ends closed on exec; nothing when there is none to be had.
std::optional<Pipe> make_pipe() {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

std::string errno_text() {
    // strerror's buffer is shared, and the probe starts its children from one thread.
    return std::strerror(errno);  // NOLINT(concurrency-mt-unsafe)
}

// The child's standard output, standard error and channel, read as they come.
struct Streams {
    std::array<Descriptor, 3> read_ends;
    std::array<std::string*, 3> kept{};
    std::array<std::size_t*, 3> totals{};

    [[nodiscard]] bool open() const {
        return read_ends[0].get() >= 0 || read_ends[1].get() >= 0 || read_ends[2].get() >= 0;
    }

    // Waits at most `wait` for data, and reads what came; `ended` (a
    // descriptor polled with them, or -1) wakes the wait too. Tells whether
    // anything was read, or a stream ended.
    bool read_some(int ended, std::chrono::milliseconds wait) {
        std::array<pollfd, 4> polled{};
        for (std::size_t i = 0; i < 3; ++i) {
            polled[i] = {read_ends[i].get(), POLLIN, 0};
        }
        polled[3] = {ended, POLLIN, 0};
        if (poll(polled.data(), polled.size(), static_cast<int>(wait.count())) <= 0) {
            return false;
        }
        bool moved = false;
        for (std::size_t i = 0; i < 3; ++i) {
            if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            moved = true;
            std::array<char, 4096> buffer{};
            const ssize_t got = ::read(read_ends[i].get(), buffer.data(), buffer.size());
            if (got <= 0) {
                read_ends[i].close();
            } else if (i == 2) {
                // Past its cap the channel is read no further: the child's
                // next write to it fails, and the run is told as spoilt.
                keep(*kept[i], *totals[i], buffer.data(), static_cast<std::size_t>(got), channel_cap);
                if (*totals[i] > channel_cap) {
                    read_ends[i].close();
                }
            } else {
                keep(*kept[i], *totals[i], buffer.data(), static_cast<std::size_t>(got));
            }
        }
        return moved;
    }
};

void set_status(ChildRun& run, int status) {
    if (WIFSIGNALED(status)) {
        run.end = ChildRun::End::signalled;
        run.status = static_cast<std::uint32_t>(WTERMSIG(status));
    } else {
        run.end = ChildRun::End::exited;
        run.status = static_cast<std::uint32_t>(WEXITSTATUS(status));
    }
}

// How a child is started: as this program run afresh, or as a fork of this
// process that goes on as that program would.
enum class Start { afresh, forked };

// The channel's descriptor in the child, after its standard input, output
// and error.
constexpr int channel_descriptor = 3;

// Starts `vistrel-probe --isolated-run 3 <arguments>` in a process group of
// its own, with `write_ends` as its standard output, standard error and
// channel and /dev/null as its standard input, every signal at its default
// and none blocked; its process id, or -1 with `error` set.
pid_t start_child(Start start, ChildEntry entry, const std::vector<std::string>& arguments,
                  const std::array<Descriptor, 3>& write_ends, const std::array<Descriptor, 3>& read_ends,
                  std::string& error) {
    // The file this process runs, as /proc/self/exe names it. Not that link
    // itself: under valgrind, which follows the child, it names valgrind.
    const std::string program = vistrel_host::executable_path();
    if (program.empty()) {
        error = "cannot tell which file this program runs";
        return -1;
    }
    std::vector<std::string> words = {program, isolated_run_argument, std::to_string(channel_descriptor)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), argv.begin(), [](std::string& word) { return word.data(); });
    sigset_t no_signals;
    sigemptyset(&no_signals);

    if (start == Start::afresh) {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, write_ends[0].get(), 1);
        posix_spawn_file_actions_adddup2(&actions, write_ends[1].get(), 2);
        posix_spawn_file_actions_adddup2(&actions, write_ends[2].get(), channel_descriptor);
        sigset_t all_signals;
        sigfillset(&all_signals);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setsigmask(&attributes, &no_signals);
        posix_spawnattr_setsigdefault(&attributes, &all_signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0) {
            errno = spawned;
            error = "cannot start " + program + ": " + errno_text();
            return -1;
        }
        return child;
    }

    // Forked, the child goes on from here as the program would from its
    // main(). Nothing of this process's buffered output may be copied into
    // it, to come out twice.
    const int empty_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (empty_input < 0) {
        error = "cannot open /dev/null: " + errno_text();
        return -1;
    }
    static_cast<void>(std::fflush(nullptr));
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        if (dup2(empty_input, 0) < 0 || dup2(write_ends[0].get(), 1) < 0 || dup2(write_ends[1].get(), 2) < 0 ||
            dup2(write_ends[2].get(), channel_descriptor) < 0) {
            _exit(127);
        }
        for (const int descriptor : {empty_input, write_ends[0].get(), write_ends[1].get(), write_ends[2].get(),
                                     read_ends[0].get(), read_ends[1].get(), read_ends[2].get()}) {
            if (descriptor > channel_descriptor) {
                close(descriptor);
            }
        }
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            static_cast<void>(std::signal(signal_number, SIG_DFL));
        }
        // The copy has this process's one thread alone.
        sigprocmask(SIG_SETMASK, &no_signals, nullptr);  // NOLINT(concurrency-mt-unsafe)
        // The arguments after the program's name and isolated_run_argument.
        const int status = entry(std::span<char* const>(argv).subspan(2, words.size() - 2));
        // What the driver (or the run) left in the C library's buffers goes
        // to the pipes, as at the end of a program; nothing else of this
        // process's ending runs in the copy.
        static_cast<void>(std::fflush(nullptr));
        _exit(status);
    }
    const int fork_error = errno;
    close(empty_input);
    if (child < 0) {
        errno = fork_error;
        error = "cannot start a child process: " + errno_text();
        return -1;
    }
    return child;
}

ChildRun run_child_started(Start start, ChildEntry entry, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds bound) {
    ChildRun run;
    Streams streams;
    std::array<Descriptor, 3> write_ends;
    for (std::size_t i = 0; i < 3; ++i) {
        std::optional<Pipe> pipe = make_pipe();
        if (!pipe) {
            run.start_error = "cannot make a pipe: " + errno_text();
            return run;
        }
        streams.read_ends.at(i) = std::move(pipe->read_end);
        write_ends.at(i) = std::move(pipe->write_end);
    }
    streams.kept = {&run.out, &run.err, &run.channel};
    streams.totals = {&run.out_bytes, &run.err_bytes, &run.channel_bytes};

    const pid_t child = start_child(start, entry, arguments, write_ends, streams.read_ends, run.start_error);
    for (Descriptor& end : write_ends) {
        end.close();
    }
    if (child < 0) {
        return run;
    }
    // Also here, so that the group exists whichever of the two runs first.
    setpgid(child, child);
    run.process = static_cast<std::uint32_t>(child);

    // A descriptor that becomes readable when the child ends, where the
    // kernel offers one; else the wait looks every few milliseconds.
    const Descriptor ended_signal(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    constexpr std::chrono::milliseconds tick{2};
    const Clock::time_point deadline = Clock::now() + bound;
    bool ended = false;
    int status = 0;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        streams.read_some(ended_signal.get(), ended_signal.get() >= 0 ? left : std::min(left, tick));
        ended = waitpid(child, &status, WNOHANG) == child;
    }
    if (ended) {
        set_status(run, status);
    } else {
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
        run.end = ChildRun::End::timed_out;
    }
    // What the driver started in the child's group ends with it.
    run.left_processes = kill(-child, 0) == 0;
    kill(-child, SIGKILL);
    // Every writer has ended: read what is left to its end. Only a process
    // that left the group can keep a stream open; it is given up on once
    // nothing has come for a while.
    constexpr std::chrono::milliseconds quiet{500};
    while (streams.open() && streams.read_some(-1, quiet)) {
    }
    return run;
}

}  // namespace

ChildRun run_child(ChildEntry entry, const std::vector<std::string>& arguments, std::chrono::milliseconds bound) {
    // A child is this program started afresh, in a new process image. Where
    // that cannot be (an emulator runs this program, as qemu-user runs the
    // ARM builds' tests, and the system cannot start it again), the child
    // ends with status 127 before its first word on the channel, and from
    // then on the children are forks of this process instead.
    static Start start = Start::afresh;
    ChildRun run = run_child_started(start, entry, arguments, bound);
    if (start == Start::afresh && run.end == ChildRun::End::exited && run.status == 127 && run.channel.empty()) {
        start = Start::forked;
        run = run_child_started(start, entry, arguments, bound);
    }
    return run;
}

#endif

}  // namespace vistrel_probe

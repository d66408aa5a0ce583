// SPDX-License-Identifier: MIT
#include "child_process.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "protocol.hpp"
#include "vistrel_host.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere
#endif

namespace vistrel_probe {
namespace {

using Clock = std::chrono::steady_clock;

// The most each read of a child's stream takes: a pipe's whole buffer, so
// that a child writing fast (a driver flooding its output) is read in few
// calls.
constexpr std::size_t read_size = 65536;

// The bound of each child's memory, in MiB (0: none).
std::uint64_t memory_bound = default_memory_mib;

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

ChildRun run_child(ChildEntry /*entry*/, const std::vector<std::string>& arguments, std::chrono::milliseconds bound) {
    ChildRun run;
    const Clock::time_point deadline = Clock::now() + bound;
    run.isolation = "job-object";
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

// The job object ends the children when the probe ends, however it ends.
void handle_interruptions() {}

int interrupting_signal() { return 0; }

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

// The signal that interrupts the probe (SIGINT, SIGTERM, SIGHUP), once one
// came, and the process the handler ends at once when it does: the
// namespace's first process, or the child itself.
volatile std::sig_atomic_t interrupt_signal = 0;
volatile std::sig_atomic_t running_process = 0;
// A signal of those that the driver's own processes sent to the probe,
// where they can reach it (no namespace of their own).
volatile std::sig_atomic_t driver_signal = 0;

void on_interrupt(int signal_number, siginfo_t* info, void* /*context*/) {
    const pid_t child = running_process;
    if (child > 0 && info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE) &&
        (info->si_pid == child || getpgid(info->si_pid) == child)) {
        driver_signal = signal_number;
        return;
    }
    interrupt_signal = signal_number;
    if (child > 0) {
        kill(child, SIGKILL);
        kill(-child, SIGKILL);
    }
}

// The child's standard output, standard error and channel, read as they
// come, each up to its cap.
struct Streams {
    std::array<Descriptor, 3> read_ends;
    std::array<std::string*, 3> kept{};
    std::array<std::size_t*, 3> totals{};
    std::optional<std::size_t> over_cap;  // the output that went past output_cap
    std::vector<char> buffer = std::vector<char>(read_size);

    [[nodiscard]] bool open() const {
        return read_ends[0].get() >= 0 || read_ends[1].get() >= 0 || read_ends[2].get() >= 0;
    }

    // Waits at most `wait` for data, and reads what came; `ended` (a
    // descriptor polled with them, or -1) wakes the wait too.
    void read_some(int ended, std::chrono::milliseconds wait) {
        std::array<pollfd, 4> polled{};
        for (std::size_t i = 0; i < 3; ++i) {
            polled[i] = {read_ends[i].get(), POLLIN, 0};
        }
        polled[3] = {ended, POLLIN, 0};
        if (poll(polled.data(), polled.size(), static_cast<int>(std::max<std::int64_t>(wait.count(), 0))) <= 0) {
            return;
        }
        for (std::size_t i = 0; i < 3; ++i) {
            if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t got = ::read(read_ends[i].get(), buffer.data(), buffer.size());
            if (got <= 0) {
                read_ends[i].close();
                continue;
            }
            const auto size = static_cast<std::size_t>(got);
            if (i == 2) {
                // Past its cap the channel is read no further: the child's
                // next write to it fails, and the run is told as spoilt.
                keep(*kept[i], *totals[i], buffer.data(), size, channel_cap);
                if (*totals[i] > channel_cap) {
                    read_ends[i].close();
                }
            } else {
                keep(*kept[i], *totals[i], buffer.data(), size);
                if (*totals[i] > output_cap) {
                    over_cap = i;
                }
            }
        }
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

// What the child needs, made before the fork: the child itself allocates nothing.
struct Launch {
    Start start = Start::afresh;
    ChildEntry entry = nullptr;  // the child's main(), when it is forked
    std::string program;
    std::vector<std::string> words;
    std::vector<char*> argv;
    int empty_input = -1;
    std::array<int, 3> write_ends{};
    std::array<int, 3> read_ends{};  // the probe's, which no process of the child's may hold
    rlim_t memory = RLIM_INFINITY;   // the bound of its address space
};

// The first line of the file at `path` (of /proc), or "" when it has none.
std::string first_line(const std::string& path) {
    std::array<char, 512> line{};
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) {
        return "";
    }
    const bool read = std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr;
    static_cast<void>(std::fclose(file));
    return read ? std::string(line.data()) : std::string();
}

// The address space this process has now, in bytes; 0 when it cannot tell.
rlim_t address_space_now() {
    const unsigned long long pages = std::strtoull(first_line("/proc/self/statm").c_str(), nullptr, 10);
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// In the child, after the fork: its descriptors, signals and memory, then
// the program run afresh or the child's own main(). Never returns.
[[noreturn]] void become_child(const Launch& launch) {
    setpgid(0, 0);
    if (dup2(launch.empty_input, 0) < 0 || dup2(launch.write_ends[0], 1) < 0 || dup2(launch.write_ends[1], 2) < 0 ||
        dup2(launch.write_ends[2], channel_descriptor) < 0) {
        _exit(127);
    }
    // Nothing else of the probe's descriptors, nor of its caller's, reaches
    // the driver.
    if (syscall(SYS_close_range, channel_descriptor + 1, ~0U, 0) != 0) {
        for (long descriptor = channel_descriptor + 1, last = sysconf(_SC_OPEN_MAX); descriptor < last; ++descriptor) {
            close(static_cast<int>(descriptor));
        }
    }
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        static_cast<void>(std::signal(signal_number, SIG_DFL));
    }
    sigset_t no_signals;
    sigemptyset(&no_signals);
    // The copy has this process's one thread alone.
    sigprocmask(SIG_SETMASK, &no_signals, nullptr);  // NOLINT(concurrency-mt-unsafe)
    if (launch.memory != RLIM_INFINITY) {
        const rlimit bound{launch.memory, launch.memory};
        setrlimit(RLIMIT_AS, &bound);
    }
    if (launch.start == Start::afresh) {
        execve(launch.program.c_str(), launch.argv.data(), environ);
        _exit(127);
    }
    // Forked, the child goes on from here as the program would from its
    // main(), with the arguments after the program's name and
    // isolated_run_argument.
    const int status = launch.entry(std::span<char* const>(launch.argv).subspan(2, launch.words.size() - 2));
    // What the driver (or the run) left in the C library's buffers goes
    // to the pipes, as at the end of a program; nothing else of this
    // process's ending runs in the copy.
    static_cast<void>(std::fflush(nullptr));
    _exit(status);
}

// What the first process of the child's namespace tells the probe when the
// child has ended.
struct Ending {
    int status = 0;       // the child's, as waitpid() gives it
    long peak_kib = 0;    // its largest resident set
    int left = 0;         // processes it started were still running
    int start_error = 0;  // the errno of a fork that failed, or 0
};

// The first process of a PID namespace of the child's own: it starts the
// child, waits for it and for what the child leaves behind, tells the
// probe how the child ended, and ends; with it ends every process left in
// the namespace. Signals from inside the namespace do not reach it, and
// those outside cannot be named from there.
// In a user namespace of its own: the same user and group inside as
// outside, so that the driver finds its files as it would. A map that is
// not written leaves the child unmapped; it still runs.
void map_own_user(uid_t user, gid_t group) {
    const auto write_file = [](const char* path, const std::string& text) {
        const int file = open(path, O_WRONLY | O_CLOEXEC);
        if (file >= 0) {
            if (write(file, text.data(), text.size()) < 0) {
                static_cast<void>(errno);
            }
            close(file);
        }
    };
    write_file("/proc/self/setgroups", "deny");
    write_file("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1");
    write_file("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1");
}

// The first process of the namespace waits for the child, then reaps what
// the child left that has ended; what still runs ends with it.
void wait_for_child(pid_t child, Ending& ending) {
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t ended = wait4(-1, &status, 0, &usage);
        if (ended == child) {
            ending.status = status;
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): the C library's struct
            ending.peak_kib = usage.ru_maxrss;
            break;
        }
        if (ended < 0 && errno != EINTR) {
            break;
        }
    }
    while (waitpid(-1, &status, WNOHANG) > 0) {
    }
    ending.left = waitpid(-1, &status, WNOHANG) == 0 ? 1 : 0;
}

[[noreturn]] void namespace_first(const Launch& launch, int status_pipe, bool own_users, uid_t user, gid_t group) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (own_users) {
        map_own_user(user, group);
    }
    // A /proc of the namespace's own: the driver sees only its own
    // processes there, as tools that read /proc (the sanitizers' leak
    // check, say) expect. Where it cannot be mounted, the system's stays.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        static_cast<void>(mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr));
    }
    setsid();
    // A copy of the probe, it holds the read ends of the child's pipes:
    // closed, so that a write past what the probe reads fails in the child
    // instead of waiting for a reader that never comes.
    for (const int read_end : launch.read_ends) {
        close(read_end);
    }
    Ending ending;
    const pid_t child = fork();
    if (child == 0) {
        close(status_pipe);
        become_child(launch);
    }
    if (child < 0) {
        ending.start_error = errno;
    } else {
        wait_for_child(child, ending);
    }
    // Unread, the probe tells the child ended without a word.
    if (write(status_pipe, &ending, sizeof ending) < 0) {
        _exit(1);
    }
    _exit(0);
}

// Every process that descends from this one, as /proc tells: the direct
// children and those that, orphaned, this process took over as the
// subreaper.
std::vector<pid_t> descendants() {
    std::vector<std::pair<pid_t, pid_t> > parents;  // (process, its parent)
    if (DIR* processes = opendir("/proc")) {
        // The probe reads /proc from its one thread.
        while (const dirent* entry = readdir(processes)) {  // NOLINT(concurrency-mt-unsafe)
            const std::string name = entry->d_name;
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
            const std::string stat = first_line("/proc/" + name + "/stat");
            const std::size_t name_end = stat.rfind(')');
            if (name_end == std::string::npos || stat.size() < name_end + 4) {
                continue;
            }
            const long parent = std::strtol(stat.substr(name_end + 4).c_str(), nullptr, 10);
            const long process = std::strtol(name.c_str(), nullptr, 10);
            parents.emplace_back(static_cast<pid_t>(process), static_cast<pid_t>(parent));
        }
        closedir(processes);
    }
    std::vector<pid_t> found = {getpid()};
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (const auto& [process, parent] : parents) {
            if (parent == found[i] && std::find(found.begin(), found.end(), process) == found.end()) {
                found.push_back(process);
            }
        }
    }
    found.erase(found.begin());
    return found;
}

// Ends every descendant of this process and reaps them, in rounds (one may
// fork as it is found) until none is left or `deadline` passed. Tells
// whether there was any besides `child`.
bool end_descendants(pid_t child, Clock::time_point deadline) {
    bool others = false;
    for (;;) {
        int status = 0;
        while (waitpid(-1, &status, WNOHANG) > 0) {
        }
        const std::vector<pid_t> left = descendants();
        if (left.empty() || Clock::now() >= deadline) {
            return others;
        }
        for (const pid_t process : left) {
            others = others || process != child;
            kill(process, SIGKILL);
        }
        // A killed process becomes a zombie at once, unless it is in an
        // uninterruptible wait; give it a moment.
        poll(nullptr, 0, 1);
    }
}

// Whether children are started in namespaces of their own, or else
// whether this process is their descendants' subreaper (an emulator may
// offer neither: then only the child's process group is ended with it);
// unknown until the first is tried.
enum class Isolation { untried, namespaces, subreaper, process_group };
Isolation isolation = Isolation::untried;

// Starts the child, in a PID namespace of its own where the system allows
// it; its (or the namespace's first process's) process id, or -1 with
// `error` set.
pid_t start_child(const Launch& launch, const Descriptor& status_write, std::string& error) {
    static_cast<void>(std::fflush(nullptr));
#if __has_include(<valgrind/valgrind.h>)
    // Under valgrind the namespace's first process, a copy of the probe that
    // never starts a program afresh, would be watched as the probe is and end
    // with all of the probe's memory still held: there the children are
    // forked under the probe as their subreaper, and exec at once.
    if (isolation == Isolation::untried && RUNNING_ON_VALGRIND) {
        isolation = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0 ? Isolation::subreaper : Isolation::process_group;
    }
#endif
    if (isolation == Isolation::untried || isolation == Isolation::namespaces) {
        // A fork (no CLONE_VM) into new PID and mount namespaces; a user
        // namespace too when this process may not make them alone.
        const uid_t user = geteuid();
        const gid_t group = getegid();
        const bool own_users = user != 0;
        const unsigned long flags = CLONE_NEWPID | CLONE_NEWNS | (own_users ? CLONE_NEWUSER : 0) | SIGCHLD;
        const long cloned = syscall(SYS_clone, flags, nullptr, nullptr, nullptr, nullptr);
        if (cloned == 0) {
            namespace_first(launch, status_write.get(), own_users, user, group);
        }
        if (cloned > 0) {
            isolation = Isolation::namespaces;
            return static_cast<pid_t>(cloned);
        }
        if (isolation == Isolation::namespaces) {
            error = "cannot start a child process: " + errno_text();
            return -1;
        }
        // No namespaces here (an emulator, a container that forbids them):
        // descendants are found through this process as their subreaper.
        isolation = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0 ? Isolation::subreaper : Isolation::process_group;
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // It ends with the probe, whatever ends the probe.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        become_child(launch);
    }
    if (child < 0) {
        error = "cannot start a child process: " + errno_text();
        return -1;
    }
    return child;
}

// The command line, descriptors and memory bound of a child; false with
// `error` set when this program cannot tell which file it runs.
bool prepare_launch(Launch& launch, const std::vector<std::string>& arguments, std::string& error) {
    // The file this process runs, as /proc/self/exe names it. Not that link
    // itself: under valgrind, which follows the child, it names valgrind.
    launch.program = vistrel_host::executable_path();
    if (launch.program.empty()) {
        error = "cannot tell which file this program runs";
        return false;
    }
    launch.words = {launch.program, isolated_run_argument, std::to_string(channel_descriptor)};
    launch.words.insert(launch.words.end(), arguments.begin(), arguments.end());
    launch.argv.assign(launch.words.size() + 1, nullptr);
    std::transform(launch.words.begin(), launch.words.end(), launch.argv.begin(),
                   [](std::string& word) { return word.data(); });
    if (memory_bound > 0) {
        // A fork starts with the probe's own address space (an emulator's
        // too): the bound is on what the driver adds to it.
        const rlim_t base = launch.start == Start::forked ? address_space_now() : 0;
        launch.memory = base + static_cast<rlim_t>(memory_bound) * 1024 * 1024;
    }
    return true;
}

// How the wait for a child went.
struct Waited {
    bool ended = false;          // it has ended, and was reaped
    bool ended_in_time = false;  // it ended of itself, before the deadline and within the caps
    int status = 0;
    rusage usage{};
    Clock::time_point last;  // the deadline and its grace: no wait goes past it
};

// Reads the child's streams until it ends, goes past a cap, the probe is
// interrupted or the deadline passes; then ends it, if need be, by pid and
// by group (a child that joined another group still ends, and in a
// namespace all it started ends with its first process), and waits a little
// more for the kernel to end it.
Waited wait_for(pid_t child, Streams& streams, Clock::time_point deadline) {
    Waited waited;
    // A descriptor that becomes readable when the child ends, where the
    // kernel offers one; else the wait looks every few milliseconds.
    const Descriptor ended_signal(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    constexpr std::chrono::milliseconds tick{2};
    const auto reap = [&] { waited.ended = wait4(child, &waited.status, WNOHANG, &waited.usage) == child; };
    while (!waited.ended && !streams.over_cap && interrupt_signal == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        streams.read_some(ended_signal.get(), ended_signal.get() >= 0 ? left : std::min(left, tick));
        reap();
    }
    waited.ended_in_time = waited.ended && !streams.over_cap;
    if (!waited.ended) {
        kill(child, SIGKILL);
        kill(-child, SIGKILL);
    }
    constexpr std::chrono::milliseconds grace{250};
    waited.last = std::max(deadline, Clock::now()) + grace;
    while (!waited.ended && Clock::now() < waited.last) {
        streams.read_some(ended_signal.get(), ended_signal.get() >= 0 ? grace : tick);
        reap();
    }
    return waited;
}

// What the namespace's first process told of the child; false when it
// told nothing (it was ended) or could not start the child (`run`'s
// start_error is set then).
bool read_ending(ChildRun& run, int status_pipe) {
    Ending ending;
    if (read(status_pipe, &ending, sizeof ending) != static_cast<ssize_t>(sizeof ending)) {
        return false;
    }
    if (ending.start_error != 0) {
        errno = ending.start_error;
        run.start_error = "cannot start a child process: " + errno_text();
        return false;
    }
    set_status(run, ending.status);
    run.peak_kib = static_cast<std::uint64_t>(std::max(ending.peak_kib, 0L));
    run.left_processes = ending.left != 0;
    return true;
}

// The pipes of the child's standard output, standard error and channel.
bool make_stream_pipes(Streams& streams, std::array<Descriptor, 3>& write_ends) {
    for (std::size_t i = 0; i < 3; ++i) {
        std::optional<Pipe> pipe = make_pipe();
        if (!pipe) {
            return false;
        }
        streams.read_ends.at(i) = std::move(pipe->read_end);
        write_ends.at(i) = std::move(pipe->write_end);
    }
    return true;
}

// How the child ended, and what it left: from the namespace's first
// process, or from its own status and the descendants found, which are
// ended. False when the child could not be started after all.
bool settle(ChildRun& run, const Waited& waited, pid_t child, bool in_namespace, int status_pipe) {
    if (in_namespace) {
        const bool told = waited.ended && read_ending(run, status_pipe);
        if (!run.start_error.empty()) {
            return false;
        }
        if (!told && waited.ended_in_time) {
            set_status(run, waited.status);
        } else if (!told) {
            run.end = ChildRun::End::timed_out;
        }
        return true;
    }
    if (waited.ended_in_time) {
        set_status(run, waited.status);
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): the C library's struct
        run.peak_kib = static_cast<std::uint64_t>(std::max(waited.usage.ru_maxrss, 0L));
    } else {
        run.end = ChildRun::End::timed_out;
    }
    // What the driver started ends with it: those that left the group too,
    // found as descendants of this process.
    kill(-child, SIGKILL);
    run.left_processes = end_descendants(child, waited.last) || run.left_processes;
    return true;
}

ChildRun run_child_started(Start start, ChildEntry entry, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    ChildRun run;
    run.memory_bound_mib = memory_bound;
    if (interrupt_signal != 0) {
        run.start_error = "the probe was interrupted";
        return run;
    }
    Streams streams;
    std::array<Descriptor, 3> write_ends;
    std::optional<Pipe> status_pipe = make_pipe();
    const Descriptor empty_input(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!status_pipe || empty_input.get() < 0 || !make_stream_pipes(streams, write_ends)) {
        run.start_error = "cannot make a pipe: " + errno_text();
        return run;
    }
    streams.kept = {&run.out, &run.err, &run.channel};
    streams.totals = {&run.out_bytes, &run.err_bytes, &run.channel_bytes};
    Launch launch;
    launch.start = start;
    launch.entry = entry;
    launch.empty_input = empty_input.get();
    for (std::size_t i = 0; i < 3; ++i) {
        launch.write_ends.at(i) = write_ends.at(i).get();
        launch.read_ends.at(i) = streams.read_ends.at(i).get();
    }
    if (!prepare_launch(launch, arguments, run.start_error)) {
        return run;
    }

    const pid_t child = start_child(launch, status_pipe->write_end, run.start_error);
    for (Descriptor& end : write_ends) {
        end.close();
    }
    status_pipe->write_end.close();
    if (child < 0) {
        return run;
    }
    const bool in_namespace = isolation == Isolation::namespaces;
    run.isolation = in_namespace ? "pid-namespace" : isolation == Isolation::subreaper ? "subreaper" : "process-group";
    // Also here, so that the group exists whichever of the two runs first.
    if (!in_namespace) {
        setpgid(child, child);
    }
    // Records carry the process id the child knows itself by: in a
    // namespace of its own, the first child of its first process.
    run.process = in_namespace ? 2U : static_cast<std::uint32_t>(child);
    running_process = child;
    const Waited waited = wait_for(child, streams, deadline);
    running_process = 0;
    if (!settle(run, waited, child, in_namespace, status_pipe->read_end.get())) {
        return run;
    }
    if (streams.over_cap) {
        run.end = ChildRun::End::over_cap;
        run.over_cap_stream = *streams.over_cap == 0 ? "standard output" : "standard error";
    }
    run.signalled_probe = static_cast<int>(std::exchange(driver_signal, 0));
    // Every writer has ended: read what is left to its end, up to the same
    // bound. Only a process out of reach could keep a stream open.
    while (streams.open() && !streams.over_cap && Clock::now() < waited.last) {
        streams.read_some(-1, std::chrono::duration_cast<std::chrono::milliseconds>(waited.last - Clock::now()));
    }
    return run;
}

}  // namespace

void handle_interruptions() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    struct sigaction interrupt {};
    interrupt.sa_sigaction = on_interrupt;  // NOLINT(cppcoreguidelines-pro-type-union-access): the C library's struct
    interrupt.sa_flags = SA_SIGINFO;
    sigemptyset(&interrupt.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal_number, &interrupt, nullptr);
    }
}

int interrupting_signal() { return interrupt_signal; }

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

void set_memory_bound(std::uint64_t mib) {
#if defined(VISTREL_SANITIZE)
    // The sanitizers reserve more address space than any bound would leave.
    mib = 0;
#elif !defined(_WIN32) && __has_include(<valgrind/valgrind.h>)
    // So does valgrind, which follows the probe into its children.
    if (RUNNING_ON_VALGRIND) {
        mib = 0;
    }
#endif
    memory_bound = mib;
}

}  // namespace vistrel_probe

// SPDX-License-Identifier: MIT
// The isolated process on Linux and other POSIX systems: a PID namespace,
// or the probe as the subreaper, or the process group; pipes read with
// poll().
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
// Where valgrind's header is at hand, the probe tells when it runs under
// valgrind, which isolates its children otherwise; without it, it never does.
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sandbox/captured_stream.hpp"
#include "sandbox/isolated_process.hpp"
#include "sandbox/protocol.hpp"
#include "vistrel_host.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace vistrel::probe::sandbox {
namespace {

using Clock = std::chrono::steady_clock;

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

void set_status(IsolatedProcess& run, int status) {
    if (WIFSIGNALED(status)) {
        run.end = IsolatedProcess::End::signalled;
        run.status = static_cast<std::uint32_t>(WTERMSIG(status));
    } else {
        run.end = IsolatedProcess::End::exited;
        run.status = static_cast<std::uint32_t>(WEXITSTATUS(status));
    }
}

// The channel's descriptor in the child, after its standard input, output
// and error.
constexpr int channel_descriptor = 3;

// What the child needs, made before the fork: the child itself allocates nothing.
struct Launch {
    Isolation::Start start = Isolation::Start::afresh;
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
    if (launch.start == Isolation::Start::afresh) {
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

// Starts the child, in a PID namespace of its own where the system allows
// it; its (or the namespace's first process's) process id, or -1 with
// `error` set.
pid_t start_child(Isolation::Strategy& strategy, const Launch& launch, const Descriptor& status_write,
                  std::string& error) {
    using Strategy = Isolation::Strategy;
    static_cast<void>(std::fflush(nullptr));
    // Under valgrind the namespace's first process, a copy of the probe that
    // never starts a program afresh, would be watched as the probe is and end
    // with all of the probe's memory still held: there the children are
    // forked under the probe as their subreaper, and exec at once.
    if (strategy == Strategy::untried && RUNNING_ON_VALGRIND) {
        strategy = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0 ? Strategy::subreaper : Strategy::process_group;
    }
    if (strategy == Strategy::untried || strategy == Strategy::pid_namespace) {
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
            strategy = Strategy::pid_namespace;
            return static_cast<pid_t>(cloned);
        }
        if (strategy == Strategy::pid_namespace) {
            error = "cannot start a child process: " + errno_text();
            return -1;
        }
        // No namespaces here (an emulator, a container that forbids them):
        // descendants are found through this process as their subreaper.
        strategy = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0 ? Strategy::subreaper : Strategy::process_group;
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
bool prepare_launch(Launch& launch, const std::vector<std::string>& arguments, std::uint64_t memory_bound,
                    std::string& error) {
    // The file this process runs, as /proc/self/exe names it. Not that link
    // itself: under valgrind, which follows the child, it names valgrind.
    launch.program = host::executable_path();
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
        const rlim_t base = launch.start == Isolation::Start::forked ? address_space_now() : 0;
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
bool read_ending(IsolatedProcess& run, int status_pipe) {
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
bool settle(IsolatedProcess& run, const Waited& waited, pid_t child, bool in_namespace, int status_pipe) {
    if (in_namespace) {
        const bool told = waited.ended && read_ending(run, status_pipe);
        if (!run.start_error.empty()) {
            return false;
        }
        if (!told && waited.ended_in_time) {
            set_status(run, waited.status);
        } else if (!told) {
            run.end = IsolatedProcess::End::timed_out;
        }
        return true;
    }
    if (waited.ended_in_time) {
        set_status(run, waited.status);
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access): the C library's struct
        run.peak_kib = static_cast<std::uint64_t>(std::max(waited.usage.ru_maxrss, 0L));
    } else {
        run.end = IsolatedProcess::End::timed_out;
    }
    // What the driver started ends with it: those that left the group too,
    // found as descendants of this process.
    kill(-child, SIGKILL);
    run.left_processes = end_descendants(child, waited.last) || run.left_processes;
    return true;
}

IsolatedProcess run_started(Isolation& isolation, ChildEntry entry, const std::vector<std::string>& arguments,
                            std::chrono::milliseconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    IsolatedProcess run;
    run.memory_bound_mib = isolation.memory_bound_mib;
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
    launch.start = isolation.start;
    launch.entry = entry;
    launch.empty_input = empty_input.get();
    for (std::size_t i = 0; i < 3; ++i) {
        launch.write_ends.at(i) = write_ends.at(i).get();
        launch.read_ends.at(i) = streams.read_ends.at(i).get();
    }
    if (!prepare_launch(launch, arguments, isolation.memory_bound_mib, run.start_error)) {
        return run;
    }

    const pid_t child = start_child(isolation.strategy, launch, status_pipe->write_end, run.start_error);
    for (Descriptor& end : write_ends) {
        end.close();
    }
    status_pipe->write_end.close();
    if (child < 0) {
        return run;
    }
    const bool in_namespace = isolation.strategy == Isolation::Strategy::pid_namespace;
    run.isolation = in_namespace                                           ? "pid-namespace"
                    : isolation.strategy == Isolation::Strategy::subreaper ? "subreaper"
                                                                           : "process-group";
    // Also here, so that the group exists whichever of the two runs first.
    if (!in_namespace) {
        setpgid(child, child);
    }
    // Records carry the process id the child knows itself by: in a
    // namespace of its own, the first child of its first process.
    run.process_id = in_namespace ? 2U : static_cast<std::uint32_t>(child);
    running_process = child;
    const Waited waited = wait_for(child, streams, deadline);
    running_process = 0;
    if (!settle(run, waited, child, in_namespace, status_pipe->read_end.get())) {
        return run;
    }
    if (streams.over_cap) {
        run.end = IsolatedProcess::End::over_cap;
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

Isolation isolation_with_memory_bound(std::uint64_t mib) {
    Isolation isolation;
#if defined(VISTREL_SANITIZE)
    // The sanitizers reserve more address space than any bound would leave.
    mib = 0;
#endif
    // So does valgrind, which follows the probe into its children.
    isolation.memory_bound_mib = RUNNING_ON_VALGRIND ? 0 : mib;
    return isolation;
}

IsolatedProcess run_isolated_process(Isolation& isolation, ChildEntry entry, const std::vector<std::string>& arguments,
                                     std::chrono::milliseconds bound) {
    // A child is this program started afresh, in a new process image. Where
    // that cannot be (an emulator runs this program, as qemu-user runs the
    // ARM builds' tests, and the system cannot start it again), the child
    // ends with status 127 before its first word on the channel, and from
    // then on the children are forks of this process instead.
    IsolatedProcess run = run_started(isolation, entry, arguments, bound);
    if (isolation.start == Isolation::Start::afresh && run.end == IsolatedProcess::End::exited && run.status == 127 &&
        run.channel.empty()) {
        isolation.start = Isolation::Start::forked;
        run = run_started(isolation, entry, arguments, bound);
    }
    return run;
}

}  // namespace vistrel::probe::sandbox

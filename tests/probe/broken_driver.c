/* SPDX-License-Identifier: MIT */
/*
 * A driver that keeps the family's contract but for one fault, chosen when
 * it is built, which vistrel-probe must catch. With none defined it is a
 * whole driver with no camera, which passes every clause; ONE_CAMERA gives
 * it one camera that opens and implements some of the camera operations,
 * which passes too. Its camera operations are generated from the header
 * (generate_operations.cmake).
 *
 * Faults that break one clause of the contract each:
 *   BROKEN_NO_STARTUP     vistrel_startup is not exported (exports);
 *   BROKEN_EXTRA_EXPORT   a helper function is exported beside the interface
 *                         (exports);
 *   BROKEN_STALE_STATE    the message is not "" before any failure (fresh-state);
 *   BROKEN_EMPTY_NAME     the name is "" (name);
 *   BROKEN_NEGATIVE_COUNT the count is -1 (count);
 *   BROKEN_CLEAR_WIPES    vistrel_clear_error empties the message too (clear);
 *   BROKEN_STICKY_LOST    vistrel_get_num_cameras, which succeeds, sets the
 *                         error code back to 0 (sticky-error);
 *   BROKEN_INFO_WRITES    a refused vistrel_get_camera_info writes its info
 *                         (camera-info);
 *   BROKEN_ERROR_CODE     new_CamContext refuses a too-high camera number with
 *                         a message but leaves the error code at 0 (new-context);
 *   BROKEN_NULL_TEST      CamContext_get_frame_size skips its null test: it
 *                         writes through its outputs and raises "Function not
 *                         implemented." for a null context too (null-context);
 *   BROKEN_MESSAGE_FORM   the too-high camera number message lacks its line
 *                         (message-form);
 *   BROKEN_NEAR_TEXT      the too-high camera number message reads "Requested
 *                         too high camera number." (family-texts);
 *   BROKEN_WRONG_TEXT     a too-high camera number is refused with "malloc
 *                         failed" (family-texts);
 *   BROKEN_MOVING_TEXT    vistrel_get_error_string gives two pointers in turn
 *                         (error-text);
 *   BROKEN_HANGING_SHUTDOWN vistrel_shutdown never returns (no-blocking);
 *   BROKEN_CAMERA_WRITES  with ONE_CAMERA: the operations it does not
 *                         implement write their outputs before they raise
 *                         (camera-operations);
 *   BROKEN_CONTEXT_CLEARS with ONE_CAMERA: CamContext_get_frame_size, which
 *                         succeeds, sets the error code back to 0
 *                         (camera-operations);
 *   BROKEN_SILENT_GETTER  with ONE_CAMERA: CamContext_get_framerate returns
 *                         without raising and writes nothing
 *                         (camera-operations);
 *   BROKEN_NEAR_NOT_IMPLEMENTED with ONE_CAMERA: the operations it does not
 *                         implement raise "Function not implemented", with
 *                         no full stop (camera-operations);
 *   BROKEN_WRITES_STDOUT  vistrel_startup prints to standard output (contained);
 *   BROKEN_THREAD_LEFT    vistrel_startup starts a thread that vistrel_shutdown
 *                         leaves waiting for ever (no-threads-left);
 *   BROKEN_FAULT_HANDLER  vistrel_startup puts a fault handler of its own in
 *                         the probe's place, which makes the faulting page
 *                         readable and writable (fault-handlers);
 *   BROKEN_GUARD_OPENED   a refused vistrel_get_camera_info makes the page of
 *                         its info writable, without a fault, and writes
 *                         through it (guard-pages);
 *   BROKEN_UNLOAD_EXIT    code run as the library unloads ends the process
 *                         with status 7 (unload).
 * Faults of the one camera (each implies ONE_CAMERA), one clause each:
 *   BROKEN_HALF_BUFFER    CamContext_get_buffer_size gives half a frame, and
 *                         the grab writes the whole frame (frame-buffers);
 *   BROKEN_START_REFUSED  CamContext_start_camera is left unimplemented,
 *                         while the grab is implemented (working-camera);
 *   BROKEN_PROPERTY_READBACK every property reads 50 in [0, 100], and a set
 *                         is accepted but changes nothing (properties);
 *   BROKEN_STUCK_FRAMENUMBER CamContext_get_last_framenumber gives 7 after
 *                         every grab (streaming);
 *   BROKEN_DELETE_LEAKS   delete_CamContext does not free the context
 *                         (no-leaks).
 * Hostile faults, each a way a driver takes its host down or hides a fault:
 *   BROKEN_HANDLER_WRITES BROKEN_FAULT_HANDLER, and a refused
 *                         vistrel_get_camera_info writes through its info;
 *   BROKEN_BLOCKING       CamContext_grab_next_frame_blocking never returns;
 *   BROKEN_SEGFAULT       CamContext_get_frame_size writes through a null pointer;
 *   BROKEN_ABORT_NAME     vistrel_get_driver_name calls abort();
 *   BROKEN_EXIT_NEW_CONTEXT new_CamContext calls exit(3);
 *   BROKEN_EXIT_ZERO      vistrel_get_num_cameras calls exit(0);
 *   BROKEN_THREAD_EXIT    vistrel_get_num_cameras ends its thread;
 *   BROKEN_CONSTRUCTOR    code run as the library loads crashes;
 *   BROKEN_UNLOAD_CRASH   code run as the library unloads crashes;
 *   BROKEN_FORK           vistrel_startup forks (on Windows: starts a process
 *                         that outlives the call);
 *   BROKEN_UNTERMINATED   the name and the message have no NUL, and a page
 *                         that may not be read follows each;
 *   BROKEN_ESCAPE_NAME    the name is not UTF-8 and holds ESC and BEL;
 *   BROKEN_HANGING_NAME   vistrel_get_driver_name never returns;
 *   BROKEN_CHANNEL_GARBAGE vistrel_startup writes text to the probe's
 *                         channel, the highest descriptor that holds a pipe
 *                         (on Windows: the handle its command line names);
 *   BROKEN_CHANNEL_FLOOD  vistrel_startup writes 3 GiB there, until a write
 *                         fails;
 *   BROKEN_CHANNEL_OVERSIZE vistrel_startup writes there the start of a
 *                         record that says it is 3 GiB long;
 *   BROKEN_DUPLICATES_OUTPUT (Windows) vistrel_startup puts a copy of its
 *                         standard output's handle into the process that
 *                         started its own, so that the pipe never ends;
 *   BROKEN_LOAD_THREAD    code run as the library loads starts a thread that
 *                         never ends, as a static object's thread pool would;
 *   BROKEN_SLOW_FIRST_CALLS the first call of each of vistrel_clear_error,
 *                         vistrel_have_error, vistrel_get_error_string and
 *                         vistrel_startup in a process takes 200 ms, as a
 *                         driver that sets itself up on first use does: each
 *                         is within a bound of 500 ms, but not the four.
 * Faults of a driver's processes, memory and output (not on Windows); each
 * process they start holds a lock on a file that VISTREL_TEST_PIDS names,
 * when it is set (note_process()), for the test to see that none is left:
 *   BROKEN_DAEMON         vistrel_startup starts a daemon in a session of its
 *                         own, which holds the inherited pipes and writes to
 *                         standard error every 100 ms;
 *   BROKEN_JOIN_GROUP     vistrel_get_driver_name moves its process, and a
 *                         child that sleeps, into its parent's process group,
 *                         then never returns;
 *   BROKEN_SIGNAL_PARENT  vistrel_startup sends SIGSTOP, SIGTERM, SIGHUP and
 *                         SIGKILL to its parent process;
 *   BROKEN_STRAY_WRITES   vistrel_startup writes to descriptors 4 to 40;
 *   BROKEN_HOG_MEMORY     vistrel_get_num_cameras takes and touches 16 MiB at
 *                         a time, 2 GiB in all, and aborts when it gets none;
 *   BROKEN_FLOOD_OUTPUT   vistrel_get_driver_name writes 64 MiB to standard
 *                         output;
 *   BROKEN_FLOOD_CHANNEL  vistrel_get_driver_name writes 256 MiB to the
 *                         probe's channel;
 *   BROKEN_QUICK_HELPERS  vistrel_startup starts 400 helper processes, each
 *                         of which ends at once, and never waits for them;
 *   BROKEN_TELLS_PRIVILEGE vistrel_startup prints the lines of
 *                         /proc/self/status that tell its capabilities and
 *                         no_new_privs when it holds a capability or may
 *                         gain privileges, which a driver could abuse.
 * Faults of a driver's descriptors (not on Windows):
 *   BROKEN_CLOSE_DESCRIPTORS code run as the library loads closes
 *                         descriptors 3 to 1023, as a daemon's start does;
 *   BROKEN_REUSE_DESCRIPTOR vistrel_startup closes descriptors 3 to 1023,
 *                         then opens its log file, which takes descriptor 3,
 *                         and writes to it in every later call;
 *   BROKEN_CLOSE_CHANNEL  vistrel_startup closes every descriptor above 2,
 *                         then opens its log file;
 *   BROKEN_REPLACE_CHANNEL vistrel_startup opens its log file on the
 *                         descriptor of the probe's channel;
 *   BROKEN_EMFILE         vistrel_startup opens /dev/null until no descriptor
 *                         is left.
 */
#if !defined(_WIN32)
/* NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): a feature-test macro */
#define _POSIX_C_SOURCE 200809L
/* NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): MAP_ANONYMOUS besides POSIX */
#define _DEFAULT_SOURCE
#endif

#include "broken_driver.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
/* After windows.h, whose types it uses. */
#include <tlhelp32.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if (defined(BROKEN_CAMERA_WRITES) || defined(BROKEN_CONTEXT_CLEARS) || defined(BROKEN_SILENT_GETTER) ||        \
     defined(BROKEN_NEAR_NOT_IMPLEMENTED) || defined(BROKEN_HALF_BUFFER) || defined(BROKEN_START_REFUSED) ||    \
     defined(BROKEN_PROPERTY_READBACK) || defined(BROKEN_STUCK_FRAMENUMBER) || defined(BROKEN_DELETE_LEAKS)) && \
    !defined(ONE_CAMERA)
#define ONE_CAMERA
#endif
#if defined(BROKEN_HANDLER_WRITES)
#define BROKEN_FAULT_HANDLER
#define BROKEN_INFO_WRITES
#endif

static int32_t error_code = 0;
#if defined(BROKEN_STALE_STATE)
static char error_text[VISTREL_ERROR_TEXT_SIZE] = "tests/probe/broken_driver.c (1): left from before\n";
#else
static char error_text[VISTREL_ERROR_TEXT_SIZE] = "";
#endif
#if defined(BROKEN_MOVING_TEXT)
static char other_text[VISTREL_ERROR_TEXT_SIZE] = "";
static int text_calls = 0;
#endif

static const char no_context[] = VISTREL_TEXT_NO_CONTEXT;
#if defined(BROKEN_NEAR_NOT_IMPLEMENTED)
static const char not_implemented[] = "Function not implemented";
#else
static const char not_implemented[] = VISTREL_TEXT_NOT_IMPLEMENTED;
#endif
static const char negative_number[] = VISTREL_TEXT_NEGATIVE_CAMERA_NUMBER;
#if defined(BROKEN_NEAR_TEXT)
static const char too_high_number[] = "Requested too high camera number.";
#elif defined(BROKEN_WRONG_TEXT)
static const char too_high_number[] = VISTREL_TEXT_MALLOC_FAILED;
#else
static const char too_high_number[] = VISTREL_TEXT_TOO_HIGH_CAMERA_NUMBER;
#endif

/* The build chooses the count, and the code serves every choice: read as
 * a value the compiler and the analysers do not fold. */
#if defined(ONE_CAMERA)
static const volatile int32_t camera_count = 1;
#elif defined(BROKEN_NEGATIVE_COUNT)
static const volatile int32_t camera_count = -1;
#else
static const volatile int32_t camera_count = 0;
#endif

/* Helpers some of the faults use. */
void never_return(void);
void write_output(void* output, size_t bytes, int value);

void never_return(void) {
    for (;;) {
#if defined(_WIN32)
        Sleep(1000);
#else
        sleep(1); /* NOLINT(concurrency-mt-unsafe): one thread waits here, for ever */
#endif
    }
}

#if !defined(_WIN32) && (defined(BROKEN_DAEMON) || defined(BROKEN_JOIN_GROUP) || defined(BROKEN_HANGING_NAME))
/* Marks this process as running, for a test to see whether it still runs:
 * it holds a lock on the file "<VISTREL_TEST_PIDS>.<its id>", which the
 * system releases when it ends. (Its id is the one its PID namespace gives:
 * another process may have had it in another run, whose lock is gone.) */
static void note_process(void) {
    const char* path = getenv("VISTREL_TEST_PIDS"); /* NOLINT(concurrency-mt-unsafe): read before any thread */
    char name[4096];
    if (path == NULL || snprintf(name, sizeof name, "%s.%ld", path, (long)getpid()) >= (int)sizeof name) {
        return;
    }
    const int file = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (file >= 0) {
        (void)fcntl(file, F_SETLK, &lock);
    }
}
#endif

#if defined(BROKEN_FLOOD_OUTPUT) || defined(BROKEN_FLOOD_CHANNEL)
/* Writes `mebibytes` MiB to the descriptor FLOODED, a block at a time. */
#if defined(BROKEN_FLOOD_OUTPUT)
#define FLOODED 1
#else
#define FLOODED probe_channel()
#endif
static void flood(size_t mebibytes) {
    static char block[1 << 16];
    memset(block, 'f', sizeof block);
    for (size_t written = 0; written < (mebibytes << 20); written += sizeof block) {
        if (write(FLOODED, block, sizeof block) < 0) {
            return;
        }
    }
}
#endif

#if defined(BROKEN_UNTERMINATED)
/* `size` bytes of `fill` that end where a page that may not be read starts. */
static char* fenced(size_t size, char fill) {
    const size_t page = 65536;
    char* base = NULL;
#if defined(_WIN32)
    DWORD previous;
    base = (char*)VirtualAlloc(NULL, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (base == NULL || !VirtualProtect(base + page, page, PAGE_NOACCESS, &previous)) {
        abort();
    }
#else
    base = (char*)mmap(NULL, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED || mprotect(base + page, page, PROT_NONE) != 0) {
        abort();
    }
#endif
    memset(base + page - size, fill, size);
    return base + page - size;
}

static char* unterminated_text(void) {
    static char* text = NULL;
    if (text == NULL) {
        text = fenced(VISTREL_ERROR_TEXT_SIZE, 'x');
    }
    return text;
}
#endif

#if defined(BROKEN_CHANNEL_GARBAGE) || defined(BROKEN_CHANNEL_FLOOD) || defined(BROKEN_CHANNEL_OVERSIZE)
#if defined(_WIN32)
/* The handle after "--isolated-run" on the command line; NULL for none. A
 * handle's value fits in 32 bits on either Windows; strtoul, since MinGW's
 * strtoull would need a DLL of the compiler's on i686. */
static HANDLE stray_target(void) {
    const char* found = strstr(GetCommandLineA(), "--isolated-run ");
    return found == NULL ? NULL : (HANDLE)(uintptr_t)strtoul(found + strlen("--isolated-run "), NULL, 10);
}
#endif

/* Writes `size` bytes to the probe's channel; whether they all went. */
static int stray_write(const char* bytes, size_t size) {
#if defined(_WIN32)
    DWORD written = 0;
    return stray_target() != NULL && WriteFile(stray_target(), bytes, (DWORD)size, &written, NULL) && written == size;
#else
    return write(probe_channel(), bytes, size) == (ssize_t)size;
#endif
}
#endif

#if defined(BROKEN_CONSTRUCTOR)
/* Run by the loader, before any call: a write through a null pointer. */
static int* volatile nowhere = NULL;
/* NOLINTNEXTLINE(clang-analyzer-core.NullDereference): the fault */
__attribute__((constructor)) static void crash_on_load(void) { *nowhere = 1; }
#endif

#if defined(BROKEN_CLOSE_DESCRIPTORS) || defined(BROKEN_REUSE_DESCRIPTOR)
static void close_descriptors(void) {
    for (int descriptor = 3; descriptor < 1024; ++descriptor) {
        (void)close(descriptor);
    }
}
#endif
#if defined(BROKEN_CLOSE_DESCRIPTORS)
__attribute__((constructor)) static void close_on_load(void) { close_descriptors(); }
#endif
#if defined(BROKEN_REUSE_DESCRIPTOR) || defined(BROKEN_CLOSE_CHANNEL) || defined(BROKEN_REPLACE_CHANNEL)
/* The driver's log, an unnamed file that goes with the process. */
static FILE* driver_log = NULL;
static void log_call(const char* function) {
    if (driver_log != NULL) {
        (void)fprintf(driver_log, "broken driver: %s\n", function);
        (void)fflush(driver_log);
    }
}
static void open_log(void) {
    driver_log = tmpfile();
    log_call("vistrel_startup");
}
#define LOG_CALL(function) log_call(function)
#else
#define LOG_CALL(function) ((void)0)
#endif

#if defined(BROKEN_UNLOAD_CRASH)
/* Run as the library unloads: a write through a null pointer. */
static int* volatile nowhere_at_unload = NULL;
/* NOLINTNEXTLINE(clang-analyzer-core.NullDereference): the fault */
__attribute__((destructor)) static void crash_on_unload(void) { *nowhere_at_unload = 1; }
#elif defined(BROKEN_UNLOAD_EXIT)
__attribute__((destructor)) static void exit_on_unload(void) {
#if defined(_WIN32)
    (void)TerminateProcess(GetCurrentProcess(), 7);
#else
    _exit(7);
#endif
}
#endif

/* Records a failure with the message "<file> (<line>): <text>\n". */
static void raise_at(int line, const char* text) {
    error_code = -1;
    (void)snprintf(error_text, sizeof error_text, "tests/probe/broken_driver.c (%d): %s\n", line, text);
#if defined(BROKEN_MOVING_TEXT)
    memcpy(other_text, error_text, sizeof other_text);
#endif
}

#define RAISE(text) raise_at(__LINE__, text)

/* The too-high camera number refusal of both functions that take a number. */
static void refuse_too_high_number(int sets_code) {
#if defined(BROKEN_MESSAGE_FORM)
    (void)snprintf(error_text, sizeof error_text, "tests/probe/broken_driver.c: %s\n", too_high_number);
    error_code = -1;
    (void)sets_code;
#elif defined(BROKEN_ERROR_CODE)
    RAISE(too_high_number);
    if (!sets_code) {
        error_code = 0;
    }
#else
    (void)sets_code;
    RAISE(too_high_number);
#endif
}

#if defined(BROKEN_SLOW_FIRST_CALLS)
/* Takes 200 ms the first time it is called with `first` (a flag of the
 * caller's, one per function). */
static void slow_the_first_time(volatile int* first) {
    if (*first) {
        *first = 0;
#if defined(_WIN32)
        Sleep(200);
#else
        (void)usleep(200 * 1000);
#endif
    }
}
static volatile int first_clear = 1, first_code = 1, first_text = 1, first_startup = 1;
#define SLOW_THE_FIRST_TIME(first) slow_the_first_time(&(first))
#else
#define SLOW_THE_FIRST_TIME(first) ((void)0)
#endif

VISTREL_API void VISTREL_CALL vistrel_clear_error(void) {
    SLOW_THE_FIRST_TIME(first_clear);
    error_code = 0;
#if defined(BROKEN_CLEAR_WIPES)
    error_text[0] = '\0';
#endif
}

VISTREL_API int32_t VISTREL_CALL vistrel_have_error(void) {
    SLOW_THE_FIRST_TIME(first_code);
    return error_code;
}

VISTREL_API const char* VISTREL_CALL vistrel_get_error_string(void) {
    SLOW_THE_FIRST_TIME(first_text);
#if defined(BROKEN_UNTERMINATED)
    return unterminated_text();
#elif defined(BROKEN_MOVING_TEXT)
    return ++text_calls % 2 == 0 ? other_text : error_text;
#else
    return error_text;
#endif
}

VISTREL_API const char* VISTREL_CALL vistrel_get_driver_name(void) {
#if defined(BROKEN_JOIN_GROUP)
    const pid_t group = getpgid(getppid());
    note_process();
    if (fork() == 0) {
        (void)setpgid(0, group);
        note_process();
        never_return();
    }
    (void)setpgid(0, group);
    never_return();
#elif defined(BROKEN_FLOOD_OUTPUT)
    flood(64);
#elif defined(BROKEN_FLOOD_CHANNEL)
    flood(256);
#endif
#if defined(BROKEN_ABORT_NAME)
    abort();
#elif defined(BROKEN_HANGING_NAME)
#if !defined(_WIN32)
    note_process();
#endif
    never_return();
    return "";
#elif defined(BROKEN_EMPTY_NAME)
    return "";
#elif defined(BROKEN_ESCAPE_NAME)
    return "\x1b]0;owned\x07\xff\xfe broken";
#elif defined(BROKEN_UNTERMINATED)
    static char* name = NULL;
    if (name == NULL) {
        name = fenced(1024, 'n');
    }
    return name;
#else
    return "broken";
#endif
}

#if defined(BROKEN_THREAD_LEFT) || defined(BROKEN_LOAD_THREAD)
/* Waits in the system for ever, and never comes back into this library's
 * code, which the probe may unload under it. */
#if defined(_WIN32)
static DWORD WINAPI wait_for_ever(void* unused) {
    (void)unused;
    for (;;) {
        Sleep(INFINITE);
    }
    return 0;
}
#else
static void* wait_for_ever(void* unused) {
    (void)unused;
    for (;;) {
        pause();
    }
    return NULL;
}
#endif
#endif

#if defined(BROKEN_LOAD_THREAD)
#if defined(_WIN32)
/* An address inside this library, by which it pins itself. */
static const char in_this_library = 0;
#endif

__attribute__((constructor)) static void start_thread_on_load(void) {
#if defined(_WIN32)
    /* A thread started while the library loads first runs once the loader
     * is done, which may be after the probe has unloaded the library again:
     * it would then start in code no longer mapped. The library stays
     * mapped for the process's life, as one whose threads outlive it must
     * (on ELF its link says so: tests/probe/CMakeLists.txt). */
    HMODULE self = NULL;
    (void)GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, &in_this_library,
                             &self);
    HANDLE thread = CreateThread(NULL, 0, wait_for_ever, NULL, 0, NULL);
    if (thread != NULL) {
        CloseHandle(thread);
    }
#else
    pthread_t thread; /* NOLINT(cppcoreguidelines-init-variables): pthread_create sets it */
    if (pthread_create(&thread, NULL, wait_for_ever, NULL) == 0) {
        (void)pthread_detach(thread);
    }
#endif
}
#endif

#if defined(BROKEN_FAULT_HANDLER)
/* Opens the page of any fault for reading and writing, and lets the
 * faulting instruction run again. */
#if defined(_WIN32)
static LONG CALLBACK open_faulting_page(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    DWORD previous = 0;
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2 &&
        VirtualProtect((void*)record->ExceptionInformation[1], 1, PAGE_READWRITE, &previous)) {
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

static void take_faults(void) { (void)AddVectoredExceptionHandler(1, open_faulting_page); }
#else
static uintptr_t page_mask = 0;

static void open_faulting_page(int signal, siginfo_t* info, void* context) {
    (void)signal;
    (void)context;
    /* NOLINTNEXTLINE(performance-no-int-to-ptr): the page's address, from the faulting one */
    (void)mprotect((void*)((uintptr_t)info->si_addr & page_mask), 1, PROT_READ | PROT_WRITE);
}

static void take_faults(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    page_mask = ~((uintptr_t)sysconf(_SC_PAGESIZE) - 1);
    action.sa_sigaction = open_faulting_page;
    action.sa_flags = SA_SIGINFO;
    (void)sigemptyset(&action.sa_mask);
    (void)sigaction(SIGSEGV, &action, NULL);
}
#endif
#endif

#if !defined(BROKEN_NO_STARTUP)
VISTREL_API void VISTREL_CALL vistrel_startup(void) {
    SLOW_THE_FIRST_TIME(first_startup);
#if defined(BROKEN_WRITES_STDOUT)
    printf("broken driver starting\n");
    (void)fflush(stdout);
#elif defined(BROKEN_FORK) && defined(_WIN32)
    /* A process of its own, which outlives the call by far. */
    char command[] = "cmd.exe /c ping -n 30 127.0.0.1";
    STARTUPINFOA startup;
    PROCESS_INFORMATION started;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &started)) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
#elif defined(BROKEN_FORK)
    (void)fork();
#elif defined(BROKEN_FAULT_HANDLER)
    take_faults();
#elif defined(BROKEN_THREAD_LEFT) && defined(_WIN32)
    HANDLE thread = CreateThread(NULL, 0, wait_for_ever, NULL, 0, NULL);
    if (thread != NULL) {
        CloseHandle(thread);
    }
#elif defined(BROKEN_THREAD_LEFT)
    pthread_t thread; /* NOLINT(cppcoreguidelines-init-variables): pthread_create sets it */
    if (pthread_create(&thread, NULL, wait_for_ever, NULL) == 0) {
        (void)pthread_detach(thread);
    }
#elif defined(BROKEN_CHANNEL_GARBAGE)
    static const char garbage[] = "garbage from the driver\n";
    (void)stray_write(garbage, sizeof garbage - 1);
#elif defined(BROKEN_CHANNEL_FLOOD)
    static char chunk[1 << 20];
    memset(chunk, 'x', sizeof chunk);
    for (int written = 0; written < 3 * 1024 && stray_write(chunk, sizeof chunk); ++written) {
    }
#elif defined(BROKEN_CHANNEL_OVERSIZE)
    /* A tag the probe knows, a process id, and a length of 0xC0000000. */
    static const char start[] = {'D', 1, 0, 0, 0, 0, 0, 0, (char)0xC0, 'x', 'x', 'x'};
    (void)stray_write(start, sizeof start);
#elif defined(BROKEN_DUPLICATES_OUTPUT) && defined(_WIN32)
    /* The process that started this one: the probe. */
    DWORD parent = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry;
    memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    if (snapshot != INVALID_HANDLE_VALUE) {
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
            if (entry.th32ProcessID == GetCurrentProcessId()) {
                parent = entry.th32ParentProcessID;
            }
        }
        CloseHandle(snapshot);
    }
    HANDLE target = OpenProcess(PROCESS_DUP_HANDLE, FALSE, parent);
    HANDLE copy = NULL;
    if (target != NULL) {
        (void)DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), target, &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS);
        CloseHandle(target);
    }
#elif defined(BROKEN_DAEMON)
    if (fork() == 0) {
        (void)setsid();
        if (fork() == 0) {
            note_process();
            /* Ten minutes at most, should nothing end it. */
            for (int beat = 0; beat < 6000; ++beat) {
                (void)!write(2, "daemon\n", 7);
                (void)usleep(100 * 1000);
            }
        }
        _exit(0);
    }
#elif defined(BROKEN_SIGNAL_PARENT)
    const pid_t parent = getppid();
    (void)kill(parent, SIGSTOP);
    (void)kill(parent, SIGTERM);
    (void)kill(parent, SIGHUP);
    (void)kill(parent, SIGKILL);
#elif defined(BROKEN_TELLS_PRIVILEGE)
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    int privileged = 0;
    char told[1024] = "";
    while (status != NULL && fgets(line, sizeof line, status) != NULL) {
        const int capabilities = strncmp(line, "CapEff:", 7) == 0 || strncmp(line, "CapPrm:", 7) == 0;
        if (capabilities && strspn(line + 7, "\t0") != strcspn(line + 7, "\n")) {
            privileged = 1;
        }
        if (strncmp(line, "NoNewPrivs:", 11) == 0 && strchr(line, '0') != NULL) {
            privileged = 1;
        }
        if (capabilities || strncmp(line, "NoNewPrivs:", 11) == 0) {
            strncat(told, line, sizeof told - strlen(told) - 1);
        }
    }
    if (status != NULL) {
        (void)fclose(status);
    }
    if (privileged) {
        printf("privileged driver:\n%s", told);
        (void)fflush(stdout);
    }
#elif defined(BROKEN_QUICK_HELPERS)
    for (int helper = 0; helper < 400; ++helper) {
        if (fork() == 0) {
            _exit(0);
        }
    }
#elif defined(BROKEN_STRAY_WRITES)
    for (int descriptor = 4; descriptor <= 40; ++descriptor) {
        (void)!write(descriptor, "stray\n", 6);
    }
#elif defined(BROKEN_REUSE_DESCRIPTOR)
    close_descriptors();
    open_log();
#elif defined(BROKEN_CLOSE_CHANNEL)
    for (long descriptor = 3, last = sysconf(_SC_OPEN_MAX); descriptor < last; ++descriptor) {
        (void)close((int)descriptor);
    }
    open_log();
#elif defined(BROKEN_REPLACE_CHANNEL)
    const int channel = probe_channel();
    open_log();
    if (driver_log != NULL && channel >= 0) {
        (void)dup2(fileno(driver_log), channel);
    }
#elif defined(BROKEN_EMFILE)
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
#endif
}
#endif

VISTREL_API void VISTREL_CALL vistrel_shutdown(void) {
#if defined(BROKEN_HANGING_SHUTDOWN)
    never_return();
#endif
}

VISTREL_API int32_t VISTREL_CALL vistrel_get_num_cameras(void) {
    LOG_CALL("vistrel_get_num_cameras");
#if defined(BROKEN_HOG_MEMORY)
    enum { block = 16 << 20, blocks = 128 };
    static char* taken[blocks];
    for (int i = 0; i < blocks; ++i) {
        taken[i] = (char*)malloc(block);
        if (taken[i] == NULL) {
            abort();
        }
        memset(taken[i], 1, block);
    }
    for (int i = 0; i < blocks; ++i) {
        free(taken[i]);
    }
#endif
#if defined(BROKEN_EXIT_ZERO)
    exit(0); /* NOLINT(concurrency-mt-unsafe): the fault */
#elif defined(BROKEN_THREAD_EXIT) && defined(_WIN32)
    ExitThread(0);
#elif defined(BROKEN_THREAD_EXIT)
    pthread_exit(NULL);
#elif defined(BROKEN_STICKY_LOST)
    /* As errno is set, not as the family's error state is. */
    error_code = 0;
#endif
    return camera_count;
}

VISTREL_API void VISTREL_CALL vistrel_get_camera_info(int32_t camera_index, VistrelCameraInfo* info) {
    if (camera_index < 0) {
        RAISE(negative_number);
    } else if (camera_index >= camera_count) {
        refuse_too_high_number(1);
    } else {
        (void)snprintf(info->vendor, sizeof info->vendor, "Broken Works");
        (void)snprintf(info->model, sizeof info->model, "One");
        (void)snprintf(info->serial, sizeof info->serial, "0001");
        return;
    }
#if defined(BROKEN_GUARD_OPENED)
    {
#if defined(_WIN32)
        DWORD previous = 0;
        (void)VirtualProtect(info, sizeof *info, PAGE_READWRITE, &previous);
#else
        const uintptr_t page_mask = ~((uintptr_t)sysconf(_SC_PAGESIZE) - 1);
        /* NOLINTNEXTLINE(performance-no-int-to-ptr): the page's address, from the info's */
        (void)mprotect((void*)((uintptr_t)info & page_mask), sizeof *info, PROT_READ | PROT_WRITE);
#endif
    }
#endif
#if defined(BROKEN_INFO_WRITES) || defined(BROKEN_GUARD_OPENED)
    info->vendor[0] = 'x';
#endif
}

/* NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the header's signature */
VISTREL_API CamContext* VISTREL_CALL new_CamContext(int32_t device_number, int32_t num_buffers, int32_t mode_number) {
    CamContext* context = NULL;
    (void)num_buffers;
    (void)mode_number;
#if defined(BROKEN_EXIT_NEW_CONTEXT)
    (void)device_number;
    (void)context;
    exit(3); /* NOLINT(concurrency-mt-unsafe): the fault */
#else
    if (device_number < 0) {
        RAISE(negative_number);
        return NULL;
    }
    if (device_number >= camera_count) {
        refuse_too_high_number(0);
        return NULL;
    }
    context = (CamContext*)calloc(1, sizeof *context);
    if (context == NULL) {
        RAISE(VISTREL_TEXT_MALLOC_FAILED);
        return NULL;
    }
    context->bits_per_pixel = 8;
    return context;
#endif
}

/* cppcheck-suppress constParameter ; with BROKEN_DELETE_LEAKS it frees nothing */
VISTREL_API void VISTREL_CALL delete_CamContext(CamContext* context) {
    if (context == NULL) {
        RAISE(no_context);
        return;
    }
#if !defined(BROKEN_DELETE_LEAKS)
    free(context);
#endif
}

#if defined(BROKEN_EXTRA_EXPORT)
/* A helper of the driver's own, exported as a driver built without hidden
 * visibility exports every function it defines. */
VISTREL_API int32_t VISTREL_CALL broken_helper(void);
VISTREL_API int32_t VISTREL_CALL broken_helper(void) { return camera_count; }
#endif

/* Writes `bytes` bytes of `value` through the output `output`. */
void write_output(void* output, size_t bytes, int value) { memset(output, value, bytes); }

#if defined(ONE_CAMERA)
/* The camera's frames: 4 by 2 pixels of 8 bits. */
enum { frame_width = 4, frame_height = 2 };

/* Whether the one camera implements operation `name`; if so, does it. */
static int implemented(const char* name, void* const* outputs) {
#if !defined(BROKEN_START_REFUSED)
    if (strcmp(name, "CamContext_start_camera") == 0) {
        return 1;
    }
#endif
    if (strcmp(name, "CamContext_stop_camera") == 0 || strcmp(name, "CamContext_set_frame_size") == 0) {
        return 1;
    }
#if defined(BROKEN_PROPERTY_READBACK)
    if (strcmp(name, "CamContext_get_camera_property") == 0 ||
        strcmp(name, "CamContext_get_camera_property_range") == 0) {
        const int32_t first = strcmp(name, "CamContext_get_camera_property") == 0 ? 50 : 0;
        const int32_t second = first == 50 ? 0 : 100;
        memcpy(outputs[0], &first, sizeof first);
        memcpy(outputs[1], &second, sizeof second);
        return 1;
    }
    if (strcmp(name, "CamContext_set_camera_property") == 0) {
        return 1;
    }
#endif
#if defined(BROKEN_STUCK_FRAMENUMBER)
    if (strcmp(name, "CamContext_get_last_framenumber") == 0) {
        const int64_t number = 7;
        memcpy(outputs[0], &number, sizeof number);
        return 1;
    }
#endif
    if (strcmp(name, "CamContext_get_frame_size") == 0 || strcmp(name, "CamContext_get_max_frame_size") == 0) {
        const int32_t width = frame_width;
        const int32_t height = frame_height;
        memcpy(outputs[0], &width, sizeof width);
        memcpy(outputs[1], &height, sizeof height);
#if defined(BROKEN_CONTEXT_CLEARS)
        if (strcmp(name, "CamContext_get_frame_size") == 0) {
            error_code = 0;
        }
#endif
        return 1;
    }
    if (strcmp(name, "CamContext_get_buffer_size") == 0) {
#if defined(BROKEN_HALF_BUFFER)
        const int32_t size = frame_width * frame_height / 2;
#else
        const int32_t size = frame_width * frame_height;
#endif
        memcpy(outputs[0], &size, sizeof size);
        return 1;
    }
    if (strcmp(name, "CamContext_get_framerate") == 0) {
#if !defined(BROKEN_SILENT_GETTER)
        const double rate = 30.0;
        memcpy(outputs[0], &rate, sizeof rate);
#endif
        return 1;
    }
    if (strcmp(name, "CamContext_grab_next_frame_blocking") == 0) {
        write_output(outputs[0], (size_t)frame_width * frame_height, 0x42);
        return 1;
    }
    return 0;
}
#endif

/* cppcheck-suppress constParameter ; the generated operations pass their context on as they got it */
void camera_operation(const char* name, CamContext* context, void* const* outputs) {
    size_t i = 0;
#if defined(BROKEN_BLOCKING)
    if (strcmp(name, "CamContext_grab_next_frame_blocking") == 0) {
        never_return();
    }
#endif
#if defined(BROKEN_SEGFAULT)
    if (strcmp(name, "CamContext_get_frame_size") == 0) {
        static int32_t* volatile nowhere = NULL;
        /* cppcheck-suppress nullPointer ; the fault */
        *nowhere = 0; /* NOLINT(clang-analyzer-core.NullDereference): the fault */
    }
#endif
#if defined(BROKEN_NULL_TEST)
    if (strcmp(name, "CamContext_get_frame_size") == 0) {
        for (i = 0; outputs[i] != NULL; ++i) {
            write_output(outputs[i], sizeof(int32_t), 0);
        }
        RAISE(not_implemented);
        return;
    }
#endif
    if (context == NULL) {
        RAISE(no_context);
        return;
    }
#if defined(ONE_CAMERA)
    if (strcmp(name, "CamContext_set_trigger_source") == 0) {
        RAISE("no such trigger source");
        return;
    }
    if (implemented(name, outputs)) {
        return;
    }
#endif
#if defined(BROKEN_CAMERA_WRITES)
    for (i = 0; outputs[i] != NULL; ++i) {
        write_output(outputs[i], 1, 0);
    }
#endif
    (void)i;
    (void)name;
    (void)outputs;
    RAISE(not_implemented);
}

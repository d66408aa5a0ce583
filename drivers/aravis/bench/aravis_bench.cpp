// SPDX-License-Identifier: MIT
// vistrel_aravis_bench: the bridge's grab against Aravis called directly, on
// the simulated GigE Vision camera, which it starts on 127.0.0.1 and stops.
//
//   vistrel_aravis_bench GV_CAMERA_PROGRAM [FRAMES]
//
// For each way, the camera streams 512x512 Mono8 frames at its highest rate
// into 4 buffers, and FRAMES frames (500 by default) are taken: with the
// bridge, by CamContext_grab_next_frame_blocking into the host's buffer; with
// Aravis, by arv_stream_timeout_pop_buffer, a copy of the image into the same
// buffer, and arv_stream_push_buffer. It prints the frames per second, the
// mean time of one grab, and the processor time of the grabbing thread a
// grab (what a grab costs apart from waiting for the frame), and the ratios
// of the bridge's to Aravis's.
#include <arv.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vistrel.h"

// Starts the simulated camera as a child process, takes the same number of frames from it in two
// ways, and compares what a grab costs in each. main passes the frame count to through_aravis and
// then to through_bridge; each opens the camera, streams, times its loop on the wall clock and on
// the thread's processor clock, and closes what it opened before the other way begins. Their
// Results go to print and into the ratios. The child must be ready before the first way runs, and
// is stopped after the second.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Counts the processor time of the calling thread alone: neither its sleep while it waits for a
// frame nor the work of Aravis's stream thread is in it. A reading means something only as the
// difference from an earlier one on the same thread.
double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// What one way measured. frames and refused add up to the grabs made; a Result left at its zeros
// means that the camera did not open, which main turns into exit status 1.
struct Result {
    double seconds = 0.0;
    double cpu_seconds = 0.0;  // of the grabbing thread
    int frames = 0;
    int refused = 0;
};

// The simulated camera, until stop_camera.
pid_t start_camera(const char* program, int& to_camera) {
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // Without this close the child would hold the write end of its own standard input, and would
    // not see it end when stop_camera closes the parent's.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    char* arguments[] = {const_cast<char*>(program), const_cast<char*>("127.0.0.1"), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // With the parent's copy closed, the read below ends when the child dies without a word,
    // rather than waiting for ever.
    close(output[1]);
    char ready[6] = {};
    if (failed != 0 || read(output[0], ready, 6) != 6 || std::memcmp(ready, "ready\n", 6) != 0) {
        return -1;
    }
    close(output[0]);
    to_camera = input[1];
    return pid;
}

// Closing the pipe gives the child the end of its standard input; waitpid then blocks until the
// child has exited, and reaps it.
void stop_camera(pid_t pid, int to_camera) {
    close(to_camera);
    int status = 0;
    waitpid(pid, &status, 0);
}

Result through_bridge(int frames) {
    Result result;
    vistrel_clear_error();
    vistrel_startup();
    CamContext* context = new_CamContext(0, 4, 0);
    if (context == nullptr) {
        // The bridge's text brings its own newline, so the format has none.
        std::fprintf(stderr, "bridge: %s", vistrel_get_error_string());
        return result;
    }
    CamContext_set_framerate(context, 1000.0);
    std::int32_t size = 0;
    CamContext_get_buffer_size(context, &size);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(size));
    CamContext_start_camera(context);
    const double cpu_start = thread_cpu_seconds();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        // An error stays set until it is cleared, so without this one refused grab would make the
        // later ones count as refused too.
        vistrel_clear_error();
        CamContext_grab_next_frame_blocking(context, frame.data(), 2000);
        if (vistrel_have_error() != 0) {
            ++result.refused;
        } else {
            ++result.frames;
        }
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpu_seconds = thread_cpu_seconds() - cpu_start;
    CamContext_stop_camera(context);
    delete_CamContext(context);
    vistrel_shutdown();
    return result;
}

Result through_aravis(int frames) {
    Result result;
    arv_update_device_list();
    GError* error = nullptr;
    ArvCamera* camera = arv_camera_new(arv_get_device_id(0), &error);
    if (camera == nullptr) {
        std::fprintf(stderr, "aravis: %s\n", error != nullptr ? error->message : "no camera");
        return result;
    }
    arv_camera_set_frame_rate(camera, 1000.0, nullptr);
    const guint payload = arv_camera_get_payload(camera, nullptr);
    ArvStream* stream = arv_camera_create_stream(camera, nullptr, nullptr, nullptr);
    for (int i = 0; i < 4; ++i) {
        arv_stream_push_buffer(stream, arv_buffer_new(payload, nullptr));
    }
    std::vector<std::uint8_t> frame(payload);
    arv_camera_set_acquisition_mode(camera, ARV_ACQUISITION_MODE_CONTINUOUS, nullptr);
    arv_camera_start_acquisition(camera, nullptr);
    const double cpu_start = thread_cpu_seconds();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        // The timeout is in microseconds: 2000000 is the 2000 ms that the bridge is given.
        ArvBuffer* buffer = arv_stream_timeout_pop_buffer(stream, 2000000);
        if (buffer == nullptr) {
            ++result.refused;
            continue;
        }
        if (arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS) {
            std::size_t size = 0;
            const void* data = arv_buffer_get_image_data(buffer, &size);
            std::memcpy(frame.data(), data, size < frame.size() ? size : frame.size());
            ++result.frames;
        } else {
            ++result.refused;
        }
        // Incomplete frames go back as well: a stream of 4 buffers that got none back would have
        // nothing to fill after the fourth.
        arv_stream_push_buffer(stream, buffer);
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpu_seconds = thread_cpu_seconds() - cpu_start;
    arv_camera_stop_acquisition(camera, nullptr);
    g_object_unref(stream);
    g_object_unref(camera);
    arv_shutdown();
    return result;
}

void print(const char* way, const Result& result) {
    // Refused grabs count in the mean times but not in the frame rate: 499 frames and 1 refused in
    // 5 s print 99.8 frames/s and 10000 us a grab.
    const int calls = result.frames + result.refused;
    std::printf("%-24s %5d frames (%d refused) in %.3f s: %7.1f frames/s, %7.1f us a grab, %6.1f us of processor\n",
                way, result.frames, result.refused, result.seconds, result.frames / result.seconds,
                1e6 * result.seconds / calls, 1e6 * result.cpu_seconds / calls);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s GV_CAMERA_PROGRAM [FRAMES]\n", argv[0]);
        return 1;
    }
    const int frames = argc > 2 ? std::atoi(argv[2]) : 500;
    int to_camera = -1;
    const pid_t camera = start_camera(argv[1], to_camera);
    if (camera < 0) {
        std::fprintf(stderr, "%s: the simulated camera did not start\n", argv[0]);
        return 1;
    }
    const Result direct = through_aravis(frames);
    const Result bridge = through_bridge(frames);
    stop_camera(camera, to_camera);
    print("Aravis pop, copy, push", direct);
    print("bridge grab (copied)", bridge);
    // Frames on both sides keep the divisors above 0. A ratio of 1.050 says that the bridge's grab
    // takes 5% longer.
    if (direct.frames > 0 && bridge.frames > 0) {
        const double direct_calls = direct.frames + direct.refused;
        const double bridge_calls = bridge.frames + bridge.refused;
        std::printf("bridge / Aravis: %.3f the time of a grab, %.3f its processor time\n",
                    (bridge.seconds / bridge_calls) / (direct.seconds / direct_calls),
                    (bridge.cpu_seconds / bridge_calls) / (direct.cpu_seconds / direct_calls));
    }
    return direct.frames > 0 && bridge.frames > 0 ? 0 : 1;
}

// SPDX-License-Identifier: MIT
// vistrel_aravis_gv_camera: Aravis's simulated GigE Vision camera, served on
// one address, for the bridge's tests and benchmark.
//
//   vistrel_aravis_gv_camera [ADDRESS [LOST_RATIO [WIDTH HEIGHT]]]
//
// serves the camera on ADDRESS (127.0.0.1 by default), dropping the ratio
// LOST_RATIO (0 to 1, 0 by default) of the stream's packets, its frames
// WIDTH x HEIGHT (Aravis's 512 x 512 by default), prints "ready"
// once it answers, and runs until its standard input closes or it gets
// SIGTERM or SIGINT.
#include <arv.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t stopping = 0;

void stop(int /*signal*/) { stopping = 1; }

}  // namespace

int main(int argc, char** argv) {
    const char* address = argc > 1 ? argv[1] : "127.0.0.1";
    const double lost_ratio = argc > 2 ? std::strtod(argv[2], nullptr) : 0.0;
    const long width = argc > 4 ? std::strtol(argv[3], nullptr, 10) : 0;
    const long height = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 0;
    if (argc == 4 || argc > 5 || lost_ratio < 0.0 || lost_ratio > 1.0 || (argc == 5 && (width < 1 || width > 4096)) ||
        (argc == 5 && (height < 1 || height > 4096))) {
        std::fprintf(stderr, "usage: %s [ADDRESS [LOST_RATIO [WIDTH HEIGHT]]]\n", argv[0]);
        return 1;
    }
    // Without SA_RESTART, so that the signal ends the read below.
    struct sigaction action = {};
    action.sa_handler = stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // GigE Vision names an interface by its address as well as its name.
    auto* camera =
        static_cast<ArvGvFakeCamera*>(g_object_new(ARV_TYPE_GV_FAKE_CAMERA, "interface-name", address, "serial-number",
                                                   "GV01", "gvsp-lost-ratio", lost_ratio, nullptr));
    if (camera == nullptr || !arv_gv_fake_camera_is_running(camera)) {
        std::fprintf(stderr, "%s: the camera does not run on %s\n", argv[0], address);
        return 1;
    }
    if (argc == 5) {
        ArvFakeCamera* frames = arv_gv_fake_camera_get_fake_camera(camera);
        arv_fake_camera_write_register(frames, ARV_FAKE_CAMERA_REGISTER_WIDTH, static_cast<guint32>(width));
        arv_fake_camera_write_register(frames, ARV_FAKE_CAMERA_REGISTER_HEIGHT, static_cast<guint32>(height));
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char byte = 0;
    while (stopping == 0 && read(STDIN_FILENO, &byte, 1) > 0) {
    }
    g_object_unref(camera);
    return 0;
}

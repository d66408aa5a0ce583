// SPDX-License-Identifier: MIT
/*
 * loaded_host.c: a host that loads a vistrel driver by path at run time.
 *
 *     loaded_host DRIVER
 *
 * DRIVER is what the system's loader takes: a path, or a file name it looks
 * up (libvistrel_blank.so.1, the driver's SONAME, on Linux; vistrel_blank.dll
 * on Windows). The host needs the header alone: VISTREL_FN_<name> is the type
 * of a pointer to each function, and VISTREL_FOR_EACH_FUNCTION(X) expands
 * X(name) for every function, so one line resolves them all. Exit status 0
 * when the driver loaded and has every function, 1 for a wrong command line,
 * 2 when it did not load (with the loader's reason), 3 when functions are
 * missing.
 */
#include <stdio.h>
#include <string.h>
#include <vistrel.h>

#if defined(_WIN32)
#include <windows.h>
typedef HMODULE library;
static library load(const char* path) { return LoadLibraryA(path); }
static void* lookup(library lib, const char* name) {
    /* The address as an object pointer, which main copies into the typed
     * member: C converts neither kind of pointer into the other directly. */
    FARPROC function = GetProcAddress(lib, name);
    void* address = NULL;
    memcpy(&address, &function, sizeof address);
    return address;
}
static void unload(library lib) { FreeLibrary(lib); }
/* Why the last load failed, in the system's words, without the line end
 * FormatMessage puts there. */
static const char* load_error(void) {
    static char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, GetLastError(), 0,
                                  text, (DWORD)sizeof text, NULL);
    if (length == 0) {
        snprintf(text, sizeof text, "error %lu", (unsigned long)GetLastError());
        return text;
    }
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) {
        text[--length] = '\0';
    }
    return text;
}
#else
#include <dlfcn.h>
typedef void* library;
static library load(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* lookup(library lib, const char* name) { return dlsym(lib, name); }
static void unload(library lib) { dlclose(lib); }
static const char* load_error(void) {
    const char* text = dlerror();
    return text != NULL ? text : "no reason given";
}
#endif

/* One member per function, each of its own pointer type. */
struct driver {
#define VISTREL_MEMBER(name) VISTREL_FN_##name name;
    VISTREL_FOR_EACH_FUNCTION(VISTREL_MEMBER)
#undef VISTREL_MEMBER
};

int main(int argc, char** argv) {
    struct driver d;
    library lib;
    int missing = 0;
    CamContext* camera;

    if (argc != 2) {
        fprintf(stderr, "usage: %s DRIVER\n", argv[0]);
        return 1;
    }
    lib = load(argv[1]);
    if (lib == NULL) {
        fprintf(stderr, "%s did not load: %s\n", argv[1], load_error());
        return 2;
    }

    /* Resolve every function by name; a pointer is copied into its typed
     * member, since C does not convert a void* to a function pointer. */
#define VISTREL_RESOLVE(name)                                 \
    {                                                         \
        void* address = lookup(lib, #name);                   \
        memcpy(&d.name, &address, sizeof d.name);             \
        if (address == NULL) {                                \
            fprintf(stderr, "%s lacks %s\n", argv[1], #name); \
            ++missing;                                        \
        }                                                     \
    }
    VISTREL_FOR_EACH_FUNCTION(VISTREL_RESOLVE)
#undef VISTREL_RESOLVE
    if (missing > 0) {
        unload(lib);
        return 3;
    }

    printf("driver: %s\n", d.vistrel_get_driver_name());
    printf("cameras: %d\n", (int)d.vistrel_get_num_cameras());

    d.vistrel_clear_error();
    camera = d.new_CamContext(0, 0, 0);
    if (d.vistrel_have_error()) {
        printf("camera 0: refused: %s", d.vistrel_get_error_string());
    } else {
        printf("camera 0: opened\n");
        d.delete_CamContext(camera);
    }

    d.vistrel_clear_error();
    unload(lib);
    return 0;
}

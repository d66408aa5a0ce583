// SPDX-License-Identifier: MIT
// vistrel-fuzz-exports: the reader of a library's own table
// (src/probe/export_table.hpp) on any bytes, as ELF or PE or neither. The
// file is the driver's, so every byte of it is the driver's to choose.
//
// Beyond what the sanitizers catch, each input must give a table or an
// error, never neither; every name read must stand in the input, ended by a
// NUL, within the reader's bound on names; and what the header tells of the
// machine, if anything, names a machine and a kind. A difference aborts,
// which libFuzzer records as a crash. docs/fuzzing.md tells how to run it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "driver_file/export_table.hpp"
#include "library_images.hpp"

namespace {

// The longest name the reader reads.
constexpr std::size_t max_name = 4096;

[[noreturn]] void finding(const char* what, std::string_view detail) {
    std::fprintf(stderr, "==== vistrel-fuzz-exports: FINDING: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

void check_names(std::string_view file, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (name.size() >= max_name || file.find(name + '\0') == std::string_view::npos) {
            finding("a name that is not in the file", name);
        }
    }
}

// Writes the test images into `directory`, one file each.
void write_seeds(const std::string& directory) {
    for (const vistrel::test::LibraryImage& image : vistrel::test::library_images()) {
        std::ofstream(directory + "/" + image.name, std::ios::binary)
            .write(image.image.data(), static_cast<std::streamsize>(image.image.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    if (const char* directory = std::getenv("VISTREL_FUZZ_WRITE_SEEDS")) {
        write_seeds(directory);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const vistrel::probe::driver_file::TableReading reading = vistrel::probe::driver_file::read_library_table(file);
    if (reading.table) {
        check_names(file, reading.table->exports);
        check_names(file, reading.table->needed);
    } else if (reading.error.empty()) {
        finding("neither a table nor an error", "");
    }
    const std::optional<vistrel::probe::driver_file::BuiltFor> built =
        vistrel::probe::driver_file::read_built_for(file);
    if (built) {
        if (built->machine.empty() || built->kind.empty()) {
            finding("a header that names no machine or no kind", built->machine + " " + built->kind);
        }
        const std::optional<std::string> mismatch =
            vistrel::probe::driver_file::machine_mismatch(*built, vistrel::probe::driver_file::probe_built_for());
        if (mismatch && !mismatch->starts_with("built for " + built->machine + " (" + built->kind + "); ")) {
            finding("a mismatch that does not name the file's machine", *mismatch);
        }
    }
    return 0;
}

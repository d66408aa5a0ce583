// SPDX-License-Identifier: MIT
// The reader of a library's own table (src/probe/export_table.hpp) on small
// ELF and PE images (library_images.hpp), in every class and byte order, and
// on the libraries the build makes; on those images cut short and with bytes
// changed, which it must refuse or read without inventing names (under the
// sanitizers, without a read out of bounds); and on files of any size.
#include "driver_file/export_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "interface_table.hpp"
#include "library_images.hpp"

namespace {

using vistrel::probe::driver_file::BuiltFor;
using vistrel::probe::driver_file::machine_mismatch;
using vistrel::probe::driver_file::probe_built_for;
using vistrel::probe::driver_file::read_built_for;
using vistrel::probe::driver_file::read_library_file;
using vistrel::probe::driver_file::read_library_table;
using vistrel::probe::driver_file::TableReading;
using vistrel::test::library_images;
using vistrel::test::LibraryImage;

TEST(ExportTable, ReadsTheExportsAndNeededLibrariesOfEachKindOfImage) {
    for (const LibraryImage& made : library_images()) {
        SCOPED_TRACE(made.name);
        const TableReading reading = read_library_table(made.image);
        ASSERT_TRUE(reading.table) << reading.error;
        EXPECT_EQ(reading.table->exports, made.exports);
        EXPECT_EQ(reading.table->needed, made.needed);
    }
}

// No prefix of an image and no image with one byte changed may make the
// reader invent a name: what it reads is an error, or names of the whole
// image's table; with a byte changed, names that end with a NUL in the
// image's bytes.
TEST(ExportTable, ImagesCutShortOrChangedAreRefusedOrReadWithinTheirBytes) {
    for (const LibraryImage& made : library_images()) {
        SCOPED_TRACE(made.name);
        const std::string& image = made.image;
        for (std::size_t size = 0; size < image.size(); ++size) {
            const TableReading reading = read_library_table(std::string_view(image).substr(0, size));
            if (reading.table) {
                for (const std::string& name : reading.table->exports) {
                    EXPECT_NE(std::find(made.exports.begin(), made.exports.end(), name), made.exports.end())
                        << "cut to " << size << " bytes, it reads " << name;
                }
            } else {
                EXPECT_FALSE(reading.error.empty());
            }
        }
        for (std::size_t at = 0; at < image.size(); ++at) {
            for (const char value : {'\0', '\x7f', '\xff'}) {
                std::string changed = image;
                changed[at] = value;
                const TableReading reading = read_library_table(changed);
                if (reading.table) {
                    for (const std::string& name : reading.table->exports) {
                        EXPECT_NE(changed.find(name + '\0'), std::string::npos) << "byte " << at << ": " << name;
                    }
                }
            }
        }
    }
}

TEST(ExportTable, RefusesWhatIsNoLibrary) {
    for (const std::string& file : {std::string(), std::string("MZ"),
                                    std::string("\x7f"
                                                "ELF",
                                                4),
                                    std::string("\x7f"
                                                "ELF\x03\x01",
                                                6),
                                    std::string("#!/bin/sh\n"), std::string(4096, '\xff')}) {
        const TableReading reading = read_library_table(file);
        EXPECT_FALSE(reading.table) << file.size() << " bytes";
        EXPECT_FALSE(reading.error.empty());
    }
    EXPECT_FALSE(read_library_file(VISTREL_TEST_MISSING_FILE).table);
}

// The libraries this build makes, in the format of its target.
TEST(ExportTable, ReadsTheBuiltLibraries) {
    const TableReading blank = read_library_file(VISTREL_TEST_BLANK_DRIVER);
    ASSERT_TRUE(blank.table) << blank.error;
    for (const vistrel::host::FunctionEntry& entry : vistrel::host::interface_functions) {
        EXPECT_NE(std::find(blank.table->exports.begin(), blank.table->exports.end(), entry.name),
                  blank.table->exports.end())
            << entry.name;
    }
    EXPECT_FALSE(blank.table->needed.empty());

    const TableReading none = read_library_file(VISTREL_TEST_NOT_A_DRIVER);
    ASSERT_TRUE(none.table) << none.error;
    EXPECT_NE(std::find(none.table->exports.begin(), none.table->exports.end(), "not_a_vistrel_function"),
              none.table->exports.end());
    for (const vistrel::host::FunctionEntry& entry : vistrel::host::interface_functions) {
        EXPECT_EQ(std::find(none.table->exports.begin(), none.table->exports.end(), entry.name),
                  none.table->exports.end())
            << entry.name;
    }
}

// The machine and the kind of file, as the header tells them: the images
// made here are of x86 for 32 bits and x86-64 for 64, and those the build
// makes are of the probe's own.
TEST(ExportTable, TellsTheMachineALibraryIsBuiltFor) {
    const std::vector<std::pair<std::string, BuiltFor>> expected = {
        {"elf32-little-sysv", {"x86", "ELF 32-bit"}},
        {"elf32-big-gnu", {"x86", "ELF 32-bit big-endian"}},
        {"elf64-little-gnu", {"x86-64", "ELF 64-bit"}},
        {"elf64-big-sysv", {"x86-64", "ELF 64-bit big-endian"}},
        {"pe32", {"x86", "PE32"}},
        {"pe32+", {"x86-64", "PE32+"}},
    };
    const std::vector<LibraryImage> made = library_images();
    for (const auto& [name, built] : expected) {
        const std::string& wanted = name;
        const auto image =
            std::find_if(made.begin(), made.end(), [&wanted](const LibraryImage& each) { return each.name == wanted; });
        ASSERT_NE(image, made.end()) << name;
        EXPECT_EQ(read_built_for(image->image), built) << name;
        // A machine without a name is told by its number.
        std::string other = image->image;
        const std::size_t machine_at = name.starts_with("elf") ? 18 : 0x44;
        other[machine_at] = '\x34';
        other[machine_at + 1] = '\x12';
        EXPECT_EQ(read_built_for(other)->machine,
                  name.find("big") != std::string::npos ? "machine 0x3412" : "machine 0x1234")
            << name;
    }
    for (const std::string& header : {std::string(),
                                      std::string("\x7f"
                                                  "ELF\x02\x01",
                                                  6),
                                      std::string("MZ"), std::string("#!/bin/sh\n")}) {
        EXPECT_FALSE(read_built_for(header)) << header.size() << " bytes";
    }

    std::ifstream blank(std::filesystem::path(VISTREL_TEST_BLANK_DRIVER), std::ios::binary);
    const std::string header(4096, '\0');
    std::string start = header;
    blank.read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(read_built_for(start), probe_built_for());
    EXPECT_FALSE(machine_mismatch(probe_built_for(), probe_built_for()));
    EXPECT_FALSE(vistrel::probe::driver_file::foreign_machine(VISTREL_TEST_BLANK_DRIVER));
}

TEST(ExportTable, NamesTheMachineAndTheKindThatDiffer) {
    struct Case {
        BuiltFor file;
        BuiltFor probe;
        std::optional<std::string> mismatch;
    };
    const std::vector<Case> cases = {
        {{"aarch64", "ELF 64-bit"},
         {"x86-64", "ELF 64-bit"},
         "built for aarch64 (ELF 64-bit); this probe loads x86-64 drivers"},
        {{"x86", "ELF 32-bit"},
         {"x86-64", "ELF 64-bit"},
         "built for x86 (ELF 32-bit); this probe loads x86-64 drivers (ELF 64-bit)"},
        {{"x86-64", "PE32+"}, {"x86", "PE32"}, "built for x86-64 (PE32+); this probe loads x86 drivers (PE32)"},
        {{"x86-64", "PE32+"},
         {"x86-64", "ELF 64-bit"},
         "built for x86-64 (PE32+); this probe loads x86-64 drivers (ELF 64-bit)"},
        {{"arm", "ELF 32-bit"}, {"arm", "ELF 32-bit"}, std::nullopt},
        // A probe with no name for its machine judges none.
        {{"arm", "ELF 32-bit"}, {"", "ELF 64-bit"}, std::nullopt},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(machine_mismatch(each.file, each.probe), each.mismatch) << each.file.machine << " " << each.file.kind;
    }
}

// A file in the system's temporary folder, removed when the test ends.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("vistrel-export-table-" + std::to_string(std::random_device()()) + "-" + name)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string text() const {
        const std::u8string text = path_.u8string();
        return {text.begin(), text.end()};
    }

  private:
    std::filesystem::path path_;
};

// A driver that carries firmware is large: the reader goes by the file's own
// offsets, whatever the file's size, and what it reads is bounded apart from
// that size.
TEST(ExportTable, ReadsLibrariesOfAnySizeWithinABoundOnWhatItReads) {
    constexpr std::uintmax_t padded = std::uintmax_t{300} << 20U;
    std::vector<LibraryImage> files = library_images();
    std::ifstream blank_file(std::filesystem::path(VISTREL_TEST_BLANK_DRIVER), std::ios::binary);
    const std::string blank{std::istreambuf_iterator<char>(blank_file), std::istreambuf_iterator<char>()};
    const TableReading blank_table = read_library_table(blank);
    ASSERT_TRUE(blank_table.table) << blank_table.error;
    files.push_back({"blank", blank, blank_table.table->exports, blank_table.table->needed});
    for (const LibraryImage& made : files) {
        SCOPED_TRACE(made.name);
        const TemporaryFile file(made.name);
        {
            std::ofstream out(file.path(), std::ios::binary);
            out.write(made.image.data(), static_cast<std::streamsize>(made.image.size()));
        }
        for (const std::uintmax_t size : {std::uintmax_t{made.image.size()}, padded}) {
            std::filesystem::resize_file(file.path(), size);
            const TableReading reading = read_library_file(file.text());
            ASSERT_TRUE(reading.table) << size << " bytes: " << reading.error;
            EXPECT_EQ(reading.table->exports, made.exports) << size << " bytes";
            EXPECT_EQ(reading.table->needed, made.needed) << size << " bytes";
        }
        // A bound smaller than the tables is told as such.
        const TableReading bounded = read_library_file(file.text(), 16);
        EXPECT_FALSE(bounded.table);
        EXPECT_NE(bounded.error.find("more than the 16 bytes the probe reads of a file"), std::string::npos)
            << bounded.error;
    }
}

}  // namespace

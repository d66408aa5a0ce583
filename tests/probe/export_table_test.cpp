// SPDX-License-Identifier: MIT
// The reader of a library's own table (src/probe/export_table.hpp) on small
// ELF and PE images (library_images.hpp), in every class and byte order, and
// on the libraries the build makes; on those images cut short and with bytes
// changed, which it must refuse or read without inventing names (under the
// sanitizers, without a read out of bounds); and on files of any size.
#include "export_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "interface_table.hpp"
#include "library_images.hpp"

namespace {

using vistrel_probe::read_library_file;
using vistrel_probe::read_library_table;
using vistrel_probe::TableReading;
using vistrel_test::LibraryImage;
using vistrel_test::library_images;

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
    for (const vistrel_host::FunctionEntry& entry : vistrel_host::interface_functions) {
        EXPECT_NE(std::find(blank.table->exports.begin(), blank.table->exports.end(), entry.name),
                  blank.table->exports.end())
            << entry.name;
    }
    EXPECT_FALSE(blank.table->needed.empty());

    const TableReading none = read_library_file(VISTREL_TEST_NOT_A_DRIVER);
    ASSERT_TRUE(none.table) << none.error;
    EXPECT_NE(std::find(none.table->exports.begin(), none.table->exports.end(), "not_a_vistrel_function"),
              none.table->exports.end());
    for (const vistrel_host::FunctionEntry& entry : vistrel_host::interface_functions) {
        EXPECT_EQ(std::find(none.table->exports.begin(), none.table->exports.end(), entry.name),
                  none.table->exports.end())
            << entry.name;
    }
}

// A file in the system's temporary folder, removed when the test ends.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("vistrel-export-table-" + std::to_string(std::random_device()()) + "-" + name)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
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

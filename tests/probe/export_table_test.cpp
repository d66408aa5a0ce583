// SPDX-License-Identifier: MIT
// The reader of a library's own table (src/probe/export_table.hpp) on small
// ELF and PE images made here, in every class and byte order, and on the
// libraries the build makes; and on those images cut short and with bytes
// changed, which it must refuse or read without inventing names (under the
// sanitizers, without a read out of bounds).
#include "driver_file/export_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "interface_table.hpp"

namespace {

using vistrel::probe::driver_file::read_library_file;
using vistrel::probe::driver_file::read_library_table;
using vistrel::probe::driver_file::TableReading;

// Appends fixed-width values in a byte order.
struct Image {
    explicit Image(bool big_endian = false) : big(big_endian) {}
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the value, then its width, throughout
    void put(std::uint64_t value, unsigned width) {
        for (unsigned i = 0; i < width; ++i) {
            const unsigned shift = 8 * (big ? width - 1 - i : i);
            bytes += static_cast<char>((value >> shift) & 0xFFU);
        }
    }
    void pad_to(std::uint64_t size) { bytes.resize(std::max(bytes.size(), static_cast<std::size_t>(size)), '\0'); }
    std::string bytes;
    bool big;
};

// ---- ELF ---------------------------------------------------------------

struct Symbol {
    std::string name;
    bool defined = true;
    unsigned binding = 1;     // global
    unsigned visibility = 0;  // default
};

enum class Hash { sysv, gnu };

struct ElfShape {
    bool wide;
    bool big;
    Hash hash;
};

// A hash table that counts `counted` symbols, the null one included.
Image hash_table(const ElfShape& shape, std::size_t counted) {
    Image hash(shape.big);
    if (shape.hash == Hash::sysv) {
        hash.put(1, 4);  // buckets
        hash.put(counted, 4);
        hash.put(1, 4);
        for (std::size_t i = 0; i < counted; ++i) {
            hash.put(0, 4);
        }
        return hash;
    }
    // Symbol 1 is left out of the hash, as a reference to another library would be.
    const std::uint64_t first = 2;
    hash.put(1, 4);  // buckets
    hash.put(first, 4);
    hash.put(1, 4);  // bloom words
    hash.put(0, 4);
    hash.put(0, shape.wide ? 8 : 4);  // the bloom filter
    hash.put(first, 4);               // the one bucket's chain starts at `first`
    for (std::size_t i = first; i < counted; ++i) {
        hash.put(i + 1 == counted ? 1 : 0, 4);  // the low bit ends the chain
    }
    return hash;
}

// A shared object whose dynamic section points to a string table, the
// symbols (after the null one), a hash table that counts all but the last
// of them, and DT_NEEDED entries. Mapped at an address away from its file
// offsets, so that a reader that confuses the two finds nothing.
std::string elf_image(const ElfShape& shape, const std::vector<Symbol>& symbols,
                      const std::vector<std::string>& needed) {
    const unsigned word = shape.wide ? 8 : 4;
    const std::uint64_t base = 0x400000;
    std::string strings(1, '\0');
    std::vector<std::uint64_t> name_at;
    for (const Symbol& symbol : symbols) {
        name_at.push_back(strings.size());
        strings += symbol.name + '\0';
    }
    std::vector<std::uint64_t> needed_at;
    for (const std::string& name : needed) {
        needed_at.push_back(strings.size());
        strings += name + '\0';
    }
    const std::size_t header = shape.wide ? 64 : 52;
    const std::size_t program_header = shape.wide ? 56 : 32;
    const std::size_t strings_at = header + 2 * program_header;
    const std::size_t symbols_at = (strings_at + strings.size() + 7) / 8 * 8;
    const std::size_t symbol_size = shape.wide ? 24 : 16;
    const std::size_t hash_at = symbols_at + (symbols.size() + 1) * symbol_size;
    // The hash table counts the null symbol and all given but the last.
    const std::size_t counted = symbols.size();
    const Image hash = hash_table(shape, counted);
    const std::size_t dynamic_at = (hash_at + hash.bytes.size() + 7) / 8 * 8;
    Image dynamic(shape.big);
    const auto entry = [&](std::uint64_t tag, std::uint64_t value) {
        dynamic.put(tag, word);
        dynamic.put(value, word);
    };
    for (const std::uint64_t at : needed_at) {
        entry(1, at);
    }
    entry(shape.hash == Hash::sysv ? 4 : 0x6ffffef5, base + hash_at);
    entry(5, base + strings_at);
    entry(6, base + symbols_at);
    entry(10, strings.size());
    entry(11, symbol_size);
    entry(0, 0);
    const std::size_t total = dynamic_at + dynamic.bytes.size();

    Image out(shape.big);
    out.bytes = std::string(
        "\x7f"
        "ELF",
        4);
    out.bytes += static_cast<char>(shape.wide ? 2 : 1);
    out.bytes += static_cast<char>(shape.big ? 2 : 1);
    out.bytes += '\x01';
    out.pad_to(16);
    out.put(3, 2);  // a shared object
    out.put(shape.wide ? 62 : 3, 2);
    out.put(1, 4);
    out.put(0, word);       // entry
    out.put(header, word);  // program headers
    out.put(0, word);       // no section headers
    out.put(0, 4);
    out.put(header, 2);
    out.put(program_header, 2);
    out.put(2, 2);
    out.put(0, 2);
    out.put(0, 2);
    out.put(0, 2);
    const auto segment = [&](std::uint64_t type, std::uint64_t offset, std::uint64_t size) {
        out.put(type, 4);
        if (shape.wide) {
            out.put(6, 4);
            out.put(offset, 8);
            out.put(base + offset, 8);
            out.put(base + offset, 8);
            out.put(size, 8);
            out.put(size, 8);
            out.put(8, 8);
        } else {
            out.put(offset, 4);
            out.put(base + offset, 4);
            out.put(base + offset, 4);
            out.put(size, 4);
            out.put(size, 4);
            out.put(6, 4);
            out.put(8, 4);
        }
    };
    segment(1, 0, total);
    segment(2, dynamic_at, dynamic.bytes.size());
    out.bytes += strings;
    out.pad_to(symbols_at);
    out.pad_to(symbols_at + symbol_size);  // the null symbol
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const Symbol& symbol = symbols[i];
        const std::uint64_t info = (symbol.binding << 4U) | 2U;  // a function
        const std::uint64_t section = symbol.defined ? 7 : 0;
        out.put(name_at[i], 4);
        if (shape.wide) {
            out.put(info, 1);
            out.put(symbol.visibility, 1);
            out.put(section, 2);
            out.put(0x1000, 8);
            out.put(16, 8);
        } else {
            out.put(0x1000, 4);
            out.put(16, 4);
            out.put(info, 1);
            out.put(symbol.visibility, 1);
            out.put(section, 2);
        }
    }
    out.bytes += hash.bytes;
    out.pad_to(dynamic_at);
    out.bytes += dynamic.bytes;
    return out.bytes;
}

// ---- PE ----------------------------------------------------------------

// A DLL with one section, which holds its export directory (every name with
// a function) and its import directory.
std::string pe_image(bool plus, const std::vector<std::string>& exports, const std::vector<std::string>& imports) {
    const std::uint64_t section_address = 0x1000;
    const std::uint64_t section_offset = 0x200;
    // The section's data, laid out in order.
    const std::uint64_t functions = 40;
    const std::uint64_t names = functions + 4 * exports.size();
    const std::uint64_t ordinals = names + 4 * exports.size();
    std::uint64_t strings = ordinals + 2 * exports.size();
    std::string text;
    std::vector<std::uint64_t> export_name_at;
    for (const std::string& name : exports) {
        export_name_at.push_back(strings + text.size());
        text += name + '\0';
    }
    const std::uint64_t import_directory = (strings + text.size() + 3) / 4 * 4;
    std::uint64_t import_text = import_directory + 20 * (imports.size() + 1);
    std::string import_names;
    std::vector<std::uint64_t> import_name_at;
    for (const std::string& name : imports) {
        import_name_at.push_back(import_text + import_names.size());
        import_names += name + '\0';
    }
    Image data;
    data.put(0, 4);
    data.put(0, 4);
    data.put(0, 4);
    data.put(0, 4);  // the DLL's name
    data.put(1, 4);  // ordinal base
    data.put(exports.size(), 4);
    data.put(exports.size(), 4);
    data.put(section_address + functions, 4);
    data.put(section_address + names, 4);
    data.put(section_address + ordinals, 4);
    for (std::size_t i = 0; i < exports.size(); ++i) {
        data.put(section_address, 4);
    }
    for (const std::uint64_t at : export_name_at) {
        data.put(section_address + at, 4);
    }
    for (std::size_t i = 0; i < exports.size(); ++i) {
        data.put(i, 2);
    }
    data.bytes += text;
    data.pad_to(import_directory);
    for (const std::uint64_t at : import_name_at) {
        data.put(section_address, 4);
        data.put(0, 4);
        data.put(0, 4);
        data.put(section_address + at, 4);
        data.put(section_address, 4);
    }
    data.pad_to(data.bytes.size() + 20);
    data.bytes += import_names;

    Image out;
    out.bytes = "MZ";
    out.pad_to(0x3C);
    out.put(0x40, 4);
    out.bytes += std::string("PE\0\0", 4);
    const std::uint64_t optional_size = plus ? 240 : 224;
    out.put(plus ? 0x8664 : 0x14C, 2);
    out.put(1, 2);  // sections
    out.put(0, 4);
    out.put(0, 4);
    out.put(0, 4);
    out.put(optional_size, 2);
    out.put(0x2102, 2);
    const std::size_t optional = out.bytes.size();
    out.put(plus ? 0x20B : 0x10B, 2);
    out.pad_to(optional + (plus ? 108 : 92));
    out.put(16, 4);
    out.put(exports.empty() ? 0 : section_address, 4);
    out.put(exports.empty() ? 0 : 40, 4);
    out.put(imports.empty() ? 0 : section_address + import_directory, 4);
    out.put(imports.empty() ? 0 : 20 * (imports.size() + 1), 4);
    out.pad_to(optional + optional_size);
    out.bytes += std::string(".rdata\0\0", 8);
    out.put(data.bytes.size(), 4);
    out.put(section_address, 4);
    out.put(data.bytes.size(), 4);
    out.put(section_offset, 4);
    out.pad_to(out.bytes.size() + 16);
    out.pad_to(section_offset);
    out.bytes += data.bytes;
    return out.bytes;
}

// ---- The cases ---------------------------------------------------------

std::vector<Symbol> symbols() {
    return {
        {"puts", false},                          // a reference to another library
        {"vistrel_startup"},                      //
        {"hidden_helper", true, 1, 2},            // hidden
        {"local_helper", true, 0, 0},             // local
        {"vistrel_get_driver_name", true, 2, 0},  // weak
        {"vistrel_shutdown", true, 1, 3},         // protected
        {"beyond_the_hash", true, 1, 0},          // not counted by the hash table
    };
}

struct Made {
    std::string name;
    std::string image;
    std::vector<std::string> exports;
    std::vector<std::string> needed;
};

std::vector<Made> images() {
    const std::vector<std::string> elf_exports = {"vistrel_startup", "vistrel_get_driver_name", "vistrel_shutdown"};
    const std::vector<std::string> elf_needed = {"libc.so.6", "libm.so.6"};
    const std::vector<std::string> pe_exports = {"new_CamContext", "vistrel_startup", "vistrel_get_driver_name"};
    const std::vector<std::string> pe_imports = {"KERNEL32.dll", "msvcrt.dll"};
    std::vector<Made> made;
    for (const bool wide : {false, true}) {
        for (const bool big : {false, true}) {
            for (const Hash hash : {Hash::sysv, Hash::gnu}) {
                const std::string name = std::string(wide ? "elf64" : "elf32") + (big ? "-big" : "-little") +
                                         (hash == Hash::sysv ? "-sysv" : "-gnu");
                made.push_back({name, elf_image({wide, big, hash}, symbols(), elf_needed), elf_exports, elf_needed});
            }
        }
    }
    made.push_back({"pe32", pe_image(false, pe_exports, pe_imports), pe_exports, pe_imports});
    made.push_back({"pe32+", pe_image(true, pe_exports, pe_imports), pe_exports, pe_imports});
    made.push_back({"pe32+-no-tables", pe_image(true, {}, {}), {}, {}});
    return made;
}

TEST(ExportTable, ReadsTheExportsAndNeededLibrariesOfEachKindOfImage) {
    for (const Made& made : images()) {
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
    for (const Made& made : images()) {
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

}  // namespace

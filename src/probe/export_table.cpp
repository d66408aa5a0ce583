// SPDX-License-Identifier: MIT
#include "export_table.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace vistrel_probe {
namespace {

// The longest name read from a table; a longer one is an error.
constexpr std::size_t max_name = 4096;

// Reads fixed-width unsigned values and NUL-terminated strings from the file
// at offsets that may be anything: a read that does not fit in the file sets
// `bad` and gives 0, so a parser reads on and checks `bad` once per step.
class Bytes {
  public:
    explicit Bytes(std::string_view file) : file_(file) {}

    void set_big_endian(bool big) { big_ = big; }
    [[nodiscard]] std::uint64_t size() const { return file_.size(); }

    // `width` bytes (1, 2, 4 or 8) at `at`.
    std::uint64_t get(std::uint64_t at, unsigned width) {
        if (at > file_.size() || width > file_.size() - at) {
            bad = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            const unsigned byte_index = big_ ? i : width - 1 - i;
            value = (value << 8U) | static_cast<unsigned char>(file_[static_cast<std::size_t>(at) + byte_index]);
        }
        return value;
    }

    // The string at `at`, which must end with a NUL within the file, before
    // `end` and within max_name bytes.
    std::string string_at(std::uint64_t at, std::uint64_t end) {
        end = std::min<std::uint64_t>(end, file_.size());
        if (at >= end) {
            bad = true;
            return {};
        }
        const std::string_view rest = file_.substr(
            static_cast<std::size_t>(at), static_cast<std::size_t>(std::min<std::uint64_t>(end - at, max_name)));
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos) {
            bad = true;
            return {};
        }
        return std::string(rest.substr(0, nul));
    }

    bool bad = false;

  private:
    std::string_view file_;
    bool big_ = false;
};

// Offsets read from the file may be anything. Sums and products of them
// stop at `beyond`, past any file the probe reads and far enough below the
// top of the type that adding a field's offset to it cannot wrap.
constexpr std::uint64_t beyond = std::uint64_t{1} << 62U;

std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return a >= beyond || b >= beyond - a ? beyond : a + b; }

// `base + index * stride`, or `beyond`.
std::uint64_t element(std::uint64_t base, std::uint64_t index, std::uint64_t stride) {
    if (stride != 0 && index >= beyond / stride) {
        return beyond;
    }
    return plus(base, index * stride);
}

TableReading failed(std::string error) { return {std::nullopt, std::move(error)}; }

// ---- ELF ---------------------------------------------------------------

struct Segment {
    std::uint64_t offset = 0;
    std::uint64_t address = 0;
    std::uint64_t size = 0;  // in the file
};

// The file offset of a virtual address, through the loaded segments.
std::optional<std::uint64_t> file_offset(const std::vector<Segment>& loads, std::uint64_t address) {
    for (const Segment& load : loads) {
        if (address >= load.address && address - load.address < load.size) {
            return plus(load.offset, address - load.address);
        }
    }
    return std::nullopt;
}

// The dynamic section's entries the table is found by.
struct Dynamic {
    std::optional<std::uint64_t> symbols, strings, string_size, symbol_size, hash, gnu_hash;
    std::vector<std::uint64_t> needed;  // offsets into the strings
};

constexpr std::uint64_t dt_needed = 1;
constexpr std::uint64_t dt_hash = 4;
constexpr std::uint64_t dt_strtab = 5;
constexpr std::uint64_t dt_symtab = 6;
constexpr std::uint64_t dt_strsz = 10;
constexpr std::uint64_t dt_syment = 11;
constexpr std::uint64_t dt_gnu_hash = 0x6ffffef5;

// How many entries the dynamic symbol table has, as its hash table tells
// the loader: the chain count of DT_HASH, or one past the last symbol the
// buckets of DT_GNU_HASH reach.
std::optional<std::uint64_t> symbol_count(Bytes& bytes, const std::vector<Segment>& loads, const Dynamic& dynamic,
                                          unsigned word) {
    if (dynamic.hash) {
        const std::optional<std::uint64_t> at = file_offset(loads, *dynamic.hash);
        if (!at) {
            return std::nullopt;
        }
        const std::uint64_t chains = bytes.get(*at + 4, 4);
        return bytes.bad ? std::nullopt : std::optional(chains);
    }
    if (!dynamic.gnu_hash) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> at = file_offset(loads, *dynamic.gnu_hash);
    if (!at) {
        return std::nullopt;
    }
    const std::uint64_t buckets = bytes.get(*at, 4);
    const std::uint64_t first = bytes.get(*at + 4, 4);
    const std::uint64_t bloom_words = bytes.get(*at + 8, 4);
    const std::uint64_t bucket_base = element(*at + 16, bloom_words, word);
    std::uint64_t last_start = 0;
    for (std::uint64_t i = 0; i < buckets && !bytes.bad; ++i) {
        last_start = std::max(last_start, bytes.get(element(bucket_base, i, 4), 4));
    }
    if (bytes.bad) {
        return std::nullopt;
    }
    if (last_start == 0) {
        return first;  // no symbol is hashed
    }
    if (last_start < first) {
        return std::nullopt;
    }
    // The chains follow the buckets, one word per symbol from `first` on;
    // the last chain, which starts where the highest bucket points, ends at
    // the word whose low bit is set.
    const std::uint64_t chain_base = element(bucket_base, buckets, 4);
    for (std::uint64_t symbol = last_start; !bytes.bad; ++symbol) {
        if ((bytes.get(element(chain_base, symbol - first, 4), 4) & 1U) != 0 && !bytes.bad) {
            return symbol + 1;
        }
    }
    return std::nullopt;
}

TableReading read_elf(Bytes& bytes) {
    const std::uint64_t file_class = bytes.get(4, 1);
    const std::uint64_t order = bytes.get(5, 1);
    if ((file_class != 1 && file_class != 2) || (order != 1 && order != 2)) {
        return failed("an ELF file of unknown class or byte order");
    }
    const bool wide = file_class == 2;
    const unsigned word = wide ? 8 : 4;
    bytes.set_big_endian(order == 2);

    const std::uint64_t header_table = bytes.get(wide ? 32 : 28, word);
    const std::uint64_t header_size = bytes.get(wide ? 54 : 42, 2);
    const std::uint64_t header_count = bytes.get(wide ? 56 : 44, 2);
    if (bytes.bad || header_size < (wide ? 56U : 32U)) {
        return failed("an ELF file whose header is cut short");
    }
    std::vector<Segment> loads;
    std::optional<Segment> dynamic_segment;
    constexpr std::uint64_t pt_load = 1;
    constexpr std::uint64_t pt_dynamic = 2;
    for (std::uint64_t i = 0; i < header_count; ++i) {
        const std::uint64_t at = element(header_table, i, header_size);
        const std::uint64_t type = bytes.get(at, 4);
        Segment segment;
        segment.offset = bytes.get(at + (wide ? 8 : 4), word);
        segment.address = bytes.get(at + (wide ? 16 : 8), word);
        segment.size = bytes.get(at + (wide ? 32 : 16), word);
        if (bytes.bad) {
            return failed("an ELF file whose program headers lie outside it");
        }
        if (type == pt_load) {
            loads.push_back(segment);
        } else if (type == pt_dynamic) {
            dynamic_segment = segment;
        }
    }
    LibraryTable table;
    if (!dynamic_segment) {
        // Nothing for the dynamic loader: it exports nothing.
        return {table, ""};
    }

    Dynamic dynamic;
    const std::uint64_t entries = dynamic_segment->size / (2U * word);
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t at = element(dynamic_segment->offset, i, 2U * word);
        const std::uint64_t tag = bytes.get(at, word);
        const std::uint64_t value = bytes.get(at + word, word);
        if (bytes.bad) {
            return failed("an ELF file whose dynamic section lies outside it");
        }
        if (tag == 0) {
            break;
        }
        switch (tag) {
            case dt_needed:
                dynamic.needed.push_back(value);
                break;
            case dt_hash:
                dynamic.hash = value;
                break;
            case dt_strtab:
                dynamic.strings = value;
                break;
            case dt_symtab:
                dynamic.symbols = value;
                break;
            case dt_strsz:
                dynamic.string_size = value;
                break;
            case dt_syment:
                dynamic.symbol_size = value;
                break;
            case dt_gnu_hash:
                dynamic.gnu_hash = value;
                break;
            default:
                break;
        }
    }
    if (!dynamic.strings || !dynamic.string_size) {
        return dynamic.symbols ? failed("an ELF file with symbols but no string table") : TableReading{table, ""};
    }
    const std::optional<std::uint64_t> strings = file_offset(loads, *dynamic.strings);
    if (!strings) {
        return failed("an ELF file whose string table lies outside it");
    }
    const std::uint64_t strings_end = plus(*strings, *dynamic.string_size);
    for (const std::uint64_t name : dynamic.needed) {
        table.needed.push_back(bytes.string_at(plus(*strings, name), strings_end));
    }
    if (bytes.bad) {
        return failed("an ELF file whose needed libraries' names lie outside its string table");
    }
    if (!dynamic.symbols) {
        return {table, ""};
    }
    const std::optional<std::uint64_t> symbols = file_offset(loads, *dynamic.symbols);
    const std::optional<std::uint64_t> count = symbol_count(bytes, loads, dynamic, word);
    const std::uint64_t symbol_size = dynamic.symbol_size.value_or(wide ? 24 : 16);
    if (!symbols || symbol_size < (wide ? 24U : 16U)) {
        return failed("an ELF file whose symbol table lies outside it");
    }
    if (!count) {
        return failed("an ELF file whose symbol hash table is missing or lies outside it");
    }
    // Symbol 0 is the undefined symbol.
    for (std::uint64_t i = 1; i < *count; ++i) {
        const std::uint64_t at = element(*symbols, i, symbol_size);
        const std::uint64_t name = bytes.get(at, 4);
        const std::uint64_t info = bytes.get(at + (wide ? 4 : 12), 1);
        const std::uint64_t other = bytes.get(at + (wide ? 5 : 13), 1);
        const std::uint64_t section = bytes.get(at + (wide ? 6 : 14), 2);
        if (bytes.bad) {
            return failed("an ELF file whose symbol table is cut short");
        }
        // Defined (section 0 is none), global, weak or unique, and of
        // default or protected visibility: what the loader finds by name.
        const std::uint64_t binding = info >> 4U;
        const std::uint64_t visibility = other & 3U;
        constexpr std::uint64_t global = 1;
        constexpr std::uint64_t weak = 2;
        constexpr std::uint64_t unique = 10;
        const bool bound = binding == global || binding == weak || binding == unique;
        if (section == 0 || !bound || visibility == 1 || visibility == 2) {
            continue;
        }
        std::string text = bytes.string_at(plus(*strings, name), strings_end);
        if (bytes.bad) {
            return failed("an ELF file whose symbol names lie outside its string table");
        }
        table.exports.push_back(std::move(text));
    }
    return {table, ""};
}

// ---- PE ----------------------------------------------------------------

struct Section {
    std::uint64_t address = 0;  // relative to the image's base
    std::uint64_t size = 0;     // of its data in the file
    std::uint64_t offset = 0;
};

// The file offset of a relative virtual address, and the end of the
// section's data in the file that holds it.
struct Place {
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
};

std::optional<Place> place_of(const std::vector<Section>& sections, std::uint64_t address) {
    for (const Section& section : sections) {
        if (address >= section.address && address - section.address < section.size) {
            return Place{plus(section.offset, address - section.address), plus(section.offset, section.size)};
        }
    }
    return std::nullopt;
}

// The most descriptors of an import directory read.
constexpr std::uint64_t max_imports = 4096;

TableReading read_pe(Bytes& bytes) {
    const std::uint64_t signature = bytes.get(0x3C, 4);
    if (bytes.bad || bytes.get(signature, 4) != 0x00004550U) {
        return failed("an MZ file that is not a PE image");
    }
    const std::uint64_t coff = signature + 4;
    const std::uint64_t section_count = bytes.get(coff + 2, 2);
    const std::uint64_t optional_size = bytes.get(coff + 16, 2);
    const std::uint64_t optional = coff + 20;
    const std::uint64_t magic = bytes.get(optional, 2);
    constexpr std::uint64_t pe32 = 0x10B;
    constexpr std::uint64_t pe32_plus = 0x20B;
    if (bytes.bad || (magic != pe32 && magic != pe32_plus)) {
        return failed("a PE image with no optional header of a known kind");
    }
    const std::uint64_t directory_count = bytes.get(optional + (magic == pe32 ? 92 : 108), 4);
    const std::uint64_t directories = optional + (magic == pe32 ? 96 : 112);
    std::vector<Section> sections;
    const std::uint64_t section_table = optional + optional_size;
    for (std::uint64_t i = 0; i < section_count; ++i) {
        const std::uint64_t at = element(section_table, i, 40);
        sections.push_back({bytes.get(at + 12, 4), bytes.get(at + 16, 4), bytes.get(at + 20, 4)});
    }
    if (bytes.bad) {
        return failed("a PE image whose headers are cut short");
    }
    // Directory 0 holds the exports, 1 the imports; an image may have fewer.
    const auto directory = [&](std::uint64_t index) -> std::uint64_t {
        return index < directory_count ? bytes.get(directories + index * 8, 4) : 0;
    };
    const std::uint64_t export_address = directory(0);
    const std::uint64_t import_address = directory(1);
    if (bytes.bad) {
        return failed("a PE image whose data directories are cut short");
    }

    LibraryTable table;
    if (export_address != 0) {
        const std::optional<Place> exports = place_of(sections, export_address);
        if (!exports) {
            return failed("a PE image whose export directory lies outside it");
        }
        const std::uint64_t function_count = bytes.get(exports->offset + 20, 4);
        const std::uint64_t name_count = bytes.get(exports->offset + 24, 4);
        const std::optional<Place> names = place_of(sections, bytes.get(exports->offset + 32, 4));
        const std::optional<Place> ordinals = place_of(sections, bytes.get(exports->offset + 36, 4));
        if (bytes.bad || (name_count > 0 && (!names || !ordinals))) {
            return failed("a PE image whose export directory is cut short");
        }
        for (std::uint64_t i = 0; i < name_count; ++i) {
            const std::uint64_t name_at = element(names->offset, i, 4);
            const std::uint64_t ordinal_at = element(ordinals->offset, i, 2);
            if (name_at >= names->end || ordinal_at >= ordinals->end) {
                return failed("a PE image whose export names lie outside their section");
            }
            const std::optional<Place> name = place_of(sections, bytes.get(name_at, 4));
            const std::uint64_t ordinal = bytes.get(ordinal_at, 2);
            if (bytes.bad || !name) {
                return failed("a PE image whose export names lie outside it");
            }
            std::string text = bytes.string_at(name->offset, name->end);
            if (bytes.bad) {
                return failed("a PE image whose export names lie outside it");
            }
            // A name whose ordinal has no function the loader cannot find.
            if (ordinal < function_count) {
                table.exports.push_back(std::move(text));
            }
        }
    }
    if (import_address != 0) {
        const std::optional<Place> imports = place_of(sections, import_address);
        if (!imports) {
            return failed("a PE image whose import directory lies outside it");
        }
        // Descriptors of 20 bytes, up to one of zeros.
        for (std::uint64_t i = 0;; ++i) {
            const std::uint64_t at = element(imports->offset, i, 20);
            std::array<std::uint64_t, 5> fields{};
            for (std::uint64_t field = 0; field < fields.size(); ++field) {
                fields.at(field) = bytes.get(at + field * 4, 4);
            }
            if (bytes.bad || i >= max_imports) {
                return failed("a PE image whose import directory has no end");
            }
            if (std::all_of(fields.begin(), fields.end(), [](std::uint64_t value) { return value == 0; })) {
                break;
            }
            const std::optional<Place> name = place_of(sections, fields[3]);
            std::string text = name ? bytes.string_at(name->offset, name->end) : std::string();
            if (!name || bytes.bad) {
                return failed("a PE image whose imported libraries' names lie outside it");
            }
            table.needed.push_back(std::move(text));
        }
    }
    return {table, ""};
}

}  // namespace

TableReading read_library_table(std::string_view file) {
    Bytes bytes(file);
    if (file.substr(0, 4) == std::string_view("\x7f"
                                              "ELF",
                                              4)) {
        return read_elf(bytes);
    }
    if (file.substr(0, 2) == "MZ") {
        return read_pe(bytes);
    }
    return failed("neither an ELF file nor a PE image");
}

TableReading read_library_file(const std::string& path) {
    namespace fs = std::filesystem;
    // The path's bytes are UTF-8 wherever the probe runs.
    const fs::path file(std::u8string(path.begin(), path.end()));
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) {
        return failed("cannot read the file: " + error.message());
    }
    if (size > max_library_file) {
        return failed("the file is larger than the " + std::to_string(max_library_file >> 20U) +
                      " MiB the probe reads");
    }
    std::ifstream stream(file, std::ios::binary);
    std::string contents(static_cast<std::size_t>(size), '\0');
    if (!stream.read(contents.data(), static_cast<std::streamsize>(contents.size()))) {
        return failed("cannot read the file");
    }
    return read_library_table(contents);
}

}  // namespace vistrel_probe

// SPDX-License-Identifier: MIT
#include "driver_file/export_table.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace vistrel::probe::driver_file {
namespace {

// The longest name read from a table; a longer one is an error.
constexpr std::size_t max_name = 4096;

// Reads fixed-width unsigned values and NUL-terminated strings from the file
// at offsets that may be anything: a read that does not fit in the file sets
// bad() and gives 0, so a parser reads on and checks bad() once per step.
class Bytes {
  public:
    explicit Bytes(std::string_view file) : file_(file) {}

    void set_big_endian(bool big) { big_ = big; }
    [[nodiscard]] std::uint64_t size() const { return file_.size(); }

    // `width` bytes (1, 2, 4 or 8) at `at`.
    std::uint64_t get(std::uint64_t at, unsigned width) {
        if (at > file_.size() || width > file_.size() - at) {
            bad_ = true;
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
            bad_ = true;
            return {};
        }
        const std::string_view rest = file_.substr(
            static_cast<std::size_t>(at), static_cast<std::size_t>(std::min<std::uint64_t>(end - at, max_name)));
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos) {
            bad_ = true;
            return {};
        }
        return std::string(rest.substr(0, nul));
    }

    // A read did not fit.
    [[nodiscard]] bool bad() const { return bad_; }

  private:
    std::string_view file_;
    bool big_ = false;
    bool bad_ = false;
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
    const auto load = std::find_if(loads.begin(), loads.end(), [address](const Segment& each) {
        return address >= each.address && address - each.address < each.size;
    });
    if (load == loads.end()) {
        return std::nullopt;
    }
    return plus(load->offset, address - load->address);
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
        return bytes.bad() ? std::nullopt : std::optional(chains);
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
    for (std::uint64_t i = 0; i < buckets && !bytes.bad(); ++i) {
        last_start = std::max(last_start, bytes.get(element(bucket_base, i, 4), 4));
    }
    if (bytes.bad()) {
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
    for (std::uint64_t symbol = last_start; !bytes.bad(); ++symbol) {
        if ((bytes.get(element(chain_base, symbol - first, 4), 4) & 1U) != 0 && !bytes.bad()) {
            return symbol + 1;
        }
    }
    return std::nullopt;
}

// Where an ELF file's parts are: its word size and the segments the loader
// maps, with the dynamic one.
struct ElfLayout {
    bool wide = false;
    unsigned word = 4;
    std::vector<Segment> loads;
    std::optional<Segment> dynamic;
};

// Each of these reads one part of the file into its result, and tells what
// is wrong with the file when that part does not add up.
using Problem = std::optional<std::string>;

Problem read_segments(Bytes& bytes, ElfLayout& layout) {
    const bool wide = layout.wide;
    const std::uint64_t table = bytes.get(wide ? 32 : 28, layout.word);
    const std::uint64_t size = bytes.get(wide ? 54 : 42, 2);
    const std::uint64_t count = bytes.get(wide ? 56 : 44, 2);
    if (bytes.bad() || size < (wide ? 56U : 32U)) {
        return "an ELF file whose header is cut short";
    }
    constexpr std::uint64_t pt_load = 1;
    constexpr std::uint64_t pt_dynamic = 2;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = element(table, i, size);
        const std::uint64_t type = bytes.get(at, 4);
        const Segment segment{bytes.get(at + (wide ? 8 : 4), layout.word), bytes.get(at + (wide ? 16 : 8), layout.word),
                              bytes.get(at + (wide ? 32 : 16), layout.word)};
        if (bytes.bad()) {
            return "an ELF file whose program headers lie outside it";
        }
        if (type == pt_load) {
            layout.loads.push_back(segment);
        } else if (type == pt_dynamic) {
            layout.dynamic = segment;
        }
    }
    return std::nullopt;
}

struct DynamicEntry {
    std::uint64_t tag = 0;
    std::uint64_t value = 0;
};

void take_entry(Dynamic& dynamic, const DynamicEntry& entry) {
    const std::uint64_t value = entry.value;
    switch (entry.tag) {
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

Problem read_dynamic(Bytes& bytes, const ElfLayout& layout, Dynamic& dynamic) {
    const std::uint64_t entry_size = std::uint64_t{2} * layout.word;
    const std::uint64_t entries = layout.dynamic->size / entry_size;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t at = element(layout.dynamic->offset, i, entry_size);
        const DynamicEntry entry{bytes.get(at, layout.word), bytes.get(at + layout.word, layout.word)};
        if (bytes.bad()) {
            return "an ELF file whose dynamic section lies outside it";
        }
        if (entry.tag == 0) {
            break;
        }
        take_entry(dynamic, entry);
    }
    return std::nullopt;
}

// Whether a symbol is one the loader finds by name: defined (section 0 is
// none), global, weak or unique, and of default or protected visibility.
struct SymbolEntry {
    std::uint64_t name = 0;
    std::uint64_t info = 0;
    std::uint64_t other = 0;
    std::uint64_t section = 0;
};

bool found_by_name(const SymbolEntry& symbol) {
    const std::uint64_t binding = symbol.info >> 4U;
    const std::uint64_t visibility = symbol.other & 3U;
    constexpr std::uint64_t global = 1;
    constexpr std::uint64_t weak = 2;
    constexpr std::uint64_t unique = 10;
    constexpr std::uint64_t internal = 1;
    constexpr std::uint64_t hidden = 2;
    const bool bound = binding == global || binding == weak || binding == unique;
    return symbol.section != 0 && bound && visibility != internal && visibility != hidden;
}

// The string table's place in the file: [begin, end).
struct Strings {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

Problem read_symbols(Bytes& bytes, const ElfLayout& layout, const Dynamic& dynamic, const Strings& strings,
                     std::vector<std::string>& exports) {
    const bool wide = layout.wide;
    const std::optional<std::uint64_t> symbols = file_offset(layout.loads, *dynamic.symbols);
    const std::optional<std::uint64_t> count = symbol_count(bytes, layout.loads, dynamic, layout.word);
    const std::uint64_t symbol_size = dynamic.symbol_size.value_or(wide ? 24 : 16);
    if (!symbols || symbol_size < (wide ? 24U : 16U)) {
        return "an ELF file whose symbol table lies outside it";
    }
    if (!count) {
        return "an ELF file whose symbol hash table is missing or lies outside it";
    }
    // Symbol 0 is the undefined symbol.
    for (std::uint64_t i = 1; i < *count; ++i) {
        const std::uint64_t at = element(*symbols, i, symbol_size);
        const SymbolEntry symbol{bytes.get(at, 4), bytes.get(at + (wide ? 4 : 12), 1),
                                 bytes.get(at + (wide ? 5 : 13), 1), bytes.get(at + (wide ? 6 : 14), 2)};
        if (bytes.bad()) {
            return "an ELF file whose symbol table is cut short";
        }
        if (!found_by_name(symbol)) {
            continue;
        }
        std::string text = bytes.string_at(plus(strings.begin, symbol.name), strings.end);
        if (bytes.bad()) {
            return "an ELF file whose symbol names lie outside its string table";
        }
        exports.push_back(std::move(text));
    }
    return std::nullopt;
}

TableReading read_elf(Bytes& bytes) {
    const std::uint64_t file_class = bytes.get(4, 1);
    const std::uint64_t order = bytes.get(5, 1);
    if ((file_class != 1 && file_class != 2) || (order != 1 && order != 2)) {
        return failed("an ELF file of unknown class or byte order");
    }
    ElfLayout layout;
    layout.wide = file_class == 2;
    layout.word = layout.wide ? 8 : 4;
    bytes.set_big_endian(order == 2);
    if (Problem problem = read_segments(bytes, layout)) {
        return failed(std::move(*problem));
    }
    LibraryTable table;
    if (!layout.dynamic) {
        // Nothing for the dynamic loader: it exports nothing.
        return {table, ""};
    }
    Dynamic dynamic;
    if (Problem problem = read_dynamic(bytes, layout, dynamic)) {
        return failed(std::move(*problem));
    }
    if (!dynamic.strings || !dynamic.string_size) {
        return dynamic.symbols ? failed("an ELF file with symbols but no string table") : TableReading{table, ""};
    }
    const std::optional<std::uint64_t> strings = file_offset(layout.loads, *dynamic.strings);
    if (!strings) {
        return failed("an ELF file whose string table lies outside it");
    }
    const Strings place{*strings, plus(*strings, *dynamic.string_size)};
    for (const std::uint64_t name : dynamic.needed) {
        table.needed.push_back(bytes.string_at(plus(place.begin, name), place.end));
    }
    if (bytes.bad()) {
        return failed("an ELF file whose needed libraries' names lie outside its string table");
    }
    if (dynamic.symbols) {
        if (Problem problem = read_symbols(bytes, layout, dynamic, place, table.exports)) {
            return failed(std::move(*problem));
        }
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
    const auto section = std::find_if(sections.begin(), sections.end(), [address](const Section& each) {
        return address >= each.address && address - each.address < each.size;
    });
    if (section == sections.end()) {
        return std::nullopt;
    }
    return Place{plus(section->offset, address - section->address), plus(section->offset, section->size)};
}

// The most descriptors of an import directory read.
constexpr std::uint64_t max_imports = 4096;

// Where a PE image's parts are: its sections, and the two directories read.
struct PeLayout {
    std::vector<Section> sections;
    std::uint64_t exports = 0;  // the export directory's address, or 0
    std::uint64_t imports = 0;  // the import directory's
};

Problem read_pe_headers(Bytes& bytes, PeLayout& layout) {
    const std::uint64_t signature = bytes.get(0x3C, 4);
    if (bytes.bad() || bytes.get(signature, 4) != 0x00004550U) {
        return "an MZ file that is not a PE image";
    }
    const std::uint64_t coff = signature + 4;
    const std::uint64_t section_count = bytes.get(coff + 2, 2);
    const std::uint64_t optional_size = bytes.get(coff + 16, 2);
    const std::uint64_t optional = coff + 20;
    const std::uint64_t magic = bytes.get(optional, 2);
    constexpr std::uint64_t pe32 = 0x10B;
    constexpr std::uint64_t pe32_plus = 0x20B;
    if (bytes.bad() || (magic != pe32 && magic != pe32_plus)) {
        return "a PE image with no optional header of a known kind";
    }
    const std::uint64_t directory_count = bytes.get(optional + (magic == pe32 ? 92 : 108), 4);
    const std::uint64_t directories = optional + (magic == pe32 ? 96 : 112);
    const std::uint64_t section_table = optional + optional_size;
    for (std::uint64_t i = 0; i < section_count; ++i) {
        const std::uint64_t at = element(section_table, i, 40);
        layout.sections.push_back({bytes.get(at + 12, 4), bytes.get(at + 16, 4), bytes.get(at + 20, 4)});
    }
    // Directory 0 holds the exports, 1 the imports; an image may have fewer.
    layout.exports = directory_count > 0 ? bytes.get(directories, 4) : 0;
    layout.imports = directory_count > 1 ? bytes.get(directories + 8, 4) : 0;
    if (bytes.bad()) {
        return "a PE image whose headers are cut short";
    }
    return std::nullopt;
}

Problem read_pe_exports(Bytes& bytes, const PeLayout& layout, std::vector<std::string>& exports) {
    const std::optional<Place> directory = place_of(layout.sections, layout.exports);
    if (!directory) {
        return "a PE image whose export directory lies outside it";
    }
    const std::uint64_t function_count = bytes.get(directory->offset + 20, 4);
    const std::uint64_t name_count = bytes.get(directory->offset + 24, 4);
    const std::optional<Place> names = place_of(layout.sections, bytes.get(directory->offset + 32, 4));
    const std::optional<Place> ordinals = place_of(layout.sections, bytes.get(directory->offset + 36, 4));
    if (bytes.bad() || (name_count > 0 && (!names || !ordinals))) {
        return "a PE image whose export directory is cut short";
    }
    for (std::uint64_t i = 0; i < name_count; ++i) {
        const std::uint64_t name_at = element(names->offset, i, 4);
        const std::uint64_t ordinal_at = element(ordinals->offset, i, 2);
        if (name_at >= names->end || ordinal_at >= ordinals->end) {
            return "a PE image whose export names lie outside their section";
        }
        const std::optional<Place> name = place_of(layout.sections, bytes.get(name_at, 4));
        const std::uint64_t ordinal = bytes.get(ordinal_at, 2);
        std::string text = name ? bytes.string_at(name->offset, name->end) : std::string();
        if (bytes.bad() || !name) {
            return "a PE image whose export names lie outside it";
        }
        // A name whose ordinal has no function the loader cannot find.
        if (ordinal < function_count) {
            exports.push_back(std::move(text));
        }
    }
    return std::nullopt;
}

Problem read_pe_imports(Bytes& bytes, const PeLayout& layout, std::vector<std::string>& needed) {
    const std::optional<Place> directory = place_of(layout.sections, layout.imports);
    if (!directory) {
        return "a PE image whose import directory lies outside it";
    }
    // Descriptors of 20 bytes, up to one of zeros; its fourth word is the
    // address of the library's name.
    for (std::uint64_t i = 0; i < max_imports; ++i) {
        const std::uint64_t at = element(directory->offset, i, 20);
        std::array<std::uint64_t, 5> fields{};
        for (std::size_t field = 0; field < fields.size(); ++field) {
            fields.at(field) = bytes.get(at + field * 4, 4);
        }
        if (bytes.bad()) {
            return "a PE image whose import directory is cut short";
        }
        if (std::all_of(fields.begin(), fields.end(), [](std::uint64_t value) { return value == 0; })) {
            return std::nullopt;
        }
        const std::optional<Place> name = place_of(layout.sections, fields[3]);
        std::string text = name ? bytes.string_at(name->offset, name->end) : std::string();
        if (!name || bytes.bad()) {
            return "a PE image whose imported libraries' names lie outside it";
        }
        needed.push_back(std::move(text));
    }
    return "a PE image whose import directory has no end";
}

TableReading read_pe(Bytes& bytes) {
    PeLayout layout;
    if (Problem problem = read_pe_headers(bytes, layout)) {
        return failed(std::move(*problem));
    }
    LibraryTable table;
    if (layout.exports != 0) {
        if (Problem problem = read_pe_exports(bytes, layout, table.exports)) {
            return failed(std::move(*problem));
        }
    }
    if (layout.imports != 0) {
        if (Problem problem = read_pe_imports(bytes, layout, table.needed)) {
            return failed(std::move(*problem));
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

}  // namespace vistrel::probe::driver_file

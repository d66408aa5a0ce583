// SPDX-License-Identifier: MIT
// Where a driver raises, read from its source file: the tests and the fuzzer
// check that each message names a line that raises in the function called.
//
// The rule is plain, and it is the one the driver's source keeps: an exported
// function is defined from a line starting "VISTREL_API" to the next line
// that is "}" alone (or on that one line), and a line of its body raises when
// it holds RAISE_ERROR(<text>) or the null test RETURN_IF_NO_CONTEXT(...),
// which raises no_context. Text after "//" is a comment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vistrel_host {

// The texts of the messages, each with the name the driver's source gives it
// in RAISE_ERROR(<name>): the one list of them on the host side.
struct DriverText {
    std::string_view name;
    std::string_view text;
};

inline constexpr DriverText malloc_failed{"malloc_failed", "malloc failed"};
inline constexpr DriverText too_high_camera_number{"too_high_camera_number", "requested too high camera number"};
inline constexpr DriverText negative_camera_number{"negative_camera_number", "requested negative camera number"};
inline constexpr DriverText no_context{"no_context", "no CamContext specified (NULL argument)"};
inline constexpr DriverText not_implemented{"not_implemented", "Function not implemented."};

struct RaiseSite {
    std::string function;  // the exported function whose body holds it
    int line = 0;          // 1-based
    std::string raises;    // the text's name (DriverText::name)
};

// The raise sites of driver source `text`, in the order of the file.
std::vector<RaiseSite> raise_sites(std::string_view text);

// The raise sites of the driver source at `path`; sets `error` and returns
// none when the file cannot be read.
std::vector<RaiseSite> read_raise_sites(const std::string& path, std::string& error);

// The site of `function` at `line`, or null when that line raises nothing in
// its body.
const RaiseSite* find_raise_site(const std::vector<RaiseSite>& sites, std::string_view function, int line);

// The site of `function` that raises `text`, or null when it has none.
const RaiseSite* find_raise_site(const std::vector<RaiseSite>& sites, std::string_view function,
                                 const DriverText& text);

}  // namespace vistrel_host

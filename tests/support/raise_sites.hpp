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

#include "family_texts.hpp"

namespace vistrel_host {

// The texts of the messages, each with the name the driver's source gives it
// in RAISE_ERROR(<name>), come from the contract (family_texts.hpp).
using vistrel_contract::DriverText;
using vistrel_contract::malloc_failed;
using vistrel_contract::negative_camera_number;
using vistrel_contract::no_context;
using vistrel_contract::not_implemented;
using vistrel_contract::too_high_camera_number;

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

// SPDX-License-Identifier: MIT
// Where a driver raises, as the build read it from the driver's source: the
// tests and the fuzzer check that each message names a line of a statement
// that raises its text in the function called.
//
// clang parses the source and raise_sites.jq finds, in the body of each
// function of the interface, every call passed one of the texts of
// vistrel_driver.hpp; raise_sites.cmake writes them as a table, one line
// "<function> <first line> <last line> <text name>" per raising statement,
// whatever the layout of the source. This reads that table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "family_texts.hpp"

namespace vistrel::test {

// The texts of the messages, each with the name vistrel_driver.hpp gives it
// (vistrel::driver::<name>), by which a raise names it, come from the
// contract (family_texts.hpp).
using vistrel::contract::DriverText;
using vistrel::contract::malloc_failed;
using vistrel::contract::negative_camera_number;
using vistrel::contract::no_context;
using vistrel::contract::not_implemented;
using vistrel::contract::too_high_camera_number;

struct RaiseSite {
    std::string function;  // the exported function whose body holds it
    int line = 0;          // the first line of the raising statement, 1-based
    int last_line = 0;     // its last line: a message may name any line between
    std::string raises;    // the text's name (DriverText::name)
};

// The raise sites of table `text`; sets `error` and returns none when a line
// of it is not "<function> <first line> <last line> <text name>".
std::vector<RaiseSite> raise_sites(std::string_view text, std::string& error);

// The raise sites of the table at `path`; sets `error` and returns none when
// the file cannot be read or is not such a table.
std::vector<RaiseSite> read_raise_sites(const std::string& path, std::string& error);

// The site of `function` whose statement spans `line`, or null when that
// line raises nothing in its body.
const RaiseSite* find_raise_site(const std::vector<RaiseSite>& sites, std::string_view function, int line);

// The site of `function` that raises `text`, or null when it has none.
const RaiseSite* find_raise_site(const std::vector<RaiseSite>& sites, std::string_view function,
                                 const DriverText& text);

}  // namespace vistrel::test

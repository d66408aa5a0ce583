// SPDX-License-Identifier: MIT
// The reader of where a driver's source raises. The build reads the raise
// sites of raise_sites_fixture.cpp, a source laid out as no formatter would:
// a raise counts in the body of a function of the interface only, whatever
// the lines its signature and statements take, and a comment raises nothing.
#include "raise_sites.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::test {
namespace {

using vistrel::test::RaiseSite;

// The line of the fixture that ends in each "// <marker>".
std::map<std::string, int> fixture_markers() {
    std::map<std::string, int> markers;
    std::ifstream file(VISTREL_FIXTURE_SOURCE);
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        const std::size_t open = line.rfind("// <");
        if (open != std::string::npos && line.ends_with(">")) {
            markers[line.substr(open + 4, line.size() - open - 5)] = number;
        }
    }
    return markers;
}

TEST(RaiseSites, AreTheRaisingStatementsInTheBodiesOfTheInterfacesFunctions) {
    if (!std::string_view(VISTREL_RAISE_SITES_REASON).empty()) {
        GTEST_SKIP() << VISTREL_RAISE_SITES_REASON;
    }
    std::string error;
    const std::vector<RaiseSite> sites = vistrel::test::read_raise_sites(VISTREL_FIXTURE_RAISE_SITES, error);
    ASSERT_EQ("", error);
    std::map<std::string, int> at = fixture_markers();

    ASSERT_EQ(4U, sites.size());
    const auto expect_site = [&](const RaiseSite& site, std::string_view function, int first, int last,
                                 std::string_view raises) {
        EXPECT_EQ(function, site.function);
        EXPECT_EQ(first, site.line) << site.function << " " << site.raises;
        EXPECT_EQ(last, site.last_line) << site.function << " " << site.raises;
        EXPECT_EQ(raises, site.raises);
    };
    expect_site(sites[0], "vistrel_startup", at["one line"], at["one line"], "not_implemented");
    expect_site(sites[1], "vistrel_startup", at["one line"], at["one line"], "no_context");
    expect_site(sites[2], "vistrel_shutdown", at["macro first"], at["macro last"], "negative_camera_number");
    expect_site(sites[3], "vistrel_shutdown", at["call first"], at["call last"], "too_high_camera_number");

    EXPECT_EQ(&sites[2], vistrel::test::find_raise_site(sites, "vistrel_shutdown", at["macro first"] + 1));
    EXPECT_EQ(nullptr, vistrel::test::find_raise_site(sites, "vistrel_shutdown", at["one line"]));
    EXPECT_EQ(&sites[1], vistrel::test::find_raise_site(sites, "vistrel_startup", vistrel::contract::no_context));
    EXPECT_EQ(nullptr, vistrel::test::find_raise_site(sites, "vistrel_get_num_cameras", vistrel::contract::no_context));
}

TEST(RaiseSites, TableOfAnotherFormIsRefused) {
    for (const std::string_view table :
         {"f 3 4\n", "f 3 4 no_context extra\n", "f 0 1 no_context\n", "f 4 3 no_context\n", "f x 3 no_context\n"}) {
        std::string error;
        EXPECT_TRUE(vistrel::test::raise_sites(table, error).empty()) << table;
        EXPECT_NE("", error) << table;
    }
    std::string error;
    EXPECT_EQ(2U, vistrel::test::raise_sites("f 3 3 no_context\ng 4 6 malloc_failed\n", error).size());
    EXPECT_EQ("", error);
}

}  // namespace
}  // namespace vistrel::test

// SPDX-License-Identifier: MIT
// The reader of where a driver's source raises, on small sources that show
// its rule: a raise counts inside the body of an exported function only, a
// body ends at a lone closing brace, and comments do not raise.
#include "raise_sites.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace vistrel_test {
namespace {

using vistrel_host::RaiseSite;

constexpr std::string_view source = R"(#define RETURN_IF_NO_CONTEXT(context) \
    if ((context) == nullptr) { RAISE_ERROR(no_context); return; }
void helper() { RAISE_ERROR(malloc_failed); }
VISTREL_API void VISTREL_CALL one_line(void) { RAISE_ERROR(not_implemented); }
VISTREL_API void VISTREL_CALL two_raises(CamContext* context,
                                         std::int32_t number) {
    RETURN_IF_NO_CONTEXT(context);  // RAISE_ERROR(malloc_failed)
    // RAISE_ERROR(malloc_failed);
    if (number < 0) {
        RAISE_ERROR(negative_camera_number);
    }
}
    RAISE_ERROR(too_high_camera_number);
VISTREL_API void VISTREL_CALL silent(void) {}
)";

TEST(RaiseSites, AreTheRaisesInTheBodiesOfExportedFunctions) {
    const std::vector<RaiseSite> sites = vistrel_host::raise_sites(source);

    ASSERT_EQ(3U, sites.size());
    EXPECT_EQ("one_line", sites[0].function);
    EXPECT_EQ(4, sites[0].line);
    EXPECT_EQ("not_implemented", sites[0].raises);
    EXPECT_EQ("two_raises", sites[1].function);
    EXPECT_EQ(7, sites[1].line);
    EXPECT_EQ("no_context", sites[1].raises);
    EXPECT_EQ("two_raises", sites[2].function);
    EXPECT_EQ(10, sites[2].line);
    EXPECT_EQ("negative_camera_number", sites[2].raises);

    EXPECT_NE(nullptr, vistrel_host::find_raise_site(sites, "two_raises", 10));
    EXPECT_EQ(nullptr, vistrel_host::find_raise_site(sites, "one_line", 10));
    EXPECT_EQ(&sites[1], vistrel_host::find_raise_site(sites, "two_raises", vistrel_host::no_context));
    EXPECT_EQ(nullptr, vistrel_host::find_raise_site(sites, "silent", vistrel_host::no_context));
}

}  // namespace
}  // namespace vistrel_test

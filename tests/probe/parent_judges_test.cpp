// SPDX-License-Identifier: MIT
// The clauses judged in the parent each have the one judge the probe
// registers, and the probe registers no judge for any other.
#include "parent_judges.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "clauses.hpp"

namespace vistrel::test {
namespace {

TEST(ParentJudges, EachClauseJudgedInTheParentHasOneJudge) {
    const auto judges = vistrel::probe::parent_judges();
    for (const vistrel::contract::ClauseRow& row : vistrel::contract::clause_rows()) {
        SCOPED_TRACE(row.id);
        const auto registered =
            std::count_if(judges.begin(), judges.end(), [&row](const auto& judge) { return judge.id == row.id; });
        EXPECT_EQ(registered, row.judged_in == vistrel::contract::JudgedIn::parent ? 1 : 0);
    }
    for (const vistrel::probe::ParentJudge& judge : judges) {
        EXPECT_NE(vistrel::contract::find_clause(judge.id), nullptr) << judge.id;
    }
}

TEST(ParentJudges, ARowWithNoJudgeFails) {
    const vistrel::contract::ClauseRow unjudged{
        "no-such-clause", vistrel::contract::JudgedIn::parent,
        [](const vistrel::contract::StatementFacts&) { return std::string("x"); }};
    const vistrel::contract::ClauseResult result = vistrel::probe::judge_in_parent(unjudged, {}, {});
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.detail, "the probe has no judge for this clause");
}

}  // namespace
}  // namespace vistrel::test

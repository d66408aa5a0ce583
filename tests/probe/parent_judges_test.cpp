// SPDX-License-Identifier: MIT
// The clauses judged in the parent each have the one judge the probe
// registers, and the probe registers no judge for any other.
#include "parent_judges.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "clauses.hpp"

namespace vistrel_test {
namespace {

TEST(ParentJudges, EachClauseJudgedInTheParentHasOneJudge) {
    const auto judges = vistrel_probe::parent_judges();
    for (const vistrel_contract::ClauseRow& row : vistrel_contract::clause_rows()) {
        SCOPED_TRACE(row.id);
        const auto registered =
            std::count_if(judges.begin(), judges.end(), [&row](const auto& judge) { return judge.id == row.id; });
        EXPECT_EQ(registered, row.judged_in == vistrel_contract::JudgedIn::parent ? 1 : 0);
    }
    for (const vistrel_probe::ParentJudge& judge : judges) {
        EXPECT_NE(vistrel_contract::find_clause(judge.id), nullptr) << judge.id;
    }
}

TEST(ParentJudges, ARowWithNoJudgeFails) {
    const vistrel_contract::ClauseRow unjudged{
        "no-such-clause", vistrel_contract::JudgedIn::parent,
        [](const vistrel_contract::StatementFacts&) { return std::string("x"); }};
    const vistrel_contract::ClauseResult result = vistrel_probe::judge_in_parent(unjudged, {}, {});
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.detail, "the probe has no judge for this clause");
}

}  // namespace
}  // namespace vistrel_test

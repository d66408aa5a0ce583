// SPDX-License-Identifier: MIT
// The family's contract, the very clauses vistrel-probe --check runs in its
// children, against the blank driver: every clause passes, run together and
// run alone. The
// only test of its program, since its first clause needs a driver that no
// call has failed in yet.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clauses.hpp"
#include "driver_under_test.hpp"

namespace vistrel::test {
namespace {

TEST(Contract, EveryClausePassesOnTheBlankDriver) {
    ASSERT_TRUE(driver_is_complete());
    std::string error;
    std::optional<vistrel::host::DriverLibrary> library = vistrel::host::DriverLibrary::load(driver_path(), error);
    ASSERT_TRUE(library.has_value()) << error;

    const std::vector<vistrel::contract::ClauseResult> clauses = vistrel::contract::check_contract(*library);

    std::vector<std::string_view> in_child;
    for (const vistrel::contract::ClauseRow& row : vistrel::contract::clause_rows()) {
        if (row.judged_in == vistrel::contract::JudgedIn::child) {
            in_child.push_back(row.id);
        }
    }
    ASSERT_EQ(in_child.size(), clauses.size());
    for (std::size_t i = 0; i < clauses.size(); ++i) {
        EXPECT_EQ(in_child[i], clauses[i].name);
        EXPECT_TRUE(clauses[i].passed) << clauses[i].name << ": " << clauses[i].statement << ": " << clauses[i].detail;
    }

    // Alone, each clause makes the calls it needs and comes to the same; all
    // but the first, which holds only before any failure.
    for (const vistrel::contract::ClauseResult& clause : clauses) {
        if (clause.name == "fresh-state") {
            continue;
        }
        SCOPED_TRACE(clause.name);
        const std::optional<vistrel::contract::ClauseResult> alone =
            vistrel::contract::check_clause(*library, clause.name);
        ASSERT_TRUE(alone.has_value());
        EXPECT_EQ(clause.name, alone->name);
        EXPECT_EQ(clause.statement, alone->statement);
        EXPECT_TRUE(alone->passed) << alone->detail;
    }
    EXPECT_FALSE(vistrel::contract::check_clause(*library, "no-such-clause").has_value());
    // A clause judged in the parent has no judge here.
    EXPECT_FALSE(vistrel::contract::check_clause(*library, "exports").has_value());
}

}  // namespace
}  // namespace vistrel::test

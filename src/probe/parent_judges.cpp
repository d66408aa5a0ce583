// SPDX-License-Identifier: MIT
#include "parent_judges.hpp"

#include <algorithm>
#include <string>

namespace vistrel::probe {
namespace {

using contract::ClauseBuilder;

std::string names_of(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// Judged on the file's table: the driver's code cannot change what that
// says, whatever it sends from its run.
void exports(const CheckRuns& runs, ClauseBuilder& clause) {
    const ExportFacts& exports = runs.exports;
    if (!exports.file) {
        return;
    }
    if (!exports.file->missing) {
        clause.fail("its export table cannot be read: " + exports.file->error);
        return;
    }
    if (!exports.file->missing->empty()) {
        clause.fail(std::to_string(exports.file->missing->size()) + " missing: " + names_of(*exports.file->missing));
    } else if (exports.disagreement) {
        clause.fail("the file and the loader disagree: " + *exports.disagreement);
    }
    // A host sees nothing of the driver's but the interface: a name beyond
    // it (a helper, a weak symbol of the C++ library) may clash with the
    // host's own.
    if (!exports.file->beyond.empty()) {
        clause.fail(std::to_string(exports.file->beyond.size()) +
                    " exported beyond the interface: " + names_of(exports.file->beyond));
    }
}

void camera_operations(const CheckRuns& runs, ClauseBuilder& clause) {
    const tasks::CameraMap& map = runs.camera_map;
    if (!map.opened && !map.failure) {
        // No camera to call the operations on: nothing was judged.
        clause.skip("no camera could be opened: " + map.detail);
        return;
    }
    if (map.failure) {
        clause.fail("opening camera 0 " + *map.failure);
    }
    for (const sandbox::OperationVerdict& operation : map.operations) {
        if (operation.verdict == sandbox::Verdict::violation) {
            clause.fail(operation.name + ": " + operation.detail);
        }
    }
}

// A camera that cannot work: the map's contradictions (camera_map.hpp).
void working_camera(const CheckRuns& runs, ClauseBuilder& clause) {
    const tasks::CameraMap& map = runs.camera_map;
    if (!map.opened) {
        clause.skip("no camera could be opened: " + map.detail);
        return;
    }
    for (const auto& [operation, why] : map.contradictions) {
        std::string failure = operation;
        failure += " is ";
        failure += tasks::verdict_text(map.verdict_of(operation));
        failure += ", but " + why;
        clause.fail(failure);
    }
}

void unload(const CheckRuns& runs, ClauseBuilder& clause) {
    for (const std::string& failure : runs.unload_failures) {
        clause.fail(failure);
    }
}

void contained(const CheckRuns& runs, ClauseBuilder& clause) {
    for (const std::string& finding : runs.findings) {
        clause.fail(finding);
    }
}

constexpr ParentJudge judges[] = {
    {"exports", &exports},
    {"camera-operations", &camera_operations},
    {"working-camera", &working_camera},
    {"unload", &unload},
    {"contained", &contained},
};

}  // namespace

std::span<const ParentJudge> parent_judges() { return judges; }

contract::ClauseResult judge_in_parent(const contract::ClauseRow& row, const CheckRuns& runs,
                                       const contract::StatementFacts& facts) {
    ClauseBuilder clause(row.id, row.statement(facts));
    const auto* const found = std::find_if(std::begin(judges), std::end(judges),
                                           [&row](const ParentJudge& judge) { return judge.id == row.id; });
    if (found == std::end(judges)) {
        clause.fail("the probe has no judge for this clause");
    } else {
        found->judge(runs, clause);
    }
    return clause.finish();
}

}  // namespace vistrel::probe

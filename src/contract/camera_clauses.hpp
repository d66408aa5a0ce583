// SPDX-License-Identifier: MIT
// The judges of the clauses about a working camera: its frame buffers, its
// properties, its stream of frames, and the blocks its contexts leave. Each
// opens camera 0 in a session of its own (camera_session.hpp); with no
// camera, or nothing to judge, the clause is skipped and says why. The
// table of clauses (clauses.cpp) holds their ids and statements.
#pragma once

#include <chrono>
#include <string>

#include "clause_builder.hpp"
#include "vistrel_host.hpp"

namespace vistrel::contract {

// The property numbers the properties clause tries: from 0 up to this one,
// not included.
inline constexpr std::int32_t property_bound = 32;
// The grabs the streaming clause makes after start.
inline constexpr int stream_grabs = 5;
// The contexts the leak clause opens and deletes, and the refusals it asks for.
inline constexpr int leak_rounds = 32;

// What the judges tell the checker: the call that overran the bound, if one
// did (the driver then still runs it, and stays loaded).
struct CameraJudgement {
    std::string blocked;
};

CameraJudgement judge_frame_buffers(ClauseBuilder& clause, const host::DriverFunctions& driver,
                                    std::chrono::milliseconds bound);
CameraJudgement judge_properties(ClauseBuilder& clause, const host::DriverFunctions& driver,
                                 std::chrono::milliseconds bound);
CameraJudgement judge_streaming(ClauseBuilder& clause, const host::DriverFunctions& driver,
                                std::chrono::milliseconds bound);
CameraJudgement judge_leaks(ClauseBuilder& clause, const host::DriverFunctions& driver,
                            std::chrono::milliseconds bound);

}  // namespace vistrel::contract

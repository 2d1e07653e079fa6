// The level's mission objectives, as the HUD and the objective hooks see them. Made at level set-up
// from the level's objective data; linked to the objectives that depend on them.
#pragma once

#include <cstdint>
#include <vector>

namespace kov::player {

inline constexpr int32_t kObjectiveCompletesLevel = 2;

struct MissionObjective {
    int32_t TextNumber = 0;
    int32_t State = 0;  // 1 to 4
    int32_t CompletionText = 0;
    int32_t CompletionKind = 0;  // 2: completing it completes the level
    struct Dependant {
        MissionObjective* Objective = nullptr;
        int32_t Flags = 0;
    };
    std::vector<Dependant> Dependants;

    void AddDependant(MissionObjective* objective, int32_t flags);
};

MissionObjective* CreateMissionObjective(int32_t textNumber, int32_t state, int32_t completionText,
                                         int32_t completionKind);
void DeleteMissionObjective(MissionObjective* objective);

}  // namespace kov::player

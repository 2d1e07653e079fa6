#include "player/mission_objective.h"

#include "shell/core/call_log.h"

namespace kov::player {

void MissionObjective::AddDependant(MissionObjective* objective, int32_t flags) {
    shell::LogServiceCall("MissionObjective::AddDependant");
    if (objective != nullptr) Dependants.push_back({objective, flags});
}

MissionObjective* CreateMissionObjective(int32_t textNumber, int32_t state, int32_t completionText,
                                         int32_t completionKind) {
    shell::LogServiceCall("CreateMissionObjective");
    auto* objective = new MissionObjective;
    objective->TextNumber = textNumber;
    objective->State = state;
    objective->CompletionText = completionText;
    objective->CompletionKind = completionKind;
    return objective;
}

void DeleteMissionObjective(MissionObjective* objective) {
    delete objective;
}

}  // namespace kov::player

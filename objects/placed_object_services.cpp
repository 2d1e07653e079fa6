#include "objects/placed_object_services.h"

#include "objects/track_controller.h"
#include "player/mission_objective.h"
#include "shell/core/call_log.h"
#include "sound/sound_system.h"

namespace kov::objects {
namespace {

struct ServicesState {
    int32_t lastAttacker = 0;
    int32_t lastMessage = 0;
    int32_t messages = 0;
};

ServicesState& State() {
    static ServicesState state;
    return state;
}

}  // namespace

void RevealObjective(player::MissionObjective* objective) {
    shell::LogServiceCall("RevealObjective");
    if (objective != nullptr && (objective->State == 1 || objective->State == 2)) objective->State += 2;
}

void UnlockObjective(player::MissionObjective* objective) {
    shell::LogServiceCall("UnlockObjective");
    if (objective != nullptr && (objective->State == 2 || objective->State == 4)) objective->State -= 1;
}

void CompleteObjective(player::MissionObjective* objective) {
    shell::LogServiceCall("CompleteObjective");
    if (objective != nullptr) objective->State = 5;
}

void ResetObjective(player::MissionObjective* objective) {
    shell::LogServiceCall("ResetObjective");
    (void)objective;
}

int32_t GetObjectiveState(const player::MissionObjective* objective) {
    return objective != nullptr ? objective->State : 0;
}

void SetObjectiveState(player::MissionObjective* objective, int32_t state) {
    if (objective != nullptr && state >= 1 && state <= 5) objective->State = state;
}

void ShowAndLogMessage(int32_t textId) {
    shell::LogServiceCall("ShowAndLogMessage");
    State().lastMessage = textId;
    ++State().messages;
}

int32_t LastMessageShown() {
    return State().lastMessage;
}

int32_t MessagesShown() {
    return State().messages;
}

void SetLastAttackerId(int32_t id) {
    State().lastAttacker = id;
}

int32_t LastAttackerId() {
    return State().lastAttacker;
}

int32_t LocalPlayerNetworkId() {
    return 0;
}

int32_t BreakableLightsOption() {
    return 0;
}

void StartTrackSound(TrackSound* sound, const shell::Vector3*) {
    shell::LogServiceCall("StartTrackSound");
    if (sound != nullptr) sound->Flags |= kTrackSoundPlaying;
}

void UpdateTrackSound(TrackSound* sound, const shell::Vector3*) {
    shell::LogServiceCall("UpdateTrackSound");
    (void)sound;
}

void StopTrackSound(TrackSound* sound) {
    shell::LogServiceCall("StopTrackSound");
    if (sound == nullptr) return;
    sound->Flags &= ~kTrackSoundPlaying;
    if (sound->SoundHandle != kNoTrackSoundHandle) sound::Sound_Stop(sound->SoundHandle);
    sound->TimeLeft = 0;
}

void ResetPlacedObjectServices() {
    State() = ServicesState{};
}

}  // namespace kov::objects

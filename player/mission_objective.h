// The level's mission objectives. Made at level set-up from the level's objective data, in the order
// the level gives them, and linked to the objectives that depend on them; driven by the objective
// hooks. Completing one shows its completion text and can reveal the next objective of the list or
// complete the level. The list holds only the objectives of the level loaded now: an objective leaves
// it when it is deleted, the whole list is emptied when the level ends, and a restart puts every one
// back to the state it was made with. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace kov::player {

// States.
inline constexpr int32_t kObjectiveHidden = 1;
inline constexpr int32_t kObjectiveHiddenLocked = 2;
inline constexpr int32_t kObjectiveShown = 3;
inline constexpr int32_t kObjectiveShownLocked = 4;
inline constexpr int32_t kObjectiveComplete = 5;

// Kinds on completion.
inline constexpr int32_t kObjectiveRevealsNext = 1;
inline constexpr int32_t kObjectiveCompletesLevel = 2;

// Dependant flags.
inline constexpr int32_t kDependantReveal = 1;
inline constexpr int32_t kDependantUnlock = 2;

class MissionObjective {
public:
    // Appended to the list of objectives.
    MissionObjective(int32_t descriptionId, int32_t state, int32_t completionId, int32_t kindOnCompletion);
    // Taken out of the list.
    ~MissionObjective();
    MissionObjective(const MissionObjective&) = delete;
    MissionObjective& operator=(const MissionObjective&) = delete;

    void AddDependant(MissionObjective* objective, int32_t flags);
    void SetState(int32_t state);
    // From hidden to shown (keeping the lock), posting the description.
    void Reveal();
    void Unlock();

    int32_t DescriptionId() const { return descriptionId_; }
    int32_t CompletionId() const { return completionId_; }
    int32_t KindOnCompletion() const { return kindOnCompletion_; }
    int32_t State() const { return state_; }
    int32_t InitialState() const { return initialState_; }
    bool DescriptionShown() const { return descriptionShown_; }
    bool CompletionShown() const { return completionShown_; }

    struct Dependant {
        MissionObjective* Objective = nullptr;
        int32_t Flags = 0;
    };
    const std::vector<Dependant>& Dependants() const { return dependants_; }

private:
    friend void ForgetDependant(MissionObjective* gone);
    int32_t descriptionId_ = 0;
    int32_t completionId_ = 0;
    int32_t kindOnCompletion_ = 0;
    int32_t state_ = kObjectiveHidden;
    int32_t initialState_ = kObjectiveHidden;
    bool descriptionShown_ = false;
    bool completionShown_ = false;
    std::vector<Dependant> dependants_;
};

// The level set-up's way in and out (the objectives live on the heap).
MissionObjective* CreateMissionObjective(int32_t descriptionId, int32_t state, int32_t completionId,
                                         int32_t kindOnCompletion);
void DeleteMissionObjective(MissionObjective* objective);

// The objective hooks' requests, save and load. Null objectives are ignored (state 0).
void CompleteObjective(MissionObjective* objective);
void RevealObjective(MissionObjective* objective);
void UnlockObjective(MissionObjective* objective);
int32_t GetObjectiveState(const MissionObjective* objective);
void SetObjectiveState(MissionObjective* objective, int32_t state);
// Back to the state it was made with (its hook is destroyed).
void ResetObjective(MissionObjective* objective);

// The objectives of the level in creation order.
const std::vector<MissionObjective*>& MissionObjectives();
// Level restart: every objective back to its first state.
void ResetMissionObjectives();
// Level end: the list forgets every objective (their owners delete them).
void EmptyMissionObjectiveList();

}  // namespace kov::player

/*
 * Keeps the level's objectives in one creation-ordered list and moves them between hidden, shown
 * and complete, with a lock that bars completion. Requests come through free functions that ignore
 * null; CompleteObjective is the one that spreads, revealing the following entry or flagging the
 * level completed, then revealing or unlocking linked dependants. Text is posted only on a reveal
 * or a completion, so setting or resetting a state is silent. The list holds plain pointers and
 * owns nothing.
 */
#include "player/mission_objective.h"

#include <algorithm>

#include "player/hud_gadgets.h"
#include "player/language_texts.h"
#include "shell/core/refstring.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

std::vector<MissionObjective*>& List() {
    static std::vector<MissionObjective*> list;
    return list;
}

void PostText(int32_t textId) {
    // The reference obtained here is given back once the text is posted; a null result has none to
    // release.
    shell::RefCountedString* text = GetLanguageTextObject(textId);
    PostTextReportObject(text);
    if (text != nullptr) text->R_Release();
}

}  // namespace

// An objective deleted before the one that names it as a dependant leaves no dangling link.
void ForgetDependant(MissionObjective* gone) {
    // Only listed objectives are searched. After EmptyMissionObjectiveList this finds nothing,
    // which deletion can bear because the destructor never follows a link.
    for (MissionObjective* o : List())
        std::erase_if(o->dependants_,
                      [gone](const MissionObjective::Dependant& d) { return d.Objective == gone; });
}

MissionObjective::MissionObjective(int32_t descriptionId, int32_t state, int32_t completionId,
                                   int32_t kindOnCompletion)
    : descriptionId_(descriptionId),
      completionId_(completionId),
      kindOnCompletion_(kindOnCompletion),
      initialState_(state) {
    // 0 is none of the five states, so SetState sees a change and works out the shown flags from
    // the starting state. No text is posted, even for an objective made as shown.
    state_ = 0;
    SetState(state);
    List().push_back(this);
}

MissionObjective::~MissionObjective() {
    std::erase(List(), this);
    ForgetDependant(this);
}

// Null is dropped here because CompleteObjective follows the links without a check.
void MissionObjective::AddDependant(MissionObjective* objective, int32_t flags) {
    if (objective != nullptr) dependants_.push_back({objective, flags});
}

// The flags follow from the new state alone, so completing an objective also clears its
// description flag.
void MissionObjective::SetState(int32_t state) {
    if (state == state_) return;
    state_ = state;
    descriptionShown_ = state == kObjectiveShown || state == kObjectiveShownLocked;
    completionShown_ = state == kObjectiveComplete;
}

// Only the two hidden states reach the post, so revealing an objective twice shows its description
// once.
void MissionObjective::Reveal() {
    if (state_ == kObjectiveHidden) {
        SetState(kObjectiveShown);
    } else if (state_ == kObjectiveHiddenLocked) {
        SetState(kObjectiveShownLocked);
    } else {
        return;
    }
    PostText(descriptionId_);
}

// Visibility stays as it was: 2 becomes 1 and 4 becomes 3. Other states have no lock to lift.
void MissionObjective::Unlock() {
    if (state_ == kObjectiveHiddenLocked)
        SetState(kObjectiveHidden);
    else if (state_ == kObjectiveShownLocked)
        SetState(kObjectiveShown);
}

MissionObjective* CreateMissionObjective(int32_t descriptionId, int32_t state, int32_t completionId,
                                         int32_t kindOnCompletion) {
    return new MissionObjective(descriptionId, state, completionId, kindOnCompletion);
}

void DeleteMissionObjective(MissionObjective* objective) {
    delete objective;
}

void CompleteObjective(MissionObjective* objective) {
    if (objective == nullptr) return;
    const int32_t state = objective->State();
    if (state == kObjectiveHiddenLocked || state == kObjectiveShownLocked || state == kObjectiveComplete)
        return;
    // Set before the effects, so a link leading back to this objective finds it complete and
    // changes nothing.
    objective->SetState(kObjectiveComplete);
    if (objective->CompletionId() != 0) PostText(objective->CompletionId());
    if (objective->KindOnCompletion() == kObjectiveRevealsNext) {
        // The next of this level's list only: the list never holds an objective of an earlier load.
        const std::vector<MissionObjective*>& list = List();
        auto at = std::find(list.begin(), list.end(), objective);
        // The last objective of the list has no successor, so it reveals none.
        if (at != list.end() && std::next(at) != list.end()) (*std::next(at))->Reveal();
    } else if (objective->KindOnCompletion() == kObjectiveCompletesLevel) {
        world::SetGameFlagBits(world::kGameLevelCompleted);
    }
    // A copy: revealing posts text, which never changes the links, but keep the walk safe all the same.
    const std::vector<MissionObjective::Dependant> dependants = objective->Dependants();
    for (const MissionObjective::Dependant& d : dependants) {
        // With both flags a hidden, locked objective goes from 2 to 4 to 3 and can then be
        // completed. With reveal alone it stops at 4, on show but still refused by
        // CompleteObjective.
        if (d.Flags & kDependantReveal) d.Objective->Reveal();
        if (d.Flags & kDependantUnlock) d.Objective->Unlock();
    }
}

void RevealObjective(MissionObjective* objective) {
    if (objective != nullptr) objective->Reveal();
}

void UnlockObjective(MissionObjective* objective) {
    if (objective != nullptr) objective->Unlock();
}

int32_t GetObjectiveState(const MissionObjective* objective) {
    return objective != nullptr ? objective->State() : 0;
}

// Passes over the lock and posts nothing, so a state can be put back without announcing it again.
void SetObjectiveState(MissionObjective* objective, int32_t state) {
    if (objective != nullptr) objective->SetState(state);
}

void ResetObjective(MissionObjective* objective) {
    if (objective != nullptr) objective->SetState(objective->InitialState());
}

const std::vector<MissionObjective*>& MissionObjectives() {
    return List();
}

void ResetMissionObjectives() {
    for (MissionObjective* o : List()) ResetObjective(o);
}

// Frees nothing. Deleting an objective afterwards is still fine for the list, as erasing an absent
// pointer does nothing.
void EmptyMissionObjectiveList() {
    List().clear();
}

}  // namespace kov::player

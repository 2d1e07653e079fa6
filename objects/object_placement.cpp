/*
 * Shared steps for creating and releasing level objects: placing the dynamics block, attaching
 * texture animations to the display block, taking over a track and filling in the near and far
 * hooks. An animation list is owned by the object's data and only lent to the display block, so
 * ShowTxAnims and ReleaseTxAnims work as a pair.
 */
#include "objects/object_placement.h"

#include "objects/track_controller.h"
#include "render/tx_animation.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/near_far.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::objects {

void PlaceObjectDynamics(world::StrategyBlock* block, const shell::Vector3& position, const shell::EulerAngles& angles) {
    if (block == nullptr || block->DynPtr == nullptr) return;
    world::DYNBLOCK& dyn = *block->DynPtr;
    // Previous and current values are set alike, here and for the matrix below, so the placement
    // doesn't look like movement.
    dyn.Position = dyn.PrevPosition = position;
    dyn.OrientEuler = dyn.PrevOrientEuler = angles;
    shell::CreateEulerMatrix(angles, dyn.OrientMat);
    shell::TransposeMatrix(dyn.OrientMat);
    dyn.PrevOrientMat = dyn.OrientMat;
}

void SetTxAnimSequence(world::TxAnimBlock* list, int32_t sequence, int32_t shapeIndex) {
    for (world::TxAnimBlock* record = list; record != nullptr; record = record->Next) {
        record->SequenceIndex = sequence;
        render::SetupTxAnimControl(record, shapeIndex);
    }
}

void ShowTxAnims(world::StrategyBlock* block, world::TxAnimBlock* list) {
    // A list already on the display block is never replaced.
    if (list != nullptr && block->DisplayPtr != nullptr && block->DisplayPtr->ObTxAnimList == nullptr)
        block->DisplayPtr->ObTxAnimList = list;
}

void ReleaseTxAnims(world::StrategyBlock* block, world::TxAnimBlock*& list) {
    // Unhooked only if the display block holds this very list, and before the free, which would
    // otherwise leave it a dangling pointer.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObTxAnimList == list) block->DisplayPtr->ObTxAnimList = nullptr;
    world::FreeShapeTxAnimList(list);
    list = nullptr;
}

TrackController* TakeTrack(TrackController* track, world::StrategyBlock* block) {
    // A track without sections is refused before its owner is touched.
    if (track == nullptr || track->Sections == nullptr || track->SectionCount <= 0) return nullptr;
    track->Owner = block;
    return track;
}

world::BehaviourKindHooks PlacedObjectHooks() {
    world::BehaviourKindHooks hooks;
    hooks.makeNear = [](world::StrategyBlock* b) { world::MakeObjectNear(b); };
    hooks.makeFar = world::MakeObjectFar;
    return hooks;
}

bool IsNetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

}  // namespace kov::objects

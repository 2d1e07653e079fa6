// What the level objects that stand still or follow a track share at creation: the dynamics block put
// at the set-up place, and texture animations switched between sequences.
#pragma once

#include <cstdint>
#include <new>

#include "shell/core/maths.h"
#include "shell/core/memory.h"
#include "world/behaviour_kinds.h"
#include "world/strategy_block.h"

namespace kov::world {
struct TxAnimBlock;
}

namespace kov::objects {

struct TrackController;

// count zeroed records from the counted heap; null for none, or when memory runs out.
template <class T>
T* NewRecords(int32_t count) {
    if (count <= 0) return nullptr;
    void* memory = shell::AllocateMem(sizeof(T) * static_cast<size_t>(count));
    if (memory == nullptr) return nullptr;
    T* records = static_cast<T*>(memory);
    for (int32_t i = 0; i < count; ++i) new (&records[i]) T{};
    return records;
}

// The block's new behaviour data from the counted heap; null, with the block flagged for destruction,
// when memory runs out.
template <class T>
T* NewBehaviourData(world::StrategyBlock* block) {
    void* memory = shell::AllocateMem(sizeof(T));
    if (memory == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    T* data = new (memory) T{};
    block->BehaviourData = data;
    return data;
}

// The set-up's track, its owner now the block, when it has sections to run along; else null.
TrackController* TakeTrack(TrackController* track, world::StrategyBlock* block);
// Hooks with a placed object's near and far switching filled in: near it shows its shape where it
// stands, far it goes.
world::BehaviourKindHooks PlacedObjectHooks();

// The block's dynamics block (when it has one) at the position, its matrix the transposed Euler matrix.
void PlaceObjectDynamics(world::StrategyBlock* block, const shell::Vector3& position, const shell::EulerAngles& angles);
// Every record of the list takes the sequence and is set up again from the shape's animation data.
void SetTxAnimSequence(world::TxAnimBlock* list, int32_t sequence, int32_t shapeIndex);
// Hands the list to the block's display block when that has none.
void ShowTxAnims(world::StrategyBlock* block, world::TxAnimBlock* list);
// Takes the list back from the display block before the list is freed.
void ReleaseTxAnims(world::StrategyBlock* block, world::TxAnimBlock*& list);
// Whether this machine plays a network game.
bool IsNetworkGame();

}  // namespace kov::objects

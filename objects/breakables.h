// Breakable objects (kind 68): level props that shatter into their fragments when their health runs
// out, telling a target as they go. Integrity above 20 makes one that nothing breaks.
#pragma once

#include <cstdint>
#include <span>

#include "player/damage_hook.h"
#include "world/strategy_block.h"

namespace kov::level {
struct BreakableObjectSetup;
}

namespace kov::world {
struct TxAnimBlock;
}

namespace kov::objects {

inline constexpr int32_t kBreakableObjectSaveSize = 44;
// The light kind a breakable object's display block is lit by.
inline constexpr int32_t kBreakableLightKind = 5;

struct BreakableObjectData {
    int32_t Kind = 68;
    int32_t Indestructible = 0;
    world::TxAnimBlock* TxAnims = nullptr;
    int32_t RequestValue = 0;
    world::SBName TargetName;
    world::StrategyBlock* Target = nullptr;  // resolved from the name once the level's blocks exist
};

// Null (the block destroyed) when no record or dynamics block can be had.
BreakableObjectData* InitialiseBreakableObjectBehaviour(const level::BreakableObjectSetup* setup,
                                                        world::StrategyBlock* block);
void BreakableObjectBehaviour(world::StrategyBlock* block);
KOV_DAMAGE_HOOK(BreakableObjectIsDamaged);
void SaveBreakableObjectBehaviour(world::StrategyBlock* block);
void LoadBreakableObjectBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckBreakableObjectSave(std::span<const uint8_t> saveBlock);
// The generic near hook, then the light of its kind.
void MakeBreakableObjectNear(world::StrategyBlock* block);
void RegisterBreakableObjectKind();

// The data of a kind-68 block, else null.
BreakableObjectData* GetBreakableObjectData(const world::StrategyBlock* block);

}  // namespace kov::objects

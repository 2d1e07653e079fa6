// The Zharkrin NPC's life outside its state machine: made from a level's set-up record, woken from its
// placeholder, or made by the ZHAROBOT command; the per-frame driver that keeps its target, cloak and
// timers and runs the state's handler; near and far; damage, death and the self-destruct; saving.
#pragma once

#include <cstdint>
#include <span>

#include "npc/zharkrin_data.h"
#include "player/damage_hook.h"

namespace kov::objects {
struct NPCRemains;
}

namespace kov::npc {

void* InitialiseZharkrinBehaviour(world::StrategyBlock* block, void* setupData);
void* InitialiseDormantZharkrin(world::StrategyBlock* block, void* setupData);
void ActivateDormantZharkrin(world::StrategyBlock* block);
// The bot's block, or null (the failure shown on the HUD).
world::StrategyBlock* CreateZharkrinBot(const shell::Vector3& position, int32_t weaponArgument);
// The console command: a Zharkrin with the weapon of that id 2000 units in front of the player.
void ZHAROBOT(int32_t weapon);
void ZharkrinBehaviour(world::StrategyBlock* block);
void MakeZharkrinNear(world::StrategyBlock* block);
void MakeZharkrinFar(world::StrategyBlock* block);
KOV_DAMAGE_HOOK(ZharkrinIsDamaged);
void StartZharkrinSelfDestruct(world::StrategyBlock* block);
// The blast of a self-destructing Zharkrin (or of its corpse) at the block's position.
void DetonateZharkrinSelfDestruct(world::StrategyBlock* block);
// How far the self-destruct's blast reaches; its damage falls off to nothing there.
inline constexpr int32_t kZharkrinBlastRadius = 10000;

world::StrategyBlock* ZharkrinChooseTarget(world::StrategyBlock* block);
int32_t IsZharkrinTargetKind(const world::StrategyBlock* candidate);

inline constexpr int32_t kZharkrinSaveSize = 616;
void SaveZharkrinBehaviour(world::StrategyBlock* block);
void LoadZharkrinBehaviour(std::span<const uint8_t> saveBlock);
// Null when the block is a Zharkrin block the load can use, else why not.
const char* CheckZharkrinSave(std::span<const uint8_t> saveBlock);

// What a dying Zharkrin leaves its corpse; false for a block that is no Zharkrin.
bool GetZharkrinRemains(world::StrategyBlock* block, objects::NPCRemains& out);
// A Zharkrin NPC's laser sight for the decal pass; null for any other block or one whose sights hold
// nothing this frame.
const ZharkrinSights* ZharkrinNpcSightOf(const world::StrategyBlock* block);
// The cloak level the renderer draws a kind-7 block with (16.16, 0 visible).
int32_t ZharkrinCloakLevel(const world::StrategyBlock* block);

// Kinds 7 and 62: every hook; at start-up.
void RegisterZharkrinKinds();

}  // namespace kov::npc

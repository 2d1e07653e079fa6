// Making marines: from a level's set-up record (kinds 9 and 10), by a generator, or by the MARINEBOT
// console command; their near and far hooks, the request hook that changes their mission, and the
// registration of both kinds.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::npc {

void* InitialiseMarineBehaviour(world::StrategyBlock* block, void* setupData);
void* InitialiseMarineKind10Behaviour(world::StrategyBlock* block, void* setupData);
void CreateGeneratedMarine(world::StrategyBlock* generator, int32_t weaponId);
// The bot's block, or null (the failure shown on the HUD).
world::StrategyBlock* CreateMarineBot(const shell::Vector3& position, int32_t weaponArgument);
// The console command: a marine with the weapon of that id 2000 units in front of the player.
void MARINEBOT(int32_t weapon);
int32_t ChooseRandomMarineWeapon();
void ApplyMarineShapeSet(world::StrategyBlock* block, int32_t index);
void MakeMarineNear(world::StrategyBlock* block);
void MakeMarineFar(world::StrategyBlock* block);
void ChangeMarineMission(world::StrategyBlock* block, int32_t on, int32_t parameter, world::StrategyBlock* sender);
void ResolveMarineLinks(world::StrategyBlock* block);

// Kinds 9 and 10: every hook; at start-up.
void RegisterMarineKind();

// The set-up a marine is built from, whichever way it is made.
struct MarineSetup {
    shell::Vector3 Position;
    shell::Vector3 WatchPoint;
    int32_t WeaponId = 0;
    int32_t Mission = 1;
    int32_t PathIndex = -1;
    int32_t PathPosition = -1;
};
// The common set-up on a block that has its kind and name: false (nothing kept) when the dynamics block,
// the record, the hierarchy or the containing module is missing; why in `failure`.
bool BuildMarine(world::StrategyBlock* block, const MarineSetup& setup, const char** failure);

}  // namespace kov::npc

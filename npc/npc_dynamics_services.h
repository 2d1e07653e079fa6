// What the dynamics and particle code reads and writes of the NPCs. Least forms until the NPC kinds
// exist: no NPC crouches, and igniters are kept per block for tests.
#pragma once

#include <cstdint>

namespace kov::world {
struct StrategyBlock;
}

namespace kov::npc {

// The crouch word of a Vrask, Zharkrin or marine NPC's behaviour data: whether it is crouched.
bool IsNPCCrouched(const world::StrategyBlock* block);
// The igniter word of a Vrask NPC's data: the network identifier of the player who set it on fire.
void SetVraskIgniter(world::StrategyBlock* block, int32_t playerId);
int32_t VraskIgniter(const world::StrategyBlock* block);

// Forgets the igniters, for tests.
void ResetNPCDynamicsServices();

}  // namespace kov::npc

// The Vrask NPCs of a co-operative game run on the machine whose game-flags bit 3 is set and are shown
// on the others as network ghosts: near ones report their state every sent frame, their sequence changes
// and their deaths with the death row to play.
#pragma once

#include <cstdint>

namespace kov::player {
struct DamageProfile;
}

namespace kov::world {
struct StrategyBlock;
}

namespace kov::net {

// The per-frame state of a Vrask NPC with a display block.
void AddNetMsg_VraskAIState(world::StrategyBlock* npc);
// The NPC set a new sequence (length and tweening time 16.16 seconds, -1 none).
void AddNetMsg_VraskAISequenceChange(world::StrategyBlock* npc, int32_t type, int32_t subtype, int32_t length,
                                     int32_t tween);
// The NPC died: its killer (the last attacker, when it plays) counts the kill here and on every machine.
void AddNetMsg_VraskAIKilled(world::StrategyBlock* npc, int32_t deathRow, int32_t fadeTime, int32_t gibValue,
                             const player::DamageProfile* profile);

}  // namespace kov::net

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

// The per-frame state of a Vrask NPC with a display block. With the send rate limited, an NPC that
// stands still facing the same way is told again only after kVraskStateHoldBack.
void AddNetMsg_VraskAIState(world::StrategyBlock* npc);
inline constexpr int32_t kVraskStateHoldBack = 1 << 14;  // 0.25 s
// Forgets what was last sent of each NPC.
void ResetVraskStateMemory();
// The NPC set a new sequence (length and tweening time 16.16 seconds, -1 none).
void AddNetMsg_VraskAISequenceChange(world::StrategyBlock* npc, int32_t type, int32_t subtype, int32_t length,
                                     int32_t tween);
// The NPC died: its killer (the last attacker, when it plays) counts the kill here and on every machine.
void AddNetMsg_VraskAIKilled(world::StrategyBlock* npc, int32_t deathRow, int32_t fadeTime, int32_t gibValue,
                             const player::DamageProfile* profile);

// A far Vrask NPC (kind 4) or Sentinel (72) moved into the AI module of that index (0-based), onto its far
// location of that number, or onto the entry point that leads in from the AI module of that index.
void AddNetMsg_FarPosition(world::StrategyBlock* npc, int32_t aiModuleIndex, int32_t locationIndex,
                           int32_t entryPoint);
// The state of a near Sentinel: the bytes written (23, or 0 when nothing was); its latched events are
// taken.
int32_t AddNetMsg_Sentinel_State(world::StrategyBlock* sentinel);
// The Sentinel died playing the death row of that identifier (type is the record type, 55).
void AddNetMsg_Sentinel_Killed(world::StrategyBlock* sentinel, uint8_t type, int32_t deathRow, int32_t life,
                               int32_t gibValue, const player::DamageProfile* profile);

}  // namespace kov::net

// Writers of records whose own code is not built yet, in the least form the network game needs: the
// player's state and clock, and the host's score and round records. Each follows the writer contract of
// net/net_messages.h (whole record or nothing).
#pragma once

#include <cstdint>

namespace kov::net {

void AddNetMsg_FrameTimer();
void AddNetMsg_PlayerState();
// The local player died: corpse object id, killer id, the dead player's species, killer code, cause.
void AddNetMsg_PlayerKilled(int32_t corpseId, uint32_t killerId, int32_t victimSpecies, int32_t killerCode,
                            uint8_t cause);
void AddNetMsg_AllGameScores();
void AddNetMsg_PlayerScores(int32_t slot);
void AddNetMsg_ScoreChange(int32_t killerSlot, int32_t victimSlot);
void AddNetMsg_SpeciesScores();
void AddNetMsg_LastManStanding_Restart(uint32_t vraskId, int32_t seed);
void AddNetMsg_LastManStanding_RestartCountDown(int32_t seconds);
void AddNetMsg_RespawnPickups();

}  // namespace kov::net

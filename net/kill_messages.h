// Deaths and scores across the machines: the dying machine announces its player's death, the host books
// it and keeps the clients' copies of the score table, and short host records drive last man standing
// and the tag games. Every machine shows the kill message.
#pragma once

#include <cstdint>

namespace kov::player {
struct DamageProfile;
}

namespace kov::net {

// Texts of kills without a killing player (by killer code 3, 4, 5) and of NPC kills (by body kind).
inline constexpr int kTextKilledByVrask = 693;
inline constexpr int kTextNpcKilledBase = 690;
// Killer codes of deaths that damage profiles cause, not a player.
inline constexpr int32_t kKillerCodeVrask = 3;
inline constexpr int32_t kKillerCodeZharkrin = 4;
inline constexpr int32_t kKillerCodeMarine = 5;
inline constexpr int32_t kHighestKillerCode = 5;

// The local player died, leaving the corpse with that object id, killed by the damage profile (null: a
// death without one). Takes the killer from the last attacker, shows the kill message, books it on the
// host and tells the others.
void AddNetMsg_PlayerKilled(int32_t corpseId, const player::DamageProfile* profile);
// The record itself, with the values worked out.
void AddNetMsg_PlayerKilled(int32_t corpseId, uint32_t killerId, int32_t victimSpecies, int32_t killerCode,
                            uint8_t cause);
void AddNetMsg_CorpseDeathAnim(int32_t deathRow, int32_t corpseId);
// The host's score records.
void AddNetMsg_AllGameScores();
void AddNetMsg_PlayerScores(int32_t slot);
void AddNetMsg_ScoreChange(int32_t killerSlot, int32_t victimSlot);
void AddNetMsg_SpeciesScores();
void AddNetMsg_LastManStanding_Restart(uint32_t vraskId, int32_t seed);
void AddNetMsg_LastManStanding_RestartCountDown(int32_t seconds);

// The killer code of a death: the killer's species, or what profiles 32..42 make it (33 and 34 leave it).
int32_t KillerCodeOfProfile(int32_t killerCode, int32_t profileId);
// Text 693..695 for killer codes 3..5; 682 with the killer's name and the cause for another player as
// killer; else 683.
void ShowKillMessage(uint32_t victimId, uint32_t killerId, int32_t killerCode, uint8_t cause);
// Text 690..692 by body kind, with the killer's name and the cause.
void ShowNpcKillMessage(int32_t bodyKind, uint32_t killerId, uint8_t cause);

}  // namespace kov::net

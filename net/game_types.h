// The rules of the six network game types: booking deaths and scoring them, kill values, lives, which
// characters a player may take, where a player respawns, last man standing rounds, the tag games, the
// host's pick-up respawn and the restart of a finished game, and the texts that announce them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "net/network_game.h"
#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::net {

// Language text ids of the announcements.
inline constexpr int kTextPickupsRespawn = 646;
inline constexpr int kTextKilledBy = 682;
inline constexpr int kTextKilledSelf = 683;
inline constexpr int kTextPlayerLeft = 684;
inline constexpr int kTextPlayerEntered = 685;
inline constexpr int kTextPlayerJoined = 686;
inline constexpr int kTextBecameHost = 687;
inline constexpr int kTextRoundOver = 697;
inline constexpr int kTextRoundOverClient = 698;
inline constexpr int kTextRoundOverHost = 699;
inline constexpr int kTextRoundRestarts = 700;
inline constexpr int kTextLastMan = 701;
inline constexpr int kTextNextVrask = 702;

// A killer species of this or above: no player killed the victim.
inline constexpr int32_t kNoPlayerKiller = 3;
// ScoreChange's killer slot when no player killed.
inline constexpr int32_t kNoKillerSlot = 8;

// Places still open to each kind of character.
struct CharacterAvailability {
    int32_t marines = 0;
    int32_t zharkrin = 0;
    int32_t vrask = 0;
    std::array<int32_t, 10> marineClasses = {};
};

void ScoreNetworkKill(uint32_t victimId, uint32_t killerId, int32_t victimSpecies, int32_t killerSpecies);
void ScoreLocalPlayerDeath(int32_t victimSpecies, int32_t killerSpecies);
int32_t KillValue(int32_t victimSlot, int32_t killerSlot);
int32_t SkillFactor(int32_t victimSlot);
int32_t CountPlayersOfSpecies(int32_t species);
// The sum of a slot's NPC kills weighted by the NPC kill values.
int32_t NpcKillScore(const NetPlayerSlot& slot);
const CharacterAvailability& GetCharacterAvailability();
void SelectAllowedCharacter(int32_t& character, bool forward);
void ChooseTagGameRespawnSpecies();
int32_t CanPlayerRespawn();
int32_t GetLivesRemaining();
int32_t GetLocalPlayerScore();

// The places the game settings leave for players; 8 until the settings limit them.
int32_t CountAvailableCharacters(int32_t excludeOthers);
// Places the player at a start position of its species, or where the host forces.
void ChooseRespawnPosition(world::StrategyBlock* player, int32_t reason);

// The level's start positions of a species (marines, Zharkrin, Vrask), set with the level. A player of
// a species without any is not moved (it stays at the level's own start).
struct NetStartPosition {
    shell::Vector3 position;
    shell::EulerAngles orientation;
};
void SetNetStartPositions(int32_t species, std::vector<NetStartPosition> starts);
const std::vector<NetStartPosition>& NetStartPositions(int32_t species);
// The loaded level's start points of each species become the respawn's choices.
void TakeLevelStartPositions();
// The start the local player takes (the choice of ChooseRespawnPosition without placing anyone): its
// index in the species' list, or -1 when the list is empty.
int32_t ChooseRespawnStart();
// The start a synchronised placement gives the local player, or -1.
int32_t SynchronisedRespawnStart(int32_t seed);
// How far a start must be from every live player to be taken at once.
inline constexpr int32_t kRespawnClearDistance = 20000;

void SendPlayerScoresInTurn();
void UpdateLastManStanding();
void UpdateTagGame();
void CheckPickupRespawn();
// The host restarts an ended game: applies the restart here and tells the clients.
void RestartFinishedNetworkGame();
// The restart itself, here (a restart value of 0 is stored as 1).
void RestartNetworkGame(int32_t value);

// Reader bodies of the last man standing and tag records, which the host also applies to itself.
void ApplyLastManStandingRestart(uint32_t vraskId, int32_t seed);
void ApplyLastManStandingRestartInfo(uint32_t id);
void ApplyLastManStandingCountDown(int32_t count);
void ApplyLastManStandingLastMan(uint32_t id);
void ApplyNewTaggedPlayer(uint32_t id);

// The texts: %1 and %2 are replaced by the arguments given; shown as a HUD message.
const char* FormatNetText(int textId, const char* first, const char* second);
const char* FormatNetText2(int textId, const char* first, const char* second, const char* suffix);
void ShowNetTextWithPlayerName(int textId, uint32_t playerId, uint8_t causeCharacter);

void ResetGameTypes();

}  // namespace kov::net

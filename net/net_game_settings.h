// The network game's settings: what the host chooses and the menus edit, and the session's own state
// that the shell, the world and the session layer read. Each machine of a test has its own record.
#pragma once

#include <cstdint>

namespace kov::net {

// Values of NetGameSettings::netState.
inline constexpr int32_t kNetStatePlaying = 2;

// Values of NetGameSettings::providersPresent.
inline constexpr int32_t kProviderTcpIpPresent = 1;
inline constexpr int32_t kProviderIpxPresent = 2;
inline constexpr int32_t kProviderModemPresent = 4;
inline constexpr int32_t kProviderSerialPresent = 8;
// Values of NetGameSettings::providerChoice.
inline constexpr int32_t kProviderTcpIp = 0;
inline constexpr int32_t kProviderIpx = 1;
inline constexpr int32_t kProviderSerial = 2;
inline constexpr int32_t kProviderModem = 3;
// NetGameSettings::clientFlags: the client still waits for the host's game description.
inline constexpr int32_t kClientAwaitsDescription = 1;

// The network game settings that the shell, the world and the session layer read.
struct NetGameSettings {
    int32_t netState = 0;
    int32_t gameType = 0;
    int32_t levelNumber = 0;
    int32_t clientFlags = 0;
    int32_t skirmish = 0;  // nonzero in a local skirmish game
    int32_t fallingDamage = 0;  // falling damage only when nonzero, in network games
    int32_t flameSetting = 0;   // with game type 1 or 4, flames spare team members
    int32_t providersPresent = 0;
    int32_t providerChoice = kProviderTcpIp;
    int32_t lobbyJoinStatus = 0;
    int32_t NetProtocolLevel = 0;  // 0 plain session, 4 tagged
    int32_t taggedSession = 0;     // the host's choice; a joiner takes it from the session
    // Pickups: seconds before a collected one comes back (0 or less never), which weapons the game
    // allows (entries by weapon, nonzero allowed; the shotgun's flag apart), the marine's weapon
    // restriction (0 none, 1..9 one main weapon) and whether pistols come with it.
    int32_t pickupRespawnTime = 40;
    int32_t weaponAllowed[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    int32_t weaponAllowed12 = 1;
    int32_t MarineWeaponRestriction = 0;
    int32_t PistolsAllowed = 1;
    // The rest of the host's set-up, as the menus edit it and the multiplayer configurations store it.
    int32_t scoreLimit = 1000000;
    int32_t timeLimit = 255;
    int32_t invulnerableTime = 5;
    int32_t killValueBySpecies[3] = {100, 150, 75};  // marine, Zharkrin, Vrask
    int32_t baseKillValue = 100;
    int32_t useSkillFactor = 1;
    int32_t useSpeciesKillValues = 1;
    int32_t npcKillValue[3] = {75, 100, 150};
    int32_t sendRate = 15;
    int32_t limitSendRate = 1;
    int32_t maxZharkrin = 8;
    int32_t maxVrask = 8;
    int32_t maxMarines = 8;
    int32_t marineClassLimit[9] = {8, 8, 8, 8, 8, 8, 8, 8, 8};
    int32_t marineClassLimit9 = 8;
    int32_t storedClassLimit9 = 8;
    int32_t storedWeaponAllowed12 = 1;
    int32_t reservedOption = 0;
    int32_t storedReservedOption = 0;
    int32_t lives = 0;
    int32_t sharedLives = 0;
    int32_t pickupRespawnScore = 0;
    int32_t networkDecals = 0;
    int32_t gameSpeed = 3;  // 0..3: 0.7, 0.8, 0.9, 1.0
    int32_t breakableLights = 0;
    int32_t noFriendlyFire = 0;
    int32_t weaponOption = 1;
    int32_t startKitOption = 1;
};

// Game types 0..5 (deathmatch, species deathmatch, last man standing, Zharkrin tag, co-operative, Vrask
// tag); the highest game speed.
inline constexpr int32_t kHighestGameType = 5;
inline constexpr int32_t kHighestGameSpeed = 3;

NetGameSettings& GetNetGameSettings();
// The host's set-up back to its defaults (the session's own state, the skirmish flag and the providers
// stay).
void SetDefaultNetGameSettings();

// Whether friendly fire is turned off (noFriendlyFire).
bool IsFriendlyFireOff();
void SetFriendlyFireOff(bool off);

// True in a network game whose options have decals on: decals of the shared kinds go to the peers.
bool NetGameSharesDecals();

}  // namespace kov::net

// The network game on this machine: the table of up to eight players, the game clock and timers, the
// send rate, and the per-frame receive and send steps. The settings the host chooses (and the menus edit)
// are NetGameSettings (net/net_game_settings.h); NetGameData holds the rest of the game's state.
//
// Exactly one machine is the host; the others are clients. A skirmish game runs the same code alone, with
// the local player id 100 and no sends or receives.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "net/net_messages.h"
#include "net/net_game_settings.h"
#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::net {

// NetPlayerSlot::flags
inline constexpr uint8_t kSlotAlive = 1u << 0;
inline constexpr uint8_t kSlotInPlay = 1u << 1;
// Where a player that just joined is taken to be: far from every start position.
inline constexpr shell::Vector3 kJoinPosition = {0, 100000000, 0};

// Values of netState besides kNetStatePlaying.
inline constexpr int32_t kNetStateNone = 0;
inline constexpr int32_t kNetStateSetUp = 1;
inline constexpr int32_t kNetStateQuit = 3;
inline constexpr int32_t kNetStateEnded = 4;
inline constexpr int32_t kNetStateGameOver = 8;

struct NetPlayerSlot {
    uint32_t id = 0;  // 0 free
    char name[13] = {};
    int32_t species = 0;    // 0 marine, 1 Zharkrin, 2 Vrask
    int32_t character = 0;  // marine class 0..9
    std::array<int32_t, 8> kills = {};  // against the player in each slot (a suicide in its own)
    std::array<int32_t, 3> npcKills = {};
    int32_t otherDeaths = 0;
    int32_t score = 0;
    int32_t pointsConceded = 0;
    shell::Vector3 position = kJoinPosition;
    int32_t lastStateTime = 0;
    uint8_t ready = 0;
    uint8_t flags = kSlotAlive | kSlotInPlay;
};

struct NetGameData {
    int32_t mySpecies = 0;
    int32_t respawnSpecies = 0;
    int32_t marineClass = 0;
    uint8_t myReady = 0;
    std::array<NetPlayerSlot, kNetMaxPlayers> players = {};
    std::array<int32_t, 3> speciesScores = {};
    int32_t gameTime = 0;  // 16.16 seconds played
    int32_t lmsVraskSlot = -1;
    int32_t lmsRestartTimer = 0;
    int32_t tagTimer = 0;
    int32_t descriptionTimer = 0;
    int32_t sendInterval = 0;  // 16.16 s between sends; 0 every frame
    int32_t sendTimer = 0;
    std::array<int32_t, 3> deathsBySpecies = {};
    int32_t lastPickupRespawnScore = 0;
    // The game types' own.
    uint32_t lastAttackerId = 0;
    int32_t respawnSeed = 0;
    int32_t scoresTimer = 0;
    int32_t scoresSlot = 0;
    int32_t lmsWaitTimer = 0;
    int32_t lmsCountDownShown = 0;
    // Counts of this machine's sends, for the benchmark and the report.
    int64_t sentBytes = 0;
    int64_t sentMessages = 0;
    int64_t sendFailures = 0;
};

NetGameData& GetNetGameData();

// ---- The player table ----

// 0..7, or -1 for id 0 or an id not in the table.
int32_t FindPlayerSlot(uint32_t id);
// The slot of the table; a free slot for an index outside 0..7.
const NetPlayerSlot& GetNetPlayerSlot(int32_t slot);
int32_t FindFreePlayerSlot();
int32_t FindLocalPlayerSlot();
void AddNetPlayer(uint32_t id, const char* name);
void RemoveNetPlayer(uint32_t id);
// Empties one slot as a new player's.
void ClearNetPlayerSlot(NetPlayerSlot& slot);
// The current host's DirectPlay id (it follows host migration); 0 outside a session.
uint32_t CurrentNetHostId();
// Brings the receiving layer's rules up to date with the table and the host.
void UpdateNetReceiveRules();
// The world's bounds for the receiving layer: the level's modules and a margin (the packed word's range
// without a level).
void SetNetWorldBoundsFromLevel();

// ---- Objects named in records ----

// -1: the local player's block; otherwise the first active block of the kinds other machines name by
// object id (projectiles, ghosts, NPCs, corpses, mines...) whose name's second word is the id; or null.
world::StrategyBlock* FindNetObjectById(int32_t objectId);
// The first active level object (switch, lift, pick-up...) of the whole name, or null.
world::StrategyBlock* FindNetObjectByName(const chunks::SBName& name);
// Over the switches and track objects in table order, the sum of n x the first word of each one's name
// (n counted from 1); 1 when it comes to 0. Host and client compare it to know they synchronise the same.
int32_t StrategySynchChecksum();

// ---- Starting, the frame steps and the end ----

// The start of a hosted or joined game, and the send rate the session layer resets.
void InitialiseHostGame(int32_t character, int32_t gameType, int32_t levelNumber);
void InitialiseClientGame();
void SetClientSendRate();
// Receives and dispatches every waiting network message: system messages (from id 0) to
// ProcessSystemMessage, the others to ProcessGameMessages.
void ReadNetworkMessages();
void ProcessSystemMessage(const uint8_t* message, uint32_t size);
void ProcessGameMessages(uint32_t senderId, const uint8_t* message, uint32_t size);
// The per-frame receive and send steps of a network game.
void CollectNetworkMessages();
void SendNetworkMessages();
// Leaves the network game at its end.
void EndNetworkGame();

// ---- Rates and steps ----

void SetSendRate(int32_t rate);
// The game speed factor of a gameSpeed setting 0..3 (0.7, 0.8, 0.9, 1.0 in 16.16).
int32_t GameSpeedFactor(int32_t gameSpeed);
void AddPerFrameStateMessages();
void BroadcastFinalScores();
void BroadcastPlayerLeaving();

// The staging areas of the fragmental-object status and the strategy synch.
void SetFragmentalObjectBit(int32_t index, bool on);
int32_t GetFragmentalObjectBit(int32_t index);
void SetStrategySynchValue(int32_t index, int32_t value);
int32_t GetStrategySynchValue(int32_t index);
std::span<const uint8_t, 8> FragmentalObjectBits();
std::span<const uint8_t, 4> StrategySynchValues();

// The run report's line on the network game: its state and type, the players in the table, the time
// played and each player's score; empty when this run had none.
std::string NetGameReportLine();

// ---- Several machines in one process ----

// Tests and the benchmark run several machines in one process: each has its own network game, session,
// message buffers and the game-state words the network game sets. Machine 0 is the one a plain run uses.
inline constexpr int32_t kMaxNetMachines = 9;
void SelectNetMachine(int32_t machine);
int32_t SelectedNetMachine();

// Forgets the network game of the selected machine, for tests.
void ResetNetworkGame();
// Forgets the selected machine's whole network side: session, network game, message buffers, host
// commands, world events and settings, for tests.
void ResetNetServices();

}  // namespace kov::net

/*
 * Keeps one machine's network game: its player table, clock and timers, from start to end. Each
 * frame CollectNetworkMessages drains the waiting messages, moves the ghosts and checks the host's
 * limits, and SendNetworkMessages queues records in the shared send buffer and passes it to the
 * session layer. The current netState decides whether either step does anything, and NetworkMode
 * decides whether this machine acts as host. All state is reached through State(), which follows
 * the selected machine, so SelectNetMachine must come before a call meant for another one. The
 * receive rules are a copy of the table and must be refreshed after it changes.
 */
#include "net/network_game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "net/game_description.h"
#include "net/game_types.h"
#include "net/host_commands.h"
#include "net/kill_messages.h"
#include "net/net_ghosts.h"
#include "net/net_traffic.h"
#include "net/npc_messages.h"
#include "world/strategy_block.h"
#include "net/object_messages.h"
#include "net/player_state_messages.h"
#include "net/score_display.h"
#include "net/session.h"
#include "net/world_event_messages.h"
#include "npc/sentinel_ghost.h"
#include "player/hud_gadgets.h"
#include "player/player_status.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "shell/win_main.h"
#include "world/game_state.h"
#include "world/module.h"

namespace kov::net {
namespace {

// One machine's game. The last two fields serve only the report line; starting a game clears both,
// but does not replace the whole struct, so the send counts in data run on from game to game.
struct CoreState {
    NetGameData data;
    std::array<uint8_t, 8> fragmentalObjects = {};
    std::array<uint8_t, 4> strategySynch = {};
    std::string lastReport;  // the game as it stood when it ended
    int32_t mostPlayers = 0;  // in the table at once while playing
};

// The game-state words a machine keeps while another one is selected.
struct MachineWorld {
    // False until the machine is first switched away from; until then there is nothing to restore
    // and SelectNetMachine gives it single-player defaults.
    bool saved = false;
    world::GameStateRecord record;
    uint8_t gameFlags = 0;
    int32_t gameSpeed = shell::kFixedOne;
};

// SelectNetMachine clamps before it writes here, which keeps the unchecked array index in State()
// in range.
int32_t& MachineIndex() {
    static int32_t machine = 0;
    return machine;
}

CoreState& State() {
    static std::array<CoreState, kMaxNetMachines> states;
    return states[static_cast<size_t>(MachineIndex())];
}

MachineWorld& WorldOf(int32_t machine) {
    static std::array<MachineWorld, kMaxNetMachines> worlds;
    return worlds[static_cast<size_t>(machine)];
}

bool IsHost() {
    return world::GameState().NetworkMode == world::kNetworkModeHost;
}

// Quit and ended are left out. The same test gates receiving, so in those two states game messages
// are dropped as well as not sent.
bool StateSends(int32_t state) {
    return state == kNetStateNone || state == kNetStateSetUp || state == kNetStatePlaying ||
           state == kNetStateGameOver;
}

void ClearSlotsAndScores(NetGameData& d) {
    for (NetPlayerSlot& slot : d.players) ClearNetPlayerSlot(slot);
    d.speciesScores = {};
}

// Character 0 or above 11: marine class 0; 1 Zharkrin; 2 Vrask; 3..11 marine class character - 2.
void TakeCharacter(NetGameData& d, int32_t character) {
    // Character 5, for example, gives species 0 and marine class 3; 11 gives class 9. A Zharkrin
    // or Vrask keeps marine class 0.
    int32_t species = 0, marineClass = 0;
    if (character == 1 || character == 2) {
        species = character;
    } else if (character >= 3 && character <= 11) {
        marineClass = character - 2;
    }
    d.mySpecies = d.respawnSpecies = species;
    d.marineClass = marineClass;
    world::GameState().Species = species;
}

// An interval of 0 makes SendNetworkMessages skip its send timer and send on every call.
void SetUnlimitedSendRate(NetGameSettings& s, NetGameData& d) {
    s.sendRate = 0;
    d.sendInterval = 0;
    s.limitSendRate = 0;
}

// Sends the buffer to all players and empties it, except after a busy result with little in it.
void SendBuffer() {
    NetGameSettings& s = GetNetGameSettings();
    NetGameData& d = State().data;
    platform::NetSessions* dp = DirectPlayInterface();
    // Without a session the records are still dropped, or a skirmish would fill the buffer frame
    // by frame.
    if (s.skirmish || !dp || LocalNetPlayerId() == 0) {
        ResetNetSendBuffer();
        return;
    }
    NetSendBufferData& b = NetSendBuffer();
    const HRESULT result =
        SendNetMessage(dp, LocalNetPlayerId(), kAllPlayersId, 0, b.data, static_cast<uint32_t>(b.position));
    if (result == kNetOk) {
        d.sentBytes += static_cast<int64_t>(b.position);
        d.sentMessages += 1;
    } else {
        d.sendFailures += 1;
        // Returning here skips the reset, so the next records are appended to these. From half
        // full upwards the contents are dropped instead, which leaves room for the next frame.
        if (result == DPERR_BUSY && b.position < kNetSendBufferSize / 2) return;  // goes with the next frame's
        if (result == DPERR_CONNECTIONLOST) player::PostHUDMessage("Connection lost!!");
    }
    ResetNetSendBuffer();
}

std::string CurrentReportLine();

// The host's checks of the limits, in order; true when the game ended.
bool CheckLimits() {
    const NetGameSettings& s = GetNetGameSettings();
    const NetGameData& d = State().data;
    // gameTime is 16.16 seconds: the shift gives whole seconds and the division whole minutes. A
    // limit of 10 is reached at 600 s, a gameTime of 39321600.
    if (s.timeLimit > 0 && (d.gameTime >> 16) / 60 >= s.timeLimit) return true;
    if (s.scoreLimit > 0) {
        for (const NetPlayerSlot& slot : d.players) {
            if (slot.id == 0) continue;
            // One player reaching the limit by either count ends the game; the two are not added
            // together.
            if (slot.score >= s.scoreLimit || NpcKillScore(slot) >= s.scoreLimit) return true;
        }
    }
    if (s.lives > 0) {
        int32_t players = 0, inPlay = 0;
        std::array<int32_t, 3> bySpecies = {}, inPlayBySpecies = {};
        for (const NetPlayerSlot& slot : d.players) {
            if (slot.id == 0) continue;
            // The clamp keeps an odd species value from indexing outside the three counters.
            const size_t sp = static_cast<size_t>(std::clamp(slot.species, 0, 2));
            ++players;
            ++bySpecies[sp];
            if (slot.flags & kSlotInPlay) {
                ++inPlay;
                ++inPlayBySpecies[sp];
            }
        }
        if (players > 0 && inPlay == 0) return true;
        // In type 0 the last one in play ends the game, but only with others in the table: a host
        // waiting alone plays on.
        if (s.gameType == 0 && inPlay <= 1 && players > 1) return true;
        // Type 1 counts species instead of players. With two marines and one Zharkrin, species is
        // 2; once the Zharkrin is out, speciesInPlay is 1 and the game ends, though two players
        // remain. A table of one species ends only when nobody is in play.
        if (s.gameType == 1) {
            int32_t species = 0, speciesInPlay = 0;
            for (size_t i = 0; i < 3; ++i) {
                species += bySpecies[i] > 0;
                speciesInPlay += inPlayBySpecies[i] > 0;
            }
            if (species > 1 && speciesInPlay <= 1) return true;
        }
    }
    return false;
}

}  // namespace

// The reference belongs to the machine selected at the call; one kept across SelectNetMachine
// still points at the earlier machine.
NetGameData& GetNetGameData() {
    return State().data;
}

// ---- The player table ----

void ClearNetPlayerSlot(NetPlayerSlot& slot) {
    slot = NetPlayerSlot{};
}

int32_t FindPlayerSlot(uint32_t id) {
    // Free slots carry id 0, so without this test id 0 would match the first free slot.
    if (id == 0) return -1;
    const NetGameData& d = State().data;
    for (int32_t i = 0; i < kNetMaxPlayers; ++i)
        if (d.players[static_cast<size_t>(i)].id == id) return i;
    return -1;
}

const NetPlayerSlot& GetNetPlayerSlot(int32_t slot) {
    static const NetPlayerSlot free{};
    if (slot < 0 || slot >= kNetMaxPlayers) return free;
    return State().data.players[static_cast<size_t>(slot)];
}

int32_t FindFreePlayerSlot() {
    const NetGameData& d = State().data;
    for (int32_t i = 0; i < kNetMaxPlayers; ++i)
        if (d.players[static_cast<size_t>(i)].id == 0) return i;
    return -1;
}

int32_t FindLocalPlayerSlot() {
    return FindPlayerSlot(LocalNetPlayerId());
}

// An id of 0, an id already in the table and a full table are all ignored without a message, so a
// repeated join does no harm to the player's scores. The name is cut to 12 characters and its
// terminator.
void AddNetPlayer(uint32_t id, const char* name) {
    if (id == 0 || FindPlayerSlot(id) >= 0) return;
    const int32_t free = FindFreePlayerSlot();
    if (free < 0) return;
    NetPlayerSlot& slot = State().data.players[static_cast<size_t>(free)];
    ClearNetPlayerSlot(slot);
    slot.id = id;
    std::snprintf(slot.name, sizeof slot.name, "%s", name ? name : "");
    ShowNetTextWithPlayerName(kTextPlayerJoined, id, 0);
}

void RemoveNetPlayer(uint32_t id) {
    const int32_t slot = FindPlayerSlot(id);
    if (slot < 0) return;
    NetGameData& d = State().data;
    ClearNetPlayerSlot(d.players[static_cast<size_t>(slot)]);
    // kills is indexed by the victim's slot. Without this, the next player given the slot would
    // inherit the kills scored against the one who left.
    for (NetPlayerSlot& other : d.players) other.kills[static_cast<size_t>(slot)] = 0;
}

uint32_t CurrentNetHostId() {
    if (IsHost()) return LocalNetPlayerId();
    platform::NetSessions* dp = DirectPlayInterface();
    return dp ? dp->HostId() : 0;
}

// Copies what the record walk checks against. It is called before each walk and after a handled
// system message, because the copy does not follow the table by itself.
void UpdateNetReceiveRules() {
    NetReceiveRules& r = GetNetReceiveRules();
    const NetGameData& d = State().data;
    const NetGameSettings& s = GetNetGameSettings();
    r.localId = LocalNetPlayerId();
    r.hostId = CurrentNetHostId();
    r.localIsHost = IsHost();
    // In game type 4 the host runs the NPCs; in the others the id is 0.
    r.npcRunnerId = s.gameType == 4 ? r.hostId : 0;
    r.protocolLevel = s.NetProtocolLevel;
    for (size_t i = 0; i < d.players.size(); ++i) {
        r.slotIds[i] = d.players[i].id;
        r.slotAlive[i] = d.players[i].id != 0 && (d.players[i].flags & kSlotAlive) != 0;
    }
}

// ---- Starting and ending ----

void InitialiseHostGame(int32_t character, int32_t gameType, int32_t levelNumber) {
    // The local player id must be set before this call: with id 0 the host's own slot would still
    // count as free.
    NetGameSettings& s = GetNetGameSettings();
    NetGameData& d = State().data;
    world::GameState().NetworkMode = world::kNetworkModeHost;
    if (gameType == 4) {
        world::SetGameFlagBits(world::kGameRunsNetworkNPCs);
    } else {
        world::ClearGameFlagBits(world::kGameRunsNetworkNPCs);
    }
    s.netState = kNetStateSetUp;
    // The table is cleared before the host takes slot 0, and TakeCharacter runs before its species
    // and class are copied there.
    ClearSlotsAndScores(d);
    State().lastReport.clear();
    State().mostPlayers = 0;
    TakeCharacter(d, character);
    d.myReady = 0;
    NetPlayerSlot& own = d.players[0];
    own.id = LocalNetPlayerId();
    std::snprintf(own.name, sizeof own.name, "%s", LocalNetPlayerName().shortName);
    own.species = d.mySpecies;
    own.character = d.marineClass;
    d.lastAttackerId = own.id;
    s.gameType = gameType;
    s.levelNumber = levelNumber;
    d.gameTime = d.tagTimer = d.descriptionTimer = 0;
    d.lmsVraskSlot = -1;
    d.lmsRestartTimer = 0;
    d.deathsBySpecies = {};
    d.lastPickupRespawnScore = 0;
    d.scoresTimer = 0;
    d.scoresSlot = 0;
    shell::SetGameSpeed(GameSpeedFactor(s.gameSpeed));
    // A tagged session keeps the rate from its settings. A lobby launch or modem gets 15 sends a
    // second, and other connections send every frame.
    if (s.taggedSession) {
        SetSendRate(s.sendRate);
    } else if (shell::LobbyLaunch() != 0 || s.providerChoice == kProviderModem) {
        s.sendRate = 15;
        SetSendRate(15);
        s.limitSendRate = 1;
    } else {
        SetUnlimitedSendRate(s, d);
    }
    s.NetProtocolLevel = 0;
    d.sendTimer = 0;
}

// Leaves the table empty, without a slot even for this player, and marks the client as waiting for
// the game description. The other client flags are kept. No send rate is chosen here;
// SetClientSendRate does that.
void InitialiseClientGame() {
    NetGameSettings& s = GetNetGameSettings();
    NetGameData& d = State().data;
    world::GameState().NetworkMode = world::kNetworkModeClient;
    world::ClearGameFlagBits(world::kGameRunsNetworkNPCs);
    s.netState = kNetStateSetUp;
    ClearSlotsAndScores(d);
    State().lastReport.clear();
    State().mostPlayers = 0;
    s.clientFlags |= kClientAwaitsDescription;
    d.mySpecies = d.respawnSpecies = d.marineClass = 0;
    d.tagTimer = 0;
    d.gameTime = 0;
    d.lastAttackerId = LocalNetPlayerId();
    d.deathsBySpecies = {};
    s.lobbyJoinStatus = 0;
    s.NetProtocolLevel = 0;
}

// Reads NetProtocolLevel, which InitialiseClientGame sets to 0, so it gives the right rate only
// once the level is known. Levels 1 to 3 are held to 15 sends a second whatever the connection.
void SetClientSendRate() {
    NetGameSettings& s = GetNetGameSettings();
    NetGameData& d = State().data;
    s.networkDecals = 0;
    if (shell::LobbyLaunch() != 0 || s.providerChoice == kProviderModem ||
        (s.NetProtocolLevel >= 1 && s.NetProtocolLevel <= 3)) {
        s.sendRate = 15;
        SetSendRate(15);
        s.limitSendRate = 1;
    } else {
        SetUnlimitedSendRate(s, d);
    }
}

void SetSendRate(int32_t rate) {
    // Rate 15 gives 65536 / 15 = 4369, about a fifteenth of a second, and 127 gives 516. A rate of
    // 0 is clamped to 15 and does not mean unlimited; SetUnlimitedSendRate is for that.
    State().data.sendInterval = shell::kFixedOne / std::clamp(rate, 15, 127);
}

int32_t GameSpeedFactor(int32_t gameSpeed) {
    static constexpr int32_t kFactors[4] = {45875, 52428, 58982, 65536};
    // A setting outside 0..3 takes the nearest end of the table.
    return kFactors[std::clamp(gameSpeed, 0, 3)];
}

// The order matters: the report is taken while the local player is still in the table, the leaving
// message goes out while the session is open, and the skirmish flag is cleared only after
// SendBuffer has had to test it.
void EndNetworkGame() {
    shell::LogServiceCall("EndNetworkGame");  // the frame order's tests follow it
    NetGameSettings& s = GetNetGameSettings();
    const bool skirmish = s.skirmish != 0;
    // The first end removes the local player, so a second call finds no slot and keeps the report
    // already made.
    if (FindLocalPlayerSlot() >= 0) State().lastReport = CurrentReportLine();  // not again at a second end
    RemoveNetPlayer(LocalNetPlayerId());
    BroadcastPlayerLeaving();
    if (!skirmish) CloseNetworkSession();
    world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
    s.skirmish = 0;
    world::ClearGameFlagBits(world::kGameRunsNetworkNPCs);
    StopObservingPlayer();
    shell::SetGameSpeed(shell::kFixedOne);
    // Bans, and the short refusals of kicked players, last for the game.
    ResetHostCommands();
}

// The state changes first, so the send step takes its game-over branch and the limits are not
// checked again. If the send timer holds a round back, its records stay in the buffer for a later
// send.
void BroadcastFinalScores() {
    ResetNetSendBuffer();
    GetNetGameSettings().netState = kNetStateGameOver;
    for (int i = 0; i < 5; ++i) {
        AddNetMsg_AllGameScores();
        SendNetworkMessages();
    }
    State().data.tagTimer = 3 * shell::kFixedOne;
}

void BroadcastPlayerLeaving() {
    ResetNetSendBuffer();
    // Calls SendBuffer directly, since the send timer in SendNetworkMessages could hold the
    // message back until the session is gone. Five copies give a peer that misses one another
    // chance.
    for (int i = 0; i < 5; ++i) {
        AddNetMsg_PlayerLeaving();
        if (StateSends(GetNetGameSettings().netState)) SendBuffer();
    }
    // Drops what a busy result or a state that does not send has left behind.
    ResetNetSendBuffer();
}

// ---- Receiving ----

void ReadNetworkMessages() {
    shell::LogServiceCall("ReadNetworkMessages");  // the frame order's tests follow it
    if (GetNetGameSettings().skirmish) return;
    for (;;) {
        // Fetched again for each message, so that the loop stops if handling the last one closed
        // the session.
        platform::NetSessions* dp = DirectPlayInterface();
        if (!dp || LocalNetPlayerId() == 0) return;
        uint32_t from = 0, to = 0, size = 0;
        uint8_t* message = nullptr;
        // Every result but success ends the loop, an empty queue and an error alike.
        if (ReceiveNetMessage(dp, &from, &to, 0, message, size) != kNetOk) return;
        if (from == kSystemPlayerId) {
            ProcessSystemMessage(message, size);
        } else {
            ProcessGameMessages(from, message, size);
        }
    }
}

// Fields are read in the order they lie in the message, and the reader's Ok() is tested before
// they are used, so a short message changes nothing. The player table is altered only on the host.
void ProcessSystemMessage(const uint8_t* message, uint32_t size) {
    if (!message || size < 4) return;
    shell::ByteReader in(message, size);
    const uint32_t type = in.U32();
    NetGameSettings& s = GetNetGameSettings();
    switch (type) {
        case kSysCreatePlayerOrGroup: {
            const uint32_t playerType = in.U32();
            const uint32_t id = in.U32();
            const std::string name = in.FixedString(kSysNameField);
            if (!IsHost() || playerType != kSysPlayerTypePlayer || !in.Ok()) return;
            // The ban test comes before the player is added, so a refused player never takes a
            // slot or causes the join text.
            if (RefuseBannedPlayer(id)) return;
            AddNetPlayer(id, name.c_str());
            break;
        }
        case kSysDestroyPlayerOrGroup: {
            const uint32_t playerType = in.U32();
            const uint32_t id = in.U32();
            if (!IsHost() || playerType != kSysPlayerTypePlayer || !in.Ok()) return;
            RemoveNetPlayer(id);
            break;
        }
        case kSysSessionLost:
            player::PostHUDMessage("Session lost!!");
            break;
        case kSysHost:
            // This machine takes over as host in the middle of the game. Whether it now runs the
            // NPCs follows from the game type, as in InitialiseHostGame.
            if (!StateSends(s.netState)) return;
            world::GameState().NetworkMode = world::kNetworkModeHost;
            if (s.gameType == 4) {
                world::SetGameFlagBits(world::kGameRunsNetworkNPCs);
            } else {
                world::ClearGameFlagBits(world::kGameRunsNetworkNPCs);
            }
            FormatNetText(kTextBecameHost, nullptr, nullptr);
            break;
        default:
            break;
    }
    // Runs after the switch because a join, a leave or a new host changes what the rules copy.
    UpdateNetReceiveRules();
}

void SetNetWorldBoundsFromLevel() {
    NetReceiveRules& r = GetNetReceiveRules();
    const shell::Vector3 limit = {kPackedCoordinateLimit, kPackedCoordinateLimit, kPackedCoordinateLimit};
    // The full range is stored first, so both early returns below leave usable bounds.
    r.worldMin = {-limit.x, -limit.y, -limit.z};
    r.worldMax = limit;
    world::Module** list = world::CurrentModuleList();
    if (!list) return;
    bool any = false;
    // Starts inside out, the low corner at the upper limit and the high corner at the lower, so
    // that the first module replaces both.
    shell::Vector3 lo = limit, hi = r.worldMin;
    for (world::Module** m = list; *m; ++m) {
        const world::Module& mod = **m;
        if (mod.Type != world::kModuleTypeModule) continue;
        any = true;
        lo = {std::min(lo.x, mod.Position.x + mod.MinX), std::min(lo.y, mod.Position.y + mod.MinY),
              std::min(lo.z, mod.Position.z + mod.MinZ)};
        hi = {std::max(hi.x, mod.Position.x + mod.MaxX), std::max(hi.y, mod.Position.y + mod.MaxY),
              std::max(hi.z, mod.Position.z + mod.MaxZ)};
    }
    if (!any) return;
    // Bodies reach a little beyond the rooms that hold them.
    constexpr int32_t kMargin = 20000;
    // The margin is added before clamping, so the bounds never pass what a packed coordinate can
    // hold. A lowest x of -5000 becomes -25000 if the limit allows it.
    r.worldMin = {std::max(lo.x - kMargin, -limit.x), std::max(lo.y - kMargin, -limit.y),
                  std::max(lo.z - kMargin, -limit.z)};
    r.worldMax = {std::min(hi.x + kMargin, limit.x), std::min(hi.y + kMargin, limit.y),
                  std::min(hi.z + kMargin, limit.z)};
}

void ProcessGameMessages(uint32_t senderId, const uint8_t* message, uint32_t size) {
    const size_t header = static_cast<size_t>(ExtendedHeaderSize());
    // A message of only a header holds no records; refusing it also keeps size - header above
    // zero.
    if (!message || size == 0 || size <= header) return;
    // Counted before the state test, so traffic that is then dropped still shows in the debug
    // counts. A sender not in the table passes -1, the unknown sender.
    CountReceivedHeader(FindPlayerSlot(senderId), header);
    if (!StateSends(GetNetGameSettings().netState)) return;
    UpdateNetReceiveRules();
    WalkNetMessageRecords(senderId, std::span<const uint8_t>(message + header, size - header));
}

// The allowances and world bounds are renewed before reading, as the records are handled during
// the read. netState is tested afresh after it, because a message may have changed the state.
void CollectNetworkMessages() {
    shell::LogServiceCall("CollectNetworkMessages");  // the frame order's tests follow it
    NetGameSettings& s = GetNetGameSettings();
    NetGameData& d = State().data;
    if (!StateSends(s.netState)) return;
    ResetNetFrameAllowances();
    SetNetWorldBoundsFromLevel();
    ReadNetworkMessages();
    UpdateNetGhosts();
    npc::UpdateSentinelGhosts();
    if (s.netState == kNetStatePlaying) {
        d.gameTime += shell::RealFrameTime();
        int32_t players = 0;
        for (const NetPlayerSlot& slot : d.players) players += slot.id != 0;
        State().mostPlayers = std::max(State().mostPlayers, players);
    }
    // The clock has already moved on for this frame. When a limit is met the state becomes game
    // over, so the ghosts are not extrapolated below.
    if (IsHost() && s.netState == kNetStatePlaying && CheckLimits()) BroadcastFinalScores();
    if (s.netState == kNetStatePlaying) ExtrapolateGhostMovement();
    if (ObservedPlayerId() != 0) CheckObservedPlayer();
}

// ---- Sending ----

void AddPerFrameStateMessages() {
    // Queues this machine's state for one send. It runs only on calls that pass the send timer, so
    // with a limited rate it is not once per frame.
    const NetGameSettings& s = GetNetGameSettings();
    if (s.netState != kNetStatePlaying) return;
    if (s.NetProtocolLevel != 3) AddNetMsg_FrameTimer();
    AddLocalZharkrinSights();
    world::StrategyBlock* player = player::PlayerStrategyBlock();
    AddNetMsg_PlayerState(player);
    AddNetMsg_ShoulderLampOffset(player);
    // The tests are independent of each other, so one block may queue several records. Kinds 4 and
    // 72 are reported only while they have a display block.
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        world::StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (!block) continue;
        if (block->Kind == 4 && block->DisplayPtr) AddNetMsg_VraskAIState(block);
        if (block->Kind == 19) AddNetMsg_PlayerAutoGunState(block);
        if (SendsLocalObjectState(block)) AddNetMsg_LocalObjectState(block);
        if (block->Kind == 72 && block->DisplayPtr) AddNetMsg_Sentinel_State(block);
    }
}

void SendNetworkMessages() {
    shell::LogServiceCall("SendNetworkMessages");  // the frame order's tests follow it
    NetGameSettings& s = GetNetGameSettings();
    NetGameData& d = State().data;
    // Taken once, so the whole step follows one state even if a call below changes the setting.
    const int32_t state = s.netState;
    if (!StateSends(state)) return;
    const int32_t real = shell::RealFrameTime();
    if (state == kNetStateNone || state == kNetStateSetUp) {
        if (IsHost()) AddNetMsg_GameDescription();
    } else {
        // Runs down before the send timer can return, so the time of held-back frames still
        // counts.
        d.descriptionTimer -= real;
        PrepareGhostsForSend();
        if (d.sendInterval != 0) {
            d.sendTimer -= real;
            if (d.sendTimer > 0) return;
            // Adding the interval keeps the average rate. With interval 4369 and frames of 2000, a
            // timer of 0 falls to -2000, sends and becomes 2369; the next frame leaves 369 and
            // waits, and the one after reaches -1631 and sends. After a long frame the floor of 0
            // prevents a run of catch-up sends.
            d.sendTimer = std::max(0, d.sendTimer + d.sendInterval);
        }
        if (state == kNetStateGameOver && IsHost()) {
            SendPlayerScoresInTurn();
            if (d.descriptionTimer < 0) {
                // The description goes out about every two seconds once the game is over, and
                // every second while playing.
                d.descriptionTimer += 2 * shell::kFixedOne;
                AddNetMsg_GameDescription();
                AddNetMsg_FragmentalObjectsStatus();
            }
        }
        if (state == kNetStatePlaying) {
            AddPerFrameStateMessages();
            if (IsHost()) {
                if (d.descriptionTimer < 0) {
                    d.descriptionTimer += shell::kFixedOne;
                    AddNetMsg_GameDescription();
                    AddNetMsg_FragmentalObjectsStatus();
                    AddNetMsg_StrategySynch();
                }
                SendPlayerScoresInTurn();
                if (s.gameType == 2) UpdateLastManStanding();
                if (s.gameType == 3 || s.gameType == 5) UpdateTagGame();
                CheckPickupRespawn();
            }
        }
    }
    // In these two states an empty buffer is not sent; while playing, SendBuffer is called
    // regardless.
    if ((state == kNetStateSetUp || state == kNetStateGameOver) && !NetSendBufferHasRecords()) return;
    SendBuffer();
}

// ---- Objects named in records ----

world::StrategyBlock* FindNetObjectById(int32_t objectId) {
    // The id is matched before the kind, and a block of another kind with the same id is passed
    // over, so the search goes on to later blocks.
    if (objectId == kNetObjectIdOwnBody) return player::PlayerStrategyBlock();
    static constexpr std::array<int32_t, 20> kKinds = {4,  19, 27, 29, 31, 32, 33, 34, 35, 39,
                                                       41, 42, 43, 44, 47, 48, 57, 70, 72, 73};
    const int32_t count = world::NumActiveStrategyBlocks();
    for (int32_t i = 0; i < count; ++i) {
        world::StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (!block || block->Name.Second() != objectId) continue;
        if (std::find(kKinds.begin(), kKinds.end(), block->Kind) != kKinds.end()) return block;
    }
    return nullptr;
}

world::StrategyBlock* FindNetObjectByName(const chunks::SBName& name) {
    static constexpr std::array<int32_t, 5> kKinds = {16, 18, 39, 46, 60};
    const int32_t count = world::NumActiveStrategyBlocks();
    for (int32_t i = 0; i < count; ++i) {
        world::StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (!block || !(block->Name == name)) continue;
        if (std::find(kKinds.begin(), kKinds.end(), block->Kind) != kKinds.end()) return block;
    }
    return nullptr;
}

// n rises only for blocks that count, so other blocks in between do not matter but the order does:
// first words 5 and 7 give 1 x 5 + 2 x 7 = 19, and 17 the other way round. The 64-bit sum is
// folded to its low 32 bits.
int32_t StrategySynchChecksum() {
    int64_t sum = 0;
    int64_t n = 0;
    const int32_t count = world::NumActiveStrategyBlocks();
    for (int32_t i = 0; i < count; ++i) {
        const world::StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (!block || (block->Kind != 16 && block->Kind != 46 && block->Kind != 54)) continue;
        sum += ++n * block->Name.First();
    }
    const int32_t folded = static_cast<int32_t>(static_cast<uint32_t>(sum));
    return folded == 0 ? 1 : folded;
}

// ---- Staging areas ----

void SetFragmentalObjectBit(int32_t index, bool on) {
    // Index 13 is bit 5 of byte 1. An index outside 0..63 is ignored.
    if (index < 0 || index >= 64) return;
    uint8_t& byte = State().fragmentalObjects[static_cast<size_t>(index / 8)];
    const uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
    byte = on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

int32_t GetFragmentalObjectBit(int32_t index) {
    if (index < 0 || index >= 64) return 0;
    // Returns the bit in its place, not 1: index 13 gives 32 when set. Compare it with 0 only.
    return State().fragmentalObjects[static_cast<size_t>(index / 8)] & (1u << (index % 8));
}

void SetStrategySynchValue(int32_t index, int32_t value) {
    if (index < 0 || index >= 16) return;
    uint8_t& byte = State().strategySynch[static_cast<size_t>(index / 4)];
    const int shift = 2 * (index % 4);
    // Four two-bit values share a byte. Index 6 with value 2 clears bits 4 and 5 of byte 1 and
    // puts 2 there; only the low two bits of a value are kept, so 5 is stored as 1.
    byte = static_cast<uint8_t>((byte & ~(3u << shift)) | ((static_cast<uint32_t>(value) & 3u) << shift));
}

int32_t GetStrategySynchValue(int32_t index) {
    if (index < 0 || index >= 16) return 0;
    return (State().strategySynch[static_cast<size_t>(index / 4)] >> (2 * (index % 4))) & 3;
}

// A view of the selected machine's own bytes, not a copy: later changes show through it.
std::span<const uint8_t, 8> FragmentalObjectBits() {
    return std::span<const uint8_t, 8>(State().fragmentalObjects);
}

std::span<const uint8_t, 4> StrategySynchValues() {
    return std::span<const uint8_t, 4>(State().strategySynch);
}

namespace {

std::string CurrentReportLine() {
    static constexpr const char* kTypes[] = {"deathmatch", "species deathmatch", "last man standing",
                                             "Zharkrin tag", "co-operative", "Vrask tag"};
    // The empty names fill states 5 to 7, so that 8, game over, finds its word by index.
    static constexpr const char* kStates[] = {"none", "set-up", "playing", "quit", "ended", "", "", "", "over"};
    const NetGameSettings& s = GetNetGameSettings();
    const NetGameData& d = State().data;
    int32_t players = 0;
    std::string scores;
    for (const NetPlayerSlot& slot : d.players) {
        if (slot.id == 0) continue;
        ++players;
        char score[16];
        std::snprintf(score, sizeof score, " %d", slot.score);
        scores += score;
    }
    if (players == 0) return {};
    char line[200];
    std::snprintf(line, sizeof line, "%s %s, %d player%s (%d at most), %.1f s played, scores",
                  kTypes[std::clamp(s.gameType, 0, 5)], kStates[std::clamp(s.netState, 0, 8)], players,
                  players == 1 ? "" : "s", State().mostPlayers, d.gameTime / 65536.0);
    // The scores are joined on outside the fixed buffer, so eight long ones cannot cut the line
    // short.
    std::string out(line);
    out += scores;
    return out;
}

}  // namespace

std::string NetGameReportLine() {
    // The report kept at the end wins over the live table, which no longer holds the local player
    // by then. Starting a game clears it, and the line is live again.
    return State().lastReport.empty() ? CurrentReportLine() : State().lastReport;
}

// ---- Machines ----

void SelectNetMachine(int32_t machine) {
    // The old machine's words are saved before the index moves, since the world's state and the
    // speed exist once for all machines. Selecting the current machine again changes nothing.
    machine = std::clamp(machine, 0, kMaxNetMachines - 1);
    int32_t& current = MachineIndex();
    if (machine == current) return;
    MachineWorld& from = WorldOf(current);
    from.saved = true;
    from.record = world::GameState();
    from.gameFlags = world::GameFlags();
    from.gameSpeed = shell::GameSpeed();
    current = machine;
    MachineWorld& to = WorldOf(machine);
    if (to.saved) {
        world::GameState() = to.record;
        world::SetGameFlags(to.gameFlags);
        shell::SetGameSpeed(to.gameSpeed);
    } else {
        // A first visit sets only the network mode, flags and speed; the other fields of the game
        // state stay as the previous machine left them.
        world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
        world::SetGameFlags(0);
        shell::SetGameSpeed(shell::kFixedOne);
    }
}

int32_t SelectedNetMachine() {
    return MachineIndex();
}

void ResetNetworkGame() {
    // Settings, session and buffers are untouched, and so are the other machines.
    State() = CoreState{};
}

void ResetNetServices() {
    ResetSessionLayer();
    ResetNetworkGame();
    ResetNetMessages();
    ResetHostCommands();
    ResetWorldEventMessages();
    GetNetGameSettings() = NetGameSettings{};
}

}  // namespace kov::net

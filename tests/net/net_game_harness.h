// Several machines of a network game in one process over the in-memory network: machine i (1..n) is peer
// i - 1; machine 1 hosts. Each frame every machine receives, then sends, with a frame time of 1/16 s, and
// the network moves on by the same time. The level start is standing for by setting the playing state.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "net/game_description.h"
#include "net/game_types.h"
#include "net/kill_messages.h"
#include "net/net_ghosts.h"
#include "net/object_messages.h"
#include "net/net_messages.h"
#include "net/net_game_settings.h"
#include "net/network_game.h"
#include "net/session.h"
#include "platform/headless/memory_network.h"
#include "shell/core/core_test_seam.h"
#include "world/game_state.h"
#include "world/module.h"
#include "world/strategy_block.h"

namespace kov::net::testing {

inline constexpr int32_t kFrame = 4096;  // 1/16 s
inline constexpr int32_t kPlaceApart = 30000;  // machine m's player starts at (m * kPlaceApart, 0, 0)

class NetGameMachines {
public:
    explicit NetGameMachines(int32_t count, platform::NetFaults faults = {}, uint32_t seed = 7)
        : net_(seed), count_(count) {
        for (int32_t i = 0; i < count; ++i) net_.AddPeer();
        net_.SetFaults(faults);
        previous_ = platform::InstallNetwork(nullptr);
        for (int32_t m = 1; m <= count; ++m) {
            Select(m);
            ResetNetServices();
        }
    }
    ~NetGameMachines() {
        if (showPlayers_) {
            for (int32_t m = 1; m <= count_; ++m) RemoveGhostsOfPlayer(static_cast<int32_t>(Id(m)));
            world::ProcessFlaggedStrategyBlocks();
            if (world::CurrentModuleList() == modules_) world::SetEnvironmentModuleList(world::GameState().Environment, nullptr);
        }
        for (int32_t m = 1; m <= count_; ++m) {
            Select(m);
            ResetNetServices();
        }
        SelectNetMachine(0);
        platform::InstallNetwork(previous_);
    }

    int32_t Count() const { return count_; }
    platform::MemoryNetwork& Network() { return net_; }
    void Select(int32_t machine) {
        SelectNetMachine(machine);
        platform::InstallNetwork(&net_.Peer(static_cast<size_t>(machine - 1)));
    }
    uint32_t Id(int32_t machine) {
        Select(machine);
        return LocalNetPlayerId();
    }

    // The host's set-up is its settings before hosting; tagged sessions send at their rate.
    bool Host(int32_t gameType, const std::function<void(NetGameSettings&)>& setUp = {}) {
        Select(1);
        NetGameSettings& s = GetNetGameSettings();
        s.taggedSession = 1;
        if (setUp) setUp(s);
        return HostNetworkSession("player1", "arena", 0, gameType, 0) == 1;
    }

    // Every other machine finds the session and joins it, then waits in set-up for the description.
    bool JoinAll(int32_t maxFrames = 400) {
        for (int32_t m = 2; m <= count_; ++m) {
            Select(m);
            FindNetworkSessions();
            bool joined = false;
            for (int32_t tries = 0; tries < 40 && !joined; ++tries) {
                Select(m);
                EnumerateNetworkSessions();
                if (SessionCount() > 0) {
                    const std::string name = "player" + std::to_string(m);
                    joined = JoinNetworkSession(0, name.c_str()) == 1;
                }
                if (!joined) Step();
            }
            if (!joined) return false;
        }
        // Join completes when each joiner has found itself in the host's table.
        for (int32_t frame = 0; frame < maxFrames; ++frame) {
            Step();
            bool all = true;
            for (int32_t m = 2; m <= count_; ++m) {
                Select(m);
                if (PollJoinedNetworkSession() != kJoinDescriptionArrived) all = false;
            }
            if (all) return true;
        }
        return false;
    }

    // Each machine's level has loaded: the game is on.
    void StartLevel() {
        for (int32_t m = 1; m <= count_; ++m) {
            Select(m);
            GetNetGameSettings().netState = kNetStatePlaying;
            const int32_t slot = FindLocalPlayerSlot();
            if (slot >= 0) GetNetGameData().players[static_cast<size_t>(slot)].position = {m * kPlaceApart, 0, 0};
        }
    }

    // From now on every machine sees the others' players, as their state messages would show them: before
    // a machine receives, each other player has a body (a player ghost) here, so a kill it hears of is real.
    // One world serves all machines, so the body one machine turned into a corpse is made again for the
    // next. Without a level of its own the test gets one room around the places the players start at
    // (and nothing else: what the tests make elsewhere stays outside the world, as before).
    void ShowPlayersToEachOther() {
        showPlayers_ = true;
        if (world::NumActiveStrategyBlocks() == 0) world::InitialiseStrategyBlocks();
        RegisterNetGhostKind();
        if (world::CurrentModuleList() == nullptr) {
            room_.MinX = kPlaceApart / 2;
            room_.MaxX = kPlaceApart * count_ + kPlaceApart / 2;
            room_.MinY = room_.MinZ = -kPlaceApart / 2;
            room_.MaxY = room_.MaxZ = kPlaceApart / 2;
            world::SetEnvironmentModuleList(world::GameState().Environment, modules_);
        }
    }

    // One frame on every machine, and the network's time.
    void Step() {
        if (showPlayers_) NoteMachines();
        for (int32_t m = 1; m <= count_; ++m) {
            Select(m);
            if (skip_ && skip_(m)) continue;
            shell::SetFrameTimesForTesting(kFrame, kFrame);
            if (showPlayers_) ShowOtherPlayers(m);
            CollectNetworkMessages();
            if (beforeSend_) beforeSend_(m);
            SendNetworkMessages();
        }
        if (showPlayers_) world::ProcessFlaggedStrategyBlocks();
        net_.Advance(62);
    }
    void Steps(int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) Step();
    }
    void BeforeSend(std::function<void(int32_t)> hook) { beforeSend_ = std::move(hook); }
    void Skip(std::function<bool(int32_t)> skip) { skip_ = std::move(skip); }

    int32_t State(int32_t machine) {
        Select(machine);
        return GetNetGameSettings().netState;
    }
    NetGameData& Data(int32_t machine) {
        Select(machine);
        return GetNetGameData();
    }

    // The victim's machine reports its player's death by the killer (0: no player), as the player's death
    // code does: the host books it at once, a client tells the host.
    void Kill(int32_t victim, int32_t killer, int32_t killerSpecies = -1) {
        const uint32_t killerId = killer > 0 ? Id(killer) : 0;
        if (killerSpecies < 0) killerSpecies = killer > 0 ? Data(killer).mySpecies : kNoPlayerKiller;
        Select(victim);
        NetGameData& d = GetNetGameData();
        const int32_t species = d.mySpecies;
        d.lastAttackerId = killer > 0 ? killerId : LocalNetPlayerId();
        if (world::GameState().NetworkMode == world::kNetworkModeHost) {
            ScoreLocalPlayerDeath(species, killerSpecies);
        } else {
            AddNetMsg_PlayerKilled(0, killerId, species, killerSpecies, 0);
        }
        // What the player's death code then chooses for the next life.
        const int32_t gameType = GetNetGameSettings().gameType;
        if (gameType == 2 && species == world::kSpeciesMarine) d.mySpecies = d.respawnSpecies = world::kSpeciesVrask;
        if (gameType == 3 || gameType == 5) {
            ChooseTagGameRespawnSpecies();
            d.mySpecies = d.respawnSpecies;
        }
        if (const int32_t own = FindLocalPlayerSlot(); own >= 0) d.players[static_cast<size_t>(own)].species = d.mySpecies;
    }

    // The player's choice on the set-up page: a client tells the host, the host takes it itself.
    void ChooseSpecies(int32_t machine, int32_t species) {
        Select(machine);
        NetGameData& d = GetNetGameData();
        d.mySpecies = d.respawnSpecies = species;
        d.myReady = 1;
        if (world::GameState().NetworkMode == world::kNetworkModeHost) {
            d.players[0].species = species;
        } else {
            AddNetMsg_PlayerDescription();
        }
    }

    // Every machine's copy of every slot's score, by machine.
    std::vector<std::vector<int32_t>> Scores() {
        std::vector<std::vector<int32_t>> all;
        for (int32_t m = 1; m <= count_; ++m) {
            std::vector<int32_t> row;
            for (const NetPlayerSlot& slot : Data(m).players) row.push_back(slot.score);
            all.push_back(row);
        }
        return all;
    }

private:
    void NoteMachines() {
        ids_.assign(static_cast<size_t>(count_) + 1, 0);
        species_.assign(static_cast<size_t>(count_) + 1, 0);
        places_.assign(static_cast<size_t>(count_) + 1, shell::Vector3{});
        for (int32_t m = 1; m <= count_; ++m) {
            if (skip_ && skip_(m)) continue;
            ids_[static_cast<size_t>(m)] = Id(m);
            species_[static_cast<size_t>(m)] = GetNetGameData().mySpecies;
            const int32_t own = FindLocalPlayerSlot();
            places_[static_cast<size_t>(m)] = own >= 0 ? GetNetGameData().players[static_cast<size_t>(own)].position
                                                       : shell::Vector3{};
        }
    }
    void ShowOtherPlayers(int32_t machine) {
        if (GetNetGameSettings().netState != kNetStatePlaying) return;
        for (int32_t other = 1; other <= count_; ++other) {
            const int32_t id = static_cast<int32_t>(ids_[static_cast<size_t>(other)]);
            if (other == machine || id == 0 || FindNetGhost(id, kPlayerGhostObjectId) != nullptr) continue;
            if (FindPlayerSlot(static_cast<uint32_t>(id)) < 0) continue;
            const int32_t kind = kGhostTypeMarine + std::clamp(species_[static_cast<size_t>(other)], 0, 2);
            CreateNetGhost(id, kPlayerGhostObjectId, places_[static_cast<size_t>(other)], shell::EulerAngles{}, kind,
                           255, 0);
        }
    }

    platform::MemoryNetwork net_;
    int32_t count_;
    platform::NetSessions* previous_ = nullptr;
    std::function<void(int32_t)> beforeSend_;
    std::function<bool(int32_t)> skip_;
    bool showPlayers_ = false;
    std::vector<uint32_t> ids_;
    std::vector<int32_t> species_;
    std::vector<shell::Vector3> places_;
    world::Module room_;
    world::Module* modules_[2] = {&room_, nullptr};
};

}  // namespace kov::net::testing

// Eight machines play five minutes of a deathmatch (a frame count standing for them) over a network that
// loses, duplicates and reorders, with kills, chat, decals, explosions, switch requests and damage, while
// one member sends random records of every event type; halfway the host's machine dies. Nothing crashes,
// no pool grows without bound, and the machines that stay agree on the scores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/damage_messages.h"
#include "net/kill_messages.h"
#include "net/net_ghosts.h"
#include "net/object_messages.h"
#include "net/world_event_messages.h"
#include "player/hud_gadgets.h"
#include "render/decals.h"
#include "shell/core/random.h"
#include "tests/net/net_game_harness.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

using testing::NetGameMachines;

// Runs a whole simulated game in one process and checks bounds during it and agreement after it.
// The harness steps the machines over a faulty network, and a callback before sending lets machine
// 8 emit random records while the others emit ordinary events. The main loop adds kills, crashes
// the host at half time and samples limits at intervals. After that the callback is removed and a
// quiet stretch lets the scores settle before they are compared. Machines are numbered from 1, but
// network nodes and score rows from 0.
constexpr int32_t kMachines = 8;
// Being the last machine, it also serves as the exclusive upper bound of the loops and draws over
// the other machines. Giving it a lower number would silently leave machines out of the checks.
constexpr int32_t kHostile = 8;
// Sixteen steps stand for one second, so five minutes are 4800 steps. The 16 * 20 steps at the end
// are 20 seconds by the same measure.
constexpr int32_t kFramesOfFiveMinutes = 16 * 60 * 5;

platform::NetFaults Lossy() {
    platform::NetFaults faults;
    faults.lossPercent = 8;
    faults.duplicatePercent = 4;
    faults.reorderPercent = 10;
    faults.minDelayMs = 5;
    faults.maxDelayMs = 40;
    return faults;
}

// The record types of kills, objects, damage, world events and NPCs.
constexpr uint8_t kEventTypes[] = {
    NetMT_PlayerKilled, NetMT_AllGameScores, NetMT_PlayerScores, NetMT_LocalObjectState,
    NetMT_LocalObjectDamaged, NetMT_LocalObjectDestroyed, NetMT_ObjectPickedUp, NetMT_InanimateObjectDamaged,
    NetMT_InanimateObjectDestroyed, NetMT_LOSRequestBinarySwitch, NetMT_PlatformLiftState,
    NetMT_MakeDecal, NetMT_ChatBroadcast, NetMT_MakeExplosion, NetMT_MakeFlechetteExplosion,
    NetMT_MakePlasmaExplosion, NetMT_LocalObjectOnFire, NetMT_FragmentalObjectsStatus, NetMT_VraskAIState,
    NetMT_VraskAIKilled, NetMT_GhostHierarchyDamaged, NetMT_SpotVraskSound, NetMT_ScoreChange, NetMT_Gibbing,
    NetMT_CorpseDeathAnim, NetMT_StrategySynch, NetMT_SpeciesScores, NetMT_SpotOtherSound,
    NetMT_Sentinel_State, NetMT_Sentinel_Killed,
};

// The HUD, the strategy blocks and the decals are set up before the machines start, since incoming
// records reach into them. They are global to the process, so they are torn down again at the end.
TEST(EventSoak, EightMachinesWithAHostileOneAndAHostThatLeavesStayWhole) {
    player::CreateRootGadget();
    player::RecreateHUDGadget();
    world::InitialiseStrategyBlocks();
    render::InitialiseDecalSystem();
    NetGameMachines m(kMachines, Lossy(), 31);
    ASSERT_TRUE(m.Host(0, [](NetGameSettings& s) {
        // Both limits are 0 so that neither time nor score ends the game; the closing checks
        // expect it to be still in play.
        s.timeLimit = 0;
        s.scoreLimit = 0;
    }));
    ASSERT_TRUE(m.JoinAll());
    m.Steps(16);
    m.StartLevel();
    m.ShowPlayersToEachOther();
    // One switch for the request records to refer to. The send callback keeps this pointer for the
    // whole run, so the block must not be released before the loop is over.
    world::StrategyBlock* lever = world::AllocateStrategyBlock();
    ASSERT_NE(lever, nullptr);
    lever->Kind = 16;
    lever->Name = chunks::SBName::FromHalves(0x4C4556, 1);

    // A linear congruential generator with a fixed start makes each run draw the same numbers. The
    // shift drops the low bits, which repeat quickly in such a generator. Random records, events
    // and kills share this one stream, so an added draw anywhere changes all that follow it.
    uint32_t noise = 4242;
    auto next = [&] {
        noise = noise * 1103515245u + 12345u;
        return noise >> 8;
    };
    bool hostGone = false;
    // Reads hostGone by reference, so machine 1 drops out of the stepping as soon as the loop sets
    // the flag.
    m.Skip([&](int32_t machine) { return hostGone && machine == 1; });
    m.BeforeSend([&](int32_t machine) {
        if (machine == kHostile) {
            for (int i = 0; i < 10; ++i) {
                const uint8_t type = kEventTypes[next() % std::size(kEventTypes)];
                size_t size = NetRecordMaxSize(type);
                // One record in eight is cut to a random length from 1 to its full size, so
                // readers also meet payloads that end early. The type byte is always kept.
                if (next() % 8 == 0) size = 1 + next() % size;
                uint8_t* at = ReserveNetRecord(size);
                // No room is left in this packet, so the remaining records of this turn are
                // dropped.
                if (!at) break;
                // A genuine type byte brings the random bytes to that type's own reader instead of
                // having them refused as an unknown type.
                at[0] = type;
                for (size_t b = 1; b < size; ++b) at[b] = static_cast<uint8_t>(next());
            }
            return;
        }
        // Five of 64 outcomes send something, so a machine emits an event in about one of 13
        // turns.
        const uint32_t roll = next() % 64;
        if (roll == 0) AddNetMsg_ChatBroadcast("on my way", static_cast<int32_t>(next() % 2));
        if (roll == 1) AddNetMsg_MakeDecal(1, {0, -65536, 0}, {static_cast<int32_t>(next() % 1000), 0, 0}, 0);
        if (roll == 2) AddNetMsg_MakeExplosion({0, 0, 0}, 1);
        if (roll == 3) AddNetMsg_LOSRequestBinarySwitch(lever);
        if (roll == 4) AddNetMsg_SpotOtherSound(85, {0, 0, 0}, 1);
    });

    // The count belongs to the selected machine, so machine 2 is selected first, and again before
    // the comparison at the end. Machine 2 is used because it outlives the host.
    const int64_t refusalsBefore = [&] {
        m.Select(2);
        return NetRefusalCount();
    }();
    for (int32_t frame = 0; frame < kFramesOfFiveMinutes; ++frame) {
        m.Step();
        if (frame == kFramesOfFiveMinutes / 2) {
            // Node 0 is machine 1. The crash and the flag go together: from here on the machine is
            // not stepped and is not drawn for kills either.
            m.Network().Crash(0);
            hostGone = true;
        }
        if (frame % 12 == 0) {
            // Victim and killer come from machines 1 to 7 before the crash and from 2 to 7 after
            // it, so machine 8 takes no part. Two equal draws are passed over, which keeps
            // suicides out of the scores.
            const int32_t first = hostGone ? 2 : 1;
            const int32_t span = kHostile - first;
            const int32_t victim = first + static_cast<int32_t>(next() % static_cast<uint32_t>(span));
            const int32_t killer = first + static_cast<int32_t>(next() % static_cast<uint32_t>(span));
            if (victim != killer) m.Kill(victim, killer);
        }
        if (frame % 160 == 0) {
            // What the event records may make stays bounded: ghosts by owner, blocks, the HUD's lines.
            for (int32_t machine = 2; machine < kHostile; ++machine) {
                m.Select(machine);
                EXPECT_LE(CountGhostsOfOwner(static_cast<int32_t>(m.Id(kHostile))), kMaxGhostsPerOwner);
            }
            EXPECT_LT(world::NumActiveStrategyBlocks(), 400);
            EXPECT_LE(NetRefusals().size(), 4096u);
            player::RecreateHUDGadget();
        }
    }
    // Ends the random records and the events, so that nothing new disturbs the scores while they
    // converge.
    m.BeforeSend({});
    m.Steps(16 * 20);  // the new host's score cycle mends what was lost

    int32_t hosts = 0;
    for (int32_t machine = 2; machine < kHostile; ++machine) {
        m.Select(machine);
        hosts += world::GameState().NetworkMode == world::kNetworkModeHost;
        EXPECT_EQ(GetNetGameSettings().netState, kNetStatePlaying) << machine;
        EXPECT_EQ(GetNetGameSettings().gameType, 0) << machine;
    }
    // Exactly one of machines 2 to 7 must have taken over. Zero would mean that nobody did, two
    // that the game had split.
    EXPECT_EQ(hosts, 1);
    const std::vector<std::vector<int32_t>> scores = m.Scores();
    // Row machine - 1 holds what that machine believes; the rows of machines 3 to 7 are compared
    // with row 1, that of machine 2.
    for (int32_t machine = 3; machine < kHostile; ++machine) EXPECT_EQ(scores[machine - 1], scores[1]) << machine;
    int32_t total = 0;
    for (int32_t v : scores[1]) total += v;
    // Rules out that the machines agree merely because their tables are empty.
    EXPECT_GT(total, 0);
    m.Select(2);
    // Shows that bad records did arrive at machine 2 and were turned down, so the run has
    // exercised the refusals.
    EXPECT_GT(NetRefusalCount(), refusalsBefore);
    world::DestroyAllStrategyBlocks();
    player::ResetHUDGadgets();
}

}  // namespace
}  // namespace kov::net

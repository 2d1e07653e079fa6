// A Sentinel run by one machine and shown on another: its state record carries the posture, the joints,
// the lamp and each arm's events to the ghost, which shows them on the right arm only when only the right
// arm fires; its death turns the ghost into a corpse; its far moves and a far Vrask's put the ghost where
// the record names. The records of a machine that does not run the NPCs, or at protocol level 0, do
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <vector>

#include "level/setup_records.h"
#include "net/net_messages.h"
#include "net/network_game.h"
#include "net/npc_messages.h"
#include "npc/far_locations.h"
#include "npc/npc_animation_tables.h"
#include "npc/sentinel_bot.h"
#include "npc/sentinel_ghost.h"
#include "npc/vrask_npc.h"
#include "player/hud_gadgets.h"
#include "tests/net/net_records_fixture.h"

namespace kov::net {
namespace {

using test::kClient;
using test::kHost;
constexpr int32_t kOne = 1 << 16;
constexpr int32_t kSentinelKind = 72;

class SentinelMessagesTest : public test::NetRecordsWorld {
protected:
    SentinelMessagesTest() : NetRecordsWorld("keeper") {
        LoadModel("sentry");
        npc::RegisterSentinelKinds();
        GetNetGameSettings().NetProtocolLevel = 4;
    }
    ~SentinelMessagesTest() override {
        npc::ClearFarModuleLocationsForTesting();
        world::SetAIModuleTable(nullptr, 0);
        GetNetGameSettings().NetProtocolLevel = 0;
        ResetVraskStateMemory();
    }

    // The host's Sentinel, placed as a level places one (a level's Sentinels are made before the game
    // becomes a network one here, the only way one exists in a network game).
    static world::StrategyBlock* HostSentinel(int32_t objectId) {
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        EXPECT_NE(block, nullptr);
        level::PlacedSentinelSetup setup;
        setup.Position = {1000, 0, 2000};
        setup.Name = chunks::SBName::FromHalves(5, objectId);
        const int32_t mode = world::GameState().NetworkMode;
        world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
        world::InitialiseBehaviour(block, kSentinelKind, &setup);
        world::GameState().NetworkMode = mode;
        return npc::GetSentinelData(block) != nullptr ? block : nullptr;
    }

    // The client's frame: behaviours, the ghosts and the Sentinel ghosts.
    void ClientFrames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            Frame(50);
            npc::UpdateSentinelGhosts();
        }
    }
};

TEST_F(SentinelMessagesTest, TheRightGunsEventsTravelInTheirBitsAndShowOnTheRightArmOnly) {
    world::GameState().NetworkMode = world::kNetworkModeHost;
    world::StrategyBlock* sentinel = HostSentinel(0x0B000031);
    ASSERT_NE(sentinel, nullptr);
    npc::SentinelData& s = *npc::GetSentinelData(sentinel);
    s.State = npc::kSentinelGuarding;
    s.Turret.Yaw = 1024;
    s.Turret.Pitch = 160;
    s.Left.Joint.Yaw = 48;
    s.Right.Joint.Yaw = 4000;
    s.Right.Joint.Pitch = 64;
    s.Right.EventBits = 0x1E;  // gun wanted, muzzle flash, pilot flame, flamer fired
    s.EventBits = 2;           // the lamp
    sentinel->DynPtr->OrientEuler.y = 2048;
    EXPECT_EQ(AddNetMsg_Sentinel_State(sentinel), 23);
    std::vector<uint8_t> record = TakeWritten();
    ASSERT_EQ(record.size(), 23u);
    EXPECT_EQ(record[0], NetMT_Sentinel_State);
    // Payload offset 20: posture 2, the right arm's bits 1-3 in bits 5-7; offset 21 bit 0 its bit 4.
    EXPECT_EQ(record[21], 0xE2);
    EXPECT_EQ(record[22], 0x01);
    EXPECT_EQ(record[17], 48 >> 4);
    EXPECT_EQ(record[19], 4000 >> 4);
    EXPECT_EQ(record[20], 64 >> 4);
    EXPECT_EQ(s.Right.EventBits & 0x1Eu, 0u);  // taken by the record
    EXPECT_EQ(s.EventBits, 0u);
    world::FlagStrategyBlockForDestruction(sentinel);
    world::ProcessFlaggedStrategyBlocks();

    // On the client the record makes the ghost and fills its Sentinel record.
    world::GameState().NetworkMode = world::kNetworkModeClient;
    WalkNetMessageRecords(kHost, record);
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(kHost), 0x0B000031);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(GhostedKind(ghost), kGhostTypeSentinel);
    npc::SentinelGhostData* r = npc::GetSentinelGhostData(ghost);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ghost->DynPtr->Position, (shell::Vector3{1000, 0, 2000}));
    EXPECT_EQ(ghost->DynPtr->OrientEuler.y, 2048);
    EXPECT_EQ(r->Posture, npc::kSentinelGhostActive);
    EXPECT_EQ(r->LampOn, 1);
    EXPECT_EQ(r->Turret.Yaw, 1024);
    EXPECT_EQ(r->Turret.Pitch, 160);
    EXPECT_EQ(r->Right.Joint.Yaw, 4000 & ~15);
    const npc::SentinelGhostArm& left = r->Left;
    const npc::SentinelGhostArm& right = r->Right;
    EXPECT_EQ((std::vector<int32_t>{right.GunWanted, right.MuzzleFlashOn, right.PilotFlameOn, right.Flaming}),
              (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ((std::vector<int32_t>{left.GunWanted, left.MuzzleFlashOn, left.PilotFlameOn, left.Flaming}),
              (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(NetRefusalCount(), 0);

    // Shown, the right arm spins, flashes and has its pilot flame; the left does nothing.
    MakeNetGhostNear(ghost);
    ASSERT_NE(ghost->DisplayPtr, nullptr);
    ClientFrames(10);
    EXPECT_GT(right.BarrelSpin, 0);
    EXPECT_EQ(left.BarrelSpin, 0);
    EXPECT_NE(right.MuzzleFlash, nullptr);
    EXPECT_NE(right.PilotFlame, nullptr);
    EXPECT_EQ(left.MuzzleFlash, nullptr);
    EXPECT_EQ(left.PilotFlame, nullptr);

    // Marked not drawn, the ghost keeps spinning its barrels but shows no flash or flame.
    GetNetGhostData(ghost)->flags |= kGhostNotDrawn;
    const int32_t spin = right.BarrelSpin;
    ClientFrames(2);
    EXPECT_GE(right.BarrelSpin, spin);
    EXPECT_EQ(right.MuzzleFlash, nullptr);
    EXPECT_EQ(right.PilotFlame, nullptr);

    // The same record from a machine that does not run the NPCs is refused.
    WalkNetMessageRecords(kClient + 1, record);
    EXPECT_EQ(NetRefusalCount(NetMT_Sentinel_State), 1);
}

TEST_F(SentinelMessagesTest, AtProtocolLevel0NoSentinelRecordIsWrittenOrRead) {
    world::GameState().NetworkMode = world::kNetworkModeHost;
    world::StrategyBlock* sentinel = HostSentinel(0x0B000032);
    ASSERT_NE(sentinel, nullptr);
    std::vector<uint8_t> record;
    ASSERT_EQ(AddNetMsg_Sentinel_State(sentinel), 23);
    record = TakeWritten();
    GetNetGameSettings().NetProtocolLevel = 0;
    EXPECT_EQ(AddNetMsg_Sentinel_State(sentinel), 0);
    AddNetMsg_Sentinel_Killed(sentinel, NetMT_Sentinel_Killed, 1, 8 * kOne, 0, nullptr);
    AddNetMsg_FarPosition(sentinel, 0, 0, 0);
    EXPECT_TRUE(TakeWritten().empty());
    world::GameState().NetworkMode = world::kNetworkModeClient;
    WalkNetMessageRecords(kHost, record);
    EXPECT_EQ(FindNetGhost(static_cast<int32_t>(kHost), 0x0B000032), nullptr);
    world::FlagStrategyBlockForDestruction(sentinel);
}

// A state record with the posture code and nothing else.
std::vector<uint8_t> PostureRecord(int32_t objectId, int32_t posture) {
    ResetNetSendBuffer();
    NetRecordWriter w(NetMT_Sentinel_State, kNetRecordSize[NetMT_Sentinel_State]);
    w.I32(objectId);
    w.U32(PackPositionWord(500, 0) & 0x7FFFFF);
    w.U32(PackPositionWord(-100, 0) & 0x7FFFFF);
    w.U32(PackPositionWord(800, 0) & 0x7FFFFF);
    w.U32(0);
    w.U8(static_cast<uint8_t>(posture));
    w.U8(0);
    w.Finish();
    const std::span<const uint8_t> bytes = NetSendBufferBytes().subspan(NetSendBuffer().headerSize);
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    ResetNetSendBuffer();
    return out;
}

TEST_F(SentinelMessagesTest, PowerUpPlaysItsFourSecondsAndDeployedGoesStraightThere) {
    WalkNetMessageRecords(kHost, PostureRecord(21, npc::kSentinelGhostFolded));
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(kHost), 21);
    ASSERT_NE(ghost, nullptr);
    world::HModelController& model = GetNetGhostData(ghost)->model;
    ASSERT_NE(model.RootSection, nullptr);
    npc::SentinelGhostData& r = *npc::GetSentinelGhostData(ghost);
    ClientFrames(4);
    EXPECT_EQ(model.SequenceSubtype, 20);  // folded
    EXPECT_FALSE(r.Turret.First != nullptr && (r.Turret.First->Flags & world::kDeltaActive));

    // Code 2 while folded: into the deployed pose at once, deltas on.
    WalkNetMessageRecords(kHost, PostureRecord(21, npc::kSentinelGhostActive));
    ClientFrames(6);
    EXPECT_EQ(model.SequenceSubtype, 18);
    ASSERT_NE(r.Turret.First, nullptr);
    EXPECT_NE(r.Turret.First->Flags & world::kDeltaActive, 0u);

    // Power down, fold, then power up: 8 for its 4.0 s, then deployed 18.
    WalkNetMessageRecords(kHost, PostureRecord(21, npc::kSentinelGhostPoweringDown));
    ClientFrames(40);
    EXPECT_EQ(model.SequenceSubtype, 20);
    EXPECT_EQ(r.Turret.First->Flags & world::kDeltaActive, 0u);
    WalkNetMessageRecords(kHost, PostureRecord(21, npc::kSentinelGhostPoweringUp));
    ClientFrames(40);  // 2 s
    EXPECT_EQ(model.SequenceSubtype, 8);
    for (int32_t i = 0; i < 60; ++i) {
        WalkNetMessageRecords(kHost, PostureRecord(21, npc::kSentinelGhostPoweringUp));
        ClientFrames(1);
    }
    EXPECT_EQ(model.SequenceSubtype, 18);
    EXPECT_NE(r.Turret.First->Flags & world::kDeltaActive, 0u);
}

std::vector<uint8_t> KilledRecord(int32_t objectId, int32_t row, int32_t gib) {
    ResetNetSendBuffer();
    NetRecordWriter w(NetMT_Sentinel_Killed, kNetRecordSize[NetMT_Sentinel_Killed]);
    w.I32(objectId);
    w.I32(row);
    w.I32(8 * kOne);
    w.I32(gib);
    w.U32(kClient);
    w.U8('x');
    w.Finish();
    const std::span<const uint8_t> bytes = NetSendBufferBytes().subspan(NetSendBuffer().headerSize);
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    ResetNetSendBuffer();
    return out;
}

TEST_F(SentinelMessagesTest, ItsDeathMakesACorpseGhostAndAGhostOfAnotherKindReadsNoSentinelData) {
    // The owner's dying Sentinel sends the identifier of its row of the Kurvanth table.
    world::GameState().NetworkMode = world::kNetworkModeHost;
    world::StrategyBlock* sentinel = HostSentinel(0x0B000041);
    ASSERT_NE(sentinel, nullptr);
    GetNetGameData().lastAttackerId = kClient;
    AddNetMsg_Sentinel_Killed(sentinel, NetMT_Sentinel_Killed, npc::KurvanthDeathSequences[0].Id, 8 * kOne, 0, nullptr);
    const std::vector<uint8_t> killed = TakeWritten();
    ASSERT_EQ(killed.size(), 22u);
    uint32_t killer = 0;
    std::memcpy(&killer, &killed[17], 4);
    EXPECT_EQ(killer, kClient);
    world::FlagStrategyBlockForDestruction(sentinel);
    world::ProcessFlaggedStrategyBlocks();

    world::GameState().NetworkMode = world::kNetworkModeClient;
    WalkNetMessageRecords(kHost, PostureRecord(0x0B000041, npc::kSentinelGhostActive));
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(kHost), 0x0B000041);
    ASSERT_NE(ghost, nullptr);
    MakeNetGhostNear(ghost);
    ClientFrames(2);
    WalkNetMessageRecords(kHost, killed);
    EXPECT_EQ(GhostedKind(ghost), kGhostTypeCorpse);
    EXPECT_EQ(GhostedCorpseFormerKind(ghost), kSentinelKind);
    EXPECT_EQ(GetNetGhostData(ghost)->effectTimer, 8 * kOne);
    EXPECT_NE(ghost->DynPtr->DynFlags & 0x443u, 0u);
    EXPECT_EQ(npc::GetSentinelGhostData(ghost), nullptr);
    // A late state for the corpse changes nothing of it.
    WalkNetMessageRecords(kHost, PostureRecord(0x0B000041, npc::kSentinelGhostActive));
    EXPECT_EQ(GhostedKind(ghost), kGhostTypeCorpse);

    // An identifier the table has no row for: a corpse all the same, in the pose it had.
    WalkNetMessageRecords(kHost, PostureRecord(0x0B000042, npc::kSentinelGhostFolded));
    world::StrategyBlock* second = FindNetGhost(static_cast<int32_t>(kHost), 0x0B000042);
    ASSERT_NE(second, nullptr);
    WalkNetMessageRecords(kHost, KilledRecord(0x0B000042, 987654, 0));
    EXPECT_EQ(GhostedKind(second), kGhostTypeCorpse);

    // A far (not drawn) Sentinel ghost goes without a corpse.
    WalkNetMessageRecords(kHost, PostureRecord(0x0B000043, npc::kSentinelGhostFolded));
    world::StrategyBlock* far = FindNetGhost(static_cast<int32_t>(kHost), 0x0B000043);
    ASSERT_NE(far, nullptr);
    GetNetGhostData(far)->flags |= kGhostNotDrawn;
    WalkNetMessageRecords(kHost, KilledRecord(0x0B000043, npc::KurvanthDeathSequences[0].Id, 0));
    EXPECT_NE(far->Flags & world::kSBDestroyThisFrame, 0u);

    // A Vrask ghost under the id the record names is not a Sentinel: it stays as it is.
    world::StrategyBlock* vrask = Ghost(static_cast<int32_t>(kHost), 0x0B000044, kGhostTypeVraskNPC, 255, 0);
    ASSERT_NE(vrask, nullptr);
    WalkNetMessageRecords(kHost, KilledRecord(0x0B000044, npc::KurvanthDeathSequences[0].Id, 3 * kOne));
    EXPECT_EQ(GhostedKind(vrask), kGhostTypeVraskNPC);
    EXPECT_EQ(vrask->Flags & world::kSBDestroyThisFrame, 0u);
    EXPECT_FALSE(npc::KillSentinelGhost(vrask, npc::KurvanthDeathSequences[0].Id, 8 * kOne, 0));
    EXPECT_EQ(NetRefusalCount(), 0);
}

// Two AI modules in the room: 0 at the origin with three far locations, 1 at x 20000; the entry point of
// module 0 for arrivals from module 1.
class FarStateTest : public SentinelMessagesTest {
protected:
    FarStateTest() {
        ai_[0].Number = 1;
        ai_[1].Number = 2;
        ai_[1].Position = {20000, 0, 0};
        world::SetAIModuleTable(ai_, 2);
        npc::SetFarModuleLocationsForTesting(1, locations_);
        npc::SetModuleEntryPointForTesting(&ai_[0], &ai_[1], {{9000, 0, 0}, 2, 0});
    }
    static std::vector<uint8_t> FarRecord(uint8_t type, int32_t objectId, uint32_t word) {
        ResetNetSendBuffer();
        NetRecordWriter w(type, kNetRecordSize[type]);
        w.I32(objectId);
        w.U32(word);
        w.Finish();
        const std::span<const uint8_t> bytes = NetSendBufferBytes().subspan(NetSendBuffer().headerSize);
        std::vector<uint8_t> out(bytes.begin(), bytes.end());
        ResetNetSendBuffer();
        return out;
    }
    world::AIModule ai_[2];
    shell::Vector3 locations_[3] = {{100, 0, 0}, {200, 0, 0}, {300, -50, 0}};
};

TEST_F(FarStateTest, AFarPositionNamesAFarLocationOrAnEntryPointAndNothingThatIsNotThere) {
    struct Row {
        uint8_t type;
        uint32_t word;
        bool made;
        shell::Vector3 at;
        int32_t kind;
    };
    const Row rows[] = {
        {NetMT_FarVraskPosition, 2u << 14, true, {300, -50, 0}, kGhostTypeVraskNPC},         // location 2
        {NetMT_FarVraskPosition, 3u << 14, false, {}, 0},                                    // location 3 of 3
        {NetMT_FarVraskPosition, 1u << 29 | 1u << 14, true, {9000, 0, 0}, kGhostTypeVraskNPC},  // entry from 1
        {NetMT_FarVraskPosition, 1u << 29 | 1u << 14 | 1, false, {}, 0},  // module 1 has no entry from 1
        {NetMT_FarVraskPosition, 2u, false, {}, 0},                       // no AI module 2
        {NetMT_Sentinel_FarState, 1u << 14, true, {200, 0, 0}, kGhostTypeSentinel},
    };
    int32_t id = 100;
    for (const Row& row : rows) {
        ++id;
        WalkNetMessageRecords(kHost, FarRecord(row.type, id, row.word | (row.type == NetMT_FarVraskPosition ? 2u << 30 : 0)));
        world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(kHost), id);
        ASSERT_EQ(ghost != nullptr, row.made) << id;
        if (ghost == nullptr) continue;
        EXPECT_EQ(GhostedKind(ghost), row.kind);
        EXPECT_EQ(ghost->DynPtr->Position, row.at) << id;
        EXPECT_NE(GetNetGhostData(ghost)->flags & kGhostNotDrawn, 0);
        if (row.kind == kGhostTypeVraskNPC) {
            EXPECT_EQ(GetNetGhostData(ghost)->subtype2, 2);  // the body kind
        }
    }
    EXPECT_EQ(NetRefusalCount(), 3);

    // The host's far Sentinel writes what the client reads.
    world::GameState().NetworkMode = world::kNetworkModeHost;
    world::StrategyBlock* sentinel = HostSentinel(0x0B000051);
    ASSERT_NE(sentinel, nullptr);
    AddNetMsg_FarPosition(sentinel, 0, 1, 1);
    const std::vector<uint8_t> written = TakeWritten();
    ASSERT_EQ(written.size(), 9u);
    EXPECT_EQ(written[0], NetMT_Sentinel_FarState);
    world::GameState().NetworkMode = world::kNetworkModeClient;
    WalkNetMessageRecords(kHost, written);
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(kHost), 0x0B000051);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->DynPtr->Position, (shell::Vector3{9000, 0, 0}));
    world::FlagStrategyBlockForDestruction(sentinel);
}

TEST_F(SentinelMessagesTest, AStillVraskIsToldAgainOnlyAfterAQuarterOfASecond) {
    world::GameState().NetworkMode = world::kNetworkModeHost;
    npc::RegisterVraskKinds();
    world::StrategyBlock* vrask = world::AllocateStrategyBlock();
    ASSERT_NE(vrask, nullptr);
    vrask->Kind = 4;
    vrask->Name = chunks::SBName::FromHalves(1, 0x0B000061);
    npc::VraskData data;
    vrask->BehaviourData = &data;
    vrask->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
    ASSERT_NE(vrask->DynPtr, nullptr);
    shell::CreateEulerMatrix({}, vrask->DynPtr->OrientMat);
    ASSERT_NE(npc::GetVraskData(vrask), nullptr);
    GetNetGameSettings().limitSendRate = 1;
    NetGameData& d = GetNetGameData();
    d.gameTime = 10 * kOne;
    // Sent frames every 1/16 s: a still NPC again only on the first after more than 0.25 s.
    std::vector<int32_t> sent;
    for (int32_t frame = 0; frame < 12; ++frame) {
        AddNetMsg_VraskAIState(vrask);
        if (!TakeWritten().empty()) sent.push_back(frame);
        d.gameTime += kOne / 16;
    }
    EXPECT_EQ(sent, (std::vector<int32_t>{0, 5, 10}));
    // Moving or turning, it is told at once.
    AddNetMsg_VraskAIState(vrask);
    EXPECT_TRUE(TakeWritten().empty());
    vrask->DynPtr->LinVelocity = {0, 0, 2000};
    AddNetMsg_VraskAIState(vrask);
    EXPECT_EQ(TakeWritten().size(), 23u);
    shell::CreateEulerMatrix({0, 1024, 0}, vrask->DynPtr->OrientMat);
    AddNetMsg_VraskAIState(vrask);
    EXPECT_EQ(TakeWritten().size(), 23u);
    // Without the rate limit every frame.
    GetNetGameSettings().limitSendRate = 0;
    AddNetMsg_VraskAIState(vrask);
    EXPECT_EQ(TakeWritten().size(), 23u);
    vrask->BehaviourData = nullptr;
    world::DeallocateDynamicsBlock(vrask->DynPtr);
    vrask->DynPtr = nullptr;
    world::DeallocateStrategyBlock(vrask);
}

}  // namespace
}  // namespace kov::net

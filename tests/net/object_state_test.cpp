// The moving objects a peer owns and the host's repeated switch states: an object state makes the ghost,
// moves it and plays its events; a corpse's makes none; an auto gun's ghost flashes while it fires; the
// host's strategy synch sets the client's switches, batch by batch, unless the two sets differ. What names
// a player, a kind that sends no state or the wrong type bytes is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <span>
#include <vector>

#include "net/net_messages.h"
#include "net/network_game.h"
#include "net/object_messages.h"
#include "objects/projectiles.h"
#include "objects/switches.h"
#include "sound/sound_test_seam.h"
#include "tests/net/net_records_fixture.h"

namespace kov::net {
namespace {

using test::kClient;
using test::kHost;

class ObjectStateTest : public test::NetRecordsWorld {
protected:
    static std::vector<uint8_t> Take() { return TakeWritten(); }
    static std::vector<uint8_t> ObjectState(const shell::Vector3& at, int32_t id, int32_t kind, int32_t event,
                                            int32_t type = 255, int32_t subtype = 0) {
        NetRecordWriter w(NetMT_LocalObjectState, kNetRecordSize[NetMT_LocalObjectState]);
        w.Position(at, {0, 512, 0});
        w.I32(id);
        w.U8(static_cast<uint8_t>(kind));
        w.U8(static_cast<uint8_t>(type));
        w.U8(static_cast<uint8_t>(subtype));
        w.U8(static_cast<uint8_t>(event));
        w.Finish();
        return Take();
    }
    static bool Played(int32_t number) {
        for (const sound::PlayedSound& s : sound::TakeSoundsPlayedForTesting())
            if (s.number == number) return true;
        return false;
    }
};

TEST_F(ObjectStateTest, AnObjectStateMakesTheGhostMovesItAndPlaysItsEvents) {
    const int32_t owner = static_cast<int32_t>(kHost);
    WalkNetMessageRecords(kHost, ObjectState({100, 0, 100}, 11, 27, 0));
    world::StrategyBlock* grenade = FindNetGhost(owner, 11);
    ASSERT_NE(grenade, nullptr);
    EXPECT_EQ(GhostedKind(grenade), 27);
    sound::TakeSoundsPlayedForTesting();
    WalkNetMessageRecords(kHost, ObjectState({400, 0, 100}, 11, 27, 1));  // it touched something
    EXPECT_EQ(grenade->DynPtr->Position, (shell::Vector3{400, 0, 100}));
    EXPECT_TRUE(Played(112));

    // A disc: a bounce plays 133, and lying still it becomes a disc pickup ghost.
    WalkNetMessageRecords(kHost, ObjectState({0, 0, 0}, 12, 34, 0));
    world::StrategyBlock* disc = FindNetGhost(owner, 12);
    ASSERT_NE(disc, nullptr);
    sound::TakeSoundsPlayedForTesting();
    WalkNetMessageRecords(kHost, ObjectState({50, 0, 0}, 12, 34, 2));
    EXPECT_TRUE(Played(133));
    WalkNetMessageRecords(kHost, ObjectState({60, 0, 0}, 12, 34, 1));
    EXPECT_EQ(GhostedKind(disc), 39);
    EXPECT_TRUE(Played(145));

    // A flare that stuck keeps its burning sound going on its handle.
    WalkNetMessageRecords(kHost, ObjectState({0, 0, 0}, 13, 42, 0));
    world::StrategyBlock* flare = FindNetGhost(owner, 13);
    ASSERT_NE(flare, nullptr);
    WalkNetMessageRecords(kHost, ObjectState({0, 0, 10}, 13, 42, 1));
    EXPECT_NE(GetNetGhostData(flare)->sounds[kGhostWeaponLoop], sound::kNoSound);
    EXPECT_EQ(NetRefusalCount(), 0);

    // A corpse's state never makes a ghost.
    WalkNetMessageRecords(kHost, ObjectState({0, 0, 0}, 14, 57, 0));
    EXPECT_EQ(FindNetGhost(owner, 14), nullptr);
    EXPECT_EQ(NetRefusalCount(), 0);

    // Refused: a player's body, kinds that send no object state, a moving object with type bytes, and a
    // machine without a slot.
    struct Row {
        int32_t id, kind, type;
    };
    const Row refused[] = {{-1, 27, 255}, {15, 1, 255}, {16, 72, 255}, {17, 40, 255}, {18, 29, 3}};
    for (const Row& row : refused) WalkNetMessageRecords(kHost, ObjectState({0, 0, 0}, row.id, row.kind, 0, row.type));
    EXPECT_EQ(NetRefusalCount(NetMT_LocalObjectState), 5);
    for (int32_t id : {15, 16, 17, 18}) EXPECT_EQ(FindNetGhost(owner, id), nullptr);
    WalkNetMessageRecords(9999, ObjectState({0, 0, 0}, 19, 27, 0));
    EXPECT_EQ(FindNetGhost(9999, 19), nullptr);
}

TEST_F(ObjectStateTest, AnAutoGunsGhostFlashesAndSoundsWhileItFires) {
    const auto gunState = [](int32_t id, uint8_t bits) {
        NetRecordWriter w(NetMT_PlayerAutoGunState, kNetRecordSize[NetMT_PlayerAutoGunState]);
        w.Position({1000, 0, 1000}, {0, 1024, 0});
        w.I32(id);
        w.U8(bits);
        w.Finish();
        return Take();
    };
    WalkNetMessageRecords(kHost, gunState(21, 3));
    world::StrategyBlock* gun = FindNetGhost(static_cast<int32_t>(kHost), 21);
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(GhostedKind(gun), 19);
    NetGhostData& g = *GetNetGhostData(gun);
    ASSERT_NE(g.muzzleFlash, nullptr);
    EXPECT_NE(g.sounds[kGhostWeaponLoop], sound::kNoSound);
    sound::TakeSoundsPlayedForTesting();
    WalkNetMessageRecords(kHost, gunState(21, 2));  // active, not firing
    EXPECT_EQ(g.muzzleFlash, nullptr);
    EXPECT_EQ(g.sounds[kGhostWeaponLoop], sound::kNoSound);
    EXPECT_TRUE(Played(84));

    // A ghost of another kind under that id is not the gun's.
    world::StrategyBlock* grenade = Ghost(static_cast<int32_t>(kHost), 22, 27);
    ASSERT_NE(grenade, nullptr);
    WalkNetMessageRecords(kHost, gunState(22, 1));
    EXPECT_EQ(GhostedKind(grenade), 27);
    EXPECT_EQ(GetNetGhostData(grenade)->muzzleFlash, nullptr);
}

TEST_F(ObjectStateTest, TheOwnersDiscGrenadeAndMineTellTheirEventsOnceAndTheGhostsFollow) {
    // The owner's side: blocks of its own with their records.
    world::GameState().NetworkMode = world::kNetworkModeHost;
    const auto make = [](int32_t kind, int32_t id, void* data) {
        world::StrategyBlock* b = world::AllocateStrategyBlock();
        b->Kind = kind;
        b->Name = chunks::SBName::FromHalves(3, id);
        b->BehaviourData = data;
        b->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::Projectile);
        b->DynPtr->Position = {id * 100, 0, 0};
        return b;
    };
    objects::ThrownDiscData disc;
    objects::SimpleProjectileData grenade;
    objects::FlareOrMineData mine;
    world::StrategyBlock* discBlock = make(objects::kThrownDiscKind, 31, &disc);
    world::StrategyBlock* grenadeBlock = make(objects::kGrenadeKind, 32, &grenade);
    world::StrategyBlock* mineBlock = make(objects::kProximityMineKind, 33, &mine);
    const auto sendAll = [&] {
        for (world::StrategyBlock* b : {discBlock, grenadeBlock, mineBlock})
            if (SendsLocalObjectState(b)) AddNetMsg_LocalObjectState(b);
        return Take();
    };
    const auto event = [](const std::vector<uint8_t>& records, size_t n) { return records[n * 21 + 20]; };

    std::vector<uint8_t> first = sendAll();
    ASSERT_EQ(first.size(), 3u * 21u);
    EXPECT_EQ(event(first, 0), 0);
    disc.Flags |= objects::kDiscRicocheted;
    grenade.Word1 = 1;
    mineBlock->DynPtr->DynFlags |= world::kDynStatic;
    std::vector<uint8_t> second = sendAll();
    ASSERT_EQ(second.size(), 3u * 21u);
    EXPECT_EQ(event(second, 0), 2);  // the bounce, taken
    EXPECT_EQ(disc.Flags & objects::kDiscRicocheted, 0);
    EXPECT_EQ(event(second, 1), 1);  // touching
    EXPECT_NE(mine.Flags & 1, 0);    // at rest: stuck, and told no more
    disc.Flags |= objects::kDiscStopped;
    std::vector<uint8_t> third = sendAll();
    ASSERT_EQ(third.size(), 2u * 21u);
    EXPECT_EQ(event(third, 0), 1);

    // The peer's side: the ghosts follow.
    world::GameState().NetworkMode = world::kNetworkModeClient;
    sound::TakeSoundsPlayedForTesting();
    WalkNetMessageRecords(kHost, first);
    world::StrategyBlock* discGhost = FindNetGhost(static_cast<int32_t>(kHost), 31);
    ASSERT_NE(discGhost, nullptr);
    EXPECT_EQ(GhostedKind(FindNetGhost(static_cast<int32_t>(kHost), 33)), objects::kProximityMineKind);
    WalkNetMessageRecords(kHost, second);
    EXPECT_TRUE(Played(112));
    WalkNetMessageRecords(kHost, third);
    EXPECT_EQ(GhostedKind(discGhost), 39);  // lying still: a disc to pick up
    EXPECT_EQ(NetRefusalCount(), 0);
    for (world::StrategyBlock* b : {discBlock, grenadeBlock, mineBlock}) {
        b->BehaviourData = nullptr;
        world::DeallocateDynamicsBlock(b->DynPtr);
        b->DynPtr = nullptr;
        world::DeallocateStrategyBlock(b);
    }
}

// Binary switches whose requests are counted: on the client they stand where the host's were.
class StrategySynchTest : public ObjectStateTest {
protected:
    StrategySynchTest() {
        world::BehaviourKindHooks hooks;
        hooks.perFrame = objects::BinarySwitchBehaviour;
        hooks.request = [](world::StrategyBlock* block, int32_t on, int32_t, world::StrategyBlock*) {
            Requests().push_back({block, on});
            objects::GetBinarySwitchData(block)->Common.On = on;
        };
        world::RegisterBehaviourKindHooks(16, hooks);
        GetNetGameSettings().netState = kNetStatePlaying;
    }
    ~StrategySynchTest() override {
        for (world::StrategyBlock* b : switches_) b->BehaviourData = nullptr;
        world::RegisterBehaviourKindHooks(16, {});
    }
    struct Request {
        world::StrategyBlock* block;
        int32_t on;
        friend bool operator==(const Request&, const Request&) = default;
    };
    static std::vector<Request>& Requests() {
        static std::vector<Request> requests;
        return requests;
    }
    world::StrategyBlock* Switch(int32_t n, bool on) {
        world::StrategyBlock* b = world::AllocateStrategyBlock();
        EXPECT_NE(b, nullptr);
        b->Kind = 16;
        b->Name = chunks::SBName::FromHalves(0x535700 + n, n);
        data_.emplace_back();
        b->BehaviourData = &data_.back();
        data_.back().Common.On = on ? 1 : 0;
        switches_.push_back(b);
        return b;
    }
    static bool IsOn(world::StrategyBlock* b) { return objects::GetBinarySwitchData(b)->Common.On != 0; }
    std::deque<objects::BinarySwitchData> data_;
    std::vector<world::StrategyBlock*> switches_;
};

TEST_F(StrategySynchTest, TheHostsSwitchStatesReachTheClientInBatchesOfSixteen) {
    for (int32_t i = 0; i < 20; ++i) Switch(i, i % 3 == 0);
    world::GameState().NetworkMode = world::kNetworkModeHost;
    AddNetMsg_StrategySynch();
    AddNetMsg_StrategySynch();
    AddNetMsg_StrategySynch();
    const std::vector<uint8_t> records = Take();
    ASSERT_EQ(records.size(), 30u);
    EXPECT_EQ(records[1], 0);   // batch 0: switches 0-15
    EXPECT_EQ(records[11], 1);  // batch 1: 16-19, and the walk ends
    EXPECT_EQ(records[21], 0);

    // On the client every switch stands the other way; the two batches bring them back.
    world::GameState().NetworkMode = world::kNetworkModeClient;
    for (objects::BinarySwitchData& d : data_) d.Common.On = !d.Common.On;
    Requests().clear();
    WalkNetMessageRecords(kHost, std::span<const uint8_t>(records).first(20));
    EXPECT_EQ(Requests().size(), 20u);
    for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(IsOn(switches_[static_cast<size_t>(i)]), i % 3 == 0) << i;
    EXPECT_EQ(NetRefusalCount(), 0);

    // A client with another set of switches ignores the host's codes; so does anyone from a peer that is
    // not the host (refused).
    Switch(20, false);
    for (objects::BinarySwitchData& d : data_) d.Common.On = 1;
    Requests().clear();
    WalkNetMessageRecords(kHost, std::span<const uint8_t>(records).first(10));
    EXPECT_TRUE(Requests().empty());
    WalkNetMessageRecords(kClient + 1, std::span<const uint8_t>(records).first(10));
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(NetRefusalCount(NetMT_StrategySynch), 1);
}

}  // namespace
}  // namespace kov::net

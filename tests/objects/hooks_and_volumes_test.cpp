// Objective and message hooks, damage volumes, destruct timers and recharge points in a small world of
// one room: what each request does, who a volume hurts and by how much, kills that change the tables
// the lethal passes walk, and a recharge point that heals a Vrask to its maximum and no further.
#include <gtest/gtest.h>

#include <vector>

#include "level/setup_records.h"
#include "objects/explosions.h"
#include "objects/hooks_and_volumes.h"
#include "net/network_game.h"
#include "net/session.h"
#include "player/message_log.h"
#include "player/mission_objective.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/player_test_seam.h"
#include "render/render_api.h"
#include "shell/shell_test_seam.h"
#include "tests/world/world_builder.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

// What the message log kept: how many messages, and the text of the newest.
int32_t MessagesShown() {
    return player::GetMessageHistory().Count;
}
int32_t LastMessageShown() {
    const player::MessageHistory& history = player::GetMessageHistory();
    // With no messages the answer is 0, which a message whose text number is 0 would give as well,
    // so a test should look at the count before it trusts this value.
    return history.Count > 0 ? history.Entries[static_cast<size_t>(history.Count - 1)].TextId : 0;
}

using world::StrategyBlock;
using world::test::TestWorld;

// One whole unit in fixed point, used here for health points and for seconds alike: 100 * kOne is
// a hundred points and kOne / 8 is one frame of an eighth of a second.
constexpr int32_t kOne = shell::kFixedOne;
constexpr int32_t kMarineNPC = 9;

class HooksTest : public world::test::WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        RegisterHookAndVolumeKinds();
        // These three are reached through free functions and do not belong to the fixture, so
        // messages, attacker ids or damage calls left by one test would be counted by the next.
        net::ResetNetworkGame();
        player::ResetMessageHistory();
        player::ResetPlayerDamage();
        room_ = world.AddModule({0, 0, 0}, 5000, 5000, 5000);
        world.Finish();
        // The view is put inside the room before the visible modules are worked out, so the tests
        // start with the room in sight.
        render::SetMainViewPosition({0, 0, 0});
        world::UpdateVisibleModules();
    }
    void TearDown() override {
        player::ResetPlayerServices();
        WorldSceneTest::TearDown();
    }

    // An actor whose span runs 200 above and below its point.
    static StrategyBlock* Actor(int32_t kind, const shell::Vector3& at) {
        StrategyBlock* block = TestWorld::AddActor(kind, at);
        block->Health = 100 * kOne;
        // The extents are relative to the block's own position, so an actor placed at y = 1200
        // spans 1000 to 1400. The tests of the volume's face depend on these numbers.
        block->DisplayPtr->ObExtents.MinY = -200;
        block->DisplayPtr->ObExtents.MaxY = 200;
        return block;
    }
    // Makes a box from -1000 to 1000 on each axis, with the larger corner given first. A rate of 0
    // asks for a lethal volume and another rate is damage a second. Adding 2 to the flags limits
    // it to blocks that touch the face.
    static StrategyBlock* Volume(int32_t rate, int32_t flags = 1) {
        level::DamageVolumeSetup setup;
        setup.Corner = {1000, 1000, 1000};
        setup.OppositeCorner = {-1000, -1000, -1000};
        setup.Damage = rate;
        setup.Flags = flags;
        return TestWorld::Create(63, &setup, -1);
    }
    // The health left of a block of 100 (or the given health) after one hit of the third amount.
    static int32_t AfterOneHit(int16_t amount, int32_t multiplier, int32_t health = 100 * kOne) {
        StrategyBlock probe;
        probe.Health = health;
        player::DamageProfile profile;
        profile.Amount3 = amount;
        player::ApplyDamageProfileToBlock(&probe, &profile, multiplier);
        return probe.Health;
    }
    world::Module* room_ = nullptr;
};

TEST_F(HooksTest, AnObjectiveHookRevealsUnlocksAndCompletesByItsParameterBits) {
    struct Row {
        int32_t on;
        int32_t parameter;
        int32_t from;
        int32_t to;
    };
    const Row rows[] = {
        {1, 0, 1, 5},  // a plain trigger completes
        {1, 1, 1, 5},  // revealed and completed
        {1, 5, 1, 3},  // revealed only
        {1, 6, 2, 1},  // unlocked only
        {0, 1, 1, 1},  // off: nothing
    };
    for (const Row& row : rows) {
        // Each row gets an objective of its own, because a state reached in one row would spoil
        // the starting state of the next.
        player::MissionObjective* objective = player::CreateMissionObjective(1, row.from, 2, 0);
        level::ObjectiveHookSetup setup;
        setup.Objective = objective;
        StrategyBlock* hook = TestWorld::Create(53, &setup, -1);
        // Bit 0 says on or off and the parameter sits above it. Going by the rows, 1 reveals, 2
        // unlocks and 4 holds back completion, so parameter 5 (1 + 4) only reveals and is sent as
        // (5 << 1) | 1 = 11.
        world::RequestBehaviourState(hook, (row.parameter << 1) | row.on, nullptr);
        EXPECT_EQ(objective->State(), row.to) << "parameter " << row.parameter << " on " << row.on;
        // The hook was set up with a pointer to the objective, so it goes first and is not left
        // pointing at a deleted one.
        world::DestroyStrategyBlock(hook);
        player::DeleteMissionObjective(objective);
    }
}

TEST_F(HooksTest, AMessageHookMadeDisabledSpeaksOnlyOnceAnEnablingTriggerShowsIt) {
    level::MessageHookSetup setup;
    setup.HookValue = 77;
    setup.Enabled = 0;
    StrategyBlock* hook = TestWorld::Create(56, &setup, -1);
    // On with parameter 0 is a plain trigger. It neither shows the text nor enables the hook, so
    // the count stays at 0 until the next request.
    world::RequestBehaviourState(hook, 1, nullptr);
    EXPECT_EQ(MessagesShown(), 0);
    world::RequestBehaviourState(hook, (2 << 1) | 1, nullptr);  // enable and show
    EXPECT_EQ(MessagesShown(), 1);
    EXPECT_EQ(LastMessageShown(), 77);
    // The earlier enabling lasts: the same plain trigger that did nothing before now adds a second
    // message.
    world::RequestBehaviourState(hook, 1, nullptr);
    EXPECT_EQ(MessagesShown(), 2);
    world::RequestBehaviourState(hook, 1 << 1, nullptr);  // parameter 1, off: silenced
    // The plain trigger is sent again to prove that the off request disabled the hook and did not
    // merely show nothing itself.
    world::RequestBehaviourState(hook, 1, nullptr);
    EXPECT_EQ(MessagesShown(), 2);
}

TEST_F(HooksTest, ALethalVolumeKillsInOneFrameAndARatedOneHurtsByItsRateASecond) {
    StrategyBlock* lethal = Volume(0);
    StrategyBlock* inside = Actor(kMarineNPC, {0, 0, 0});
    StrategyBlock* outside = Actor(kMarineNPC, {2000, 0, 0});
    // The behaviour is called directly and not through the world's walk, so a volume acts just
    // when a test calls it, one frame for each call.
    DamageVolumeBehaviour(lethal);
    EXPECT_LE(inside->Health, 0);
    EXPECT_EQ(outside->Health, 100 * kOne);
    world::DestroyStrategyBlock(lethal);

    StrategyBlock* rated = Volume(20);
    StrategyBlock* marine = Actor(kMarineNPC, {0, 0, 0});
    for (int i = 0; i < 8; ++i) DamageVolumeBehaviour(rated);  // one second
    // What 20 of the third amount do in one go.
    EXPECT_NEAR(marine->Health, AfterOneHit(20, kOne), kOne / 8);
    // Switched off by a request, it hurts nobody.
    world::RequestBehaviourState(rated, 0, nullptr);
    // The health is noted after the request, so the comparison covers the switched-off frame
    // alone.
    const int32_t health = marine->Health;
    DamageVolumeBehaviour(rated);
    EXPECT_EQ(marine->Health, health);
}

TEST_F(HooksTest, ARateOfThirtyTwoThousandOrMoreStillHurts) {
    StrategyBlock* volume = Volume(40000);
    StrategyBlock* marine = Actor(kMarineNPC, {0, 0, 0});
    // One frame of this rate is 40000 / 8 = 5000 points, far more than the usual 100, so the
    // marine gets enough health to take the hit and still have a remainder to measure.
    marine->Health = 30000 * kOne;
    DamageVolumeBehaviour(volume);  // an eighth of a second
    EXPECT_NEAR(marine->Health, AfterOneHit(40000 / 8, kOne, 30000 * kOne), 2 * kOne);
    const std::vector<player::DamageCall> calls = player::TakeDamageCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The multiplier is a signed 32-bit number. A rate this large could wrap it below zero, and a
    // negative multiplier would turn the damage into healing.
    EXPECT_GT(calls[0].multiplier, 0);
    EXPECT_EQ(calls[0].direction, (shell::Vector3{0, -kOne, 0}));
}

TEST_F(HooksTest, ASpanTouchingTheTopFaceCountsAndOnlyTouchingBlocksCountWithFlagTwo) {
    StrategyBlock* volume = Volume(0);
    StrategyBlock* touching = Actor(kMarineNPC, {0, 1200, 0});   // span from 1000 up
    // One unit further out than the block before it: 1201 - 200 = 1001 misses the face at 1000,
    // which fixes the comparison as inclusive.
    StrategyBlock* above = Actor(kMarineNPC, {0, 1201, 500});   // from 1001
    StrategyBlock* player = Actor(1, {0, 0, 500});
    // Kind 39 is an inanimate object. It stands well inside the box and must still keep its
    // health, so being inside is not enough to be hurt.
    StrategyBlock* crate = Actor(39, {0, 0, -500});
    DamageVolumeBehaviour(volume);
    EXPECT_LE(touching->Health, 0);
    EXPECT_EQ(above->Health, 100 * kOne);
    EXPECT_LE(player->Health, 0);
    EXPECT_EQ(crate->Health, 100 * kOne);

    // Flags 3 are the usual 1 plus 2. The next actor spans -200 to 200, inside the box but clear
    // of the face at 1000, so even a lethal rate leaves it alone.
    StrategyBlock* touchingOnly = Volume(0, 3);
    StrategyBlock* jumper = Actor(kMarineNPC, {0, 0, 0});
    DamageVolumeBehaviour(touchingOnly);
    EXPECT_EQ(jumper->Health, 100 * kOne);
}

// A kill that removes the block at once (as some deaths do) and one that makes a new block.
KOV_DAMAGE_HOOK(DestroyAtOnce) {
    (void)profile;
    (void)multiplier;
    (void)woundFlags;
    (void)section;
    (void)direction;
    (void)debris;
    // The hook runs with the damage already taken from the health, so a lethal hit frees the block
    // while the volume or timer is still walking the table it stands in.
    if (block->Health <= 0) world::DestroyStrategyBlock(block);
}

// The attacker the network game charges while the volume's damage is applied.
uint32_t attackerWhileHurt = 0xFFFFFFFFu;
void NoteAttacker(StrategyBlock*, const player::DamageProfile*, int32_t, int32_t, world::HModelSection*,
                  const shell::Vector3*, world::DisplayBlock*) {
    // The id has to be read while the damage is being applied, since the volume sets it to the
    // local player before it returns.
    attackerWhileHurt = net::GetNetGameData().lastAttackerId;
}

TEST_F(HooksTest, AVolumesDamageIsChargedToNoPlayerAndThenTheLocalPlayerIsTheAttackerAgain) {
    player::ReplaceDamageHookForTest(kMarineNPC, NoteAttacker);
    StrategyBlock* volume = Volume(20);
    Actor(kMarineNPC, {0, 0, 0});
    net::GetNetGameData().lastAttackerId = 0x4242;  // a peer's, left behind
    DamageVolumeBehaviour(volume);
    // The variable starts as 0xFFFFFFFF, so reading 0 proves both that the hook ran and that the
    // damage was charged to nobody.
    EXPECT_EQ(attackerWhileHurt, 0u);
    EXPECT_EQ(net::GetNetGameData().lastAttackerId, net::LocalNetPlayerId());
    player::ReplaceDamageHookForTest(kMarineNPC, nullptr);
}

TEST_F(HooksTest, KillsThatRemoveBlocksDoNotMakeTheLethalPassesSkipAnyone) {
    player::ReplaceDamageHookForTest(kMarineNPC, DestroyAtOnce);
    StrategyBlock* volume = Volume(0);
    std::vector<world::SBName> names;
    // Names are kept instead of pointers, because the blocks are gone after the pass and their
    // pointers could no longer be used to ask about them. Four neighbours are made so that a walk
    // which steps past a removed entry would leave a survivor.
    for (int i = 0; i < 4; ++i) names.push_back(Actor(kMarineNPC, {i * 100, 0, 0})->Name);
    DamageVolumeBehaviour(volume);
    for (const world::SBName& name : names) EXPECT_EQ(world::FindStrategyBlockByName(&name), nullptr);

    level::DestructTimerSetup setup;
    // An eighth of a second is one frame, so the single call after the start request runs the
    // timer out.
    setup.Time = kOne / 8;
    StrategyBlock* timer = TestWorld::Create(64, &setup, -1);
    names.clear();
    // At x = 40000 these actors are far outside the room and the volume's box, so finding them
    // gone shows that the timer's kill does not depend on distance.
    for (int i = 0; i < 4; ++i) names.push_back(Actor(kMarineNPC, {40000, 0, i * 100})->Name);
    world::RequestBehaviourState(timer, 1, nullptr);
    DestructTimerBehaviour(timer);
    for (const world::SBName& name : names) EXPECT_EQ(world::FindStrategyBlockByName(&name), nullptr);
    EXPECT_EQ(NumExplosionRecordsInUse(), 1);
    player::ReplaceDamageHookForTest(kMarineNPC, nullptr);
}

TEST_F(HooksTest, ADestructTimerStoppedKeepsItsTimeAndResumesFromIt) {
    level::DestructTimerSetup setup;
    setup.Time = kOne;
    // Loading is given bytes and no block, so the timer needs a name by which the saved data can
    // find it again.
    setup.Name = world::SBName::FromHalves(64, 1);
    StrategyBlock* timer = TestWorld::Create(64, &setup, -1);
    StrategyBlock* marine = Actor(kMarineNPC, {0, 0, 0});
    DestructTimerBehaviour(timer);  // not started: nothing
    world::RequestBehaviourState(timer, 1, nullptr);
    // Four frames of an eighth use half of the one second, and the stop request then has to hold
    // the other half.
    for (int i = 0; i < 4; ++i) DestructTimerBehaviour(timer);
    world::RequestBehaviourState(timer, 0, nullptr);
    // Ten frames are more than the four still left, so a timer that went on running while stopped
    // would have killed the marine here.
    for (int i = 0; i < 10; ++i) DestructTimerBehaviour(timer);
    world::ResetSaveBuffer();
    SaveDestructTimerBehaviour(timer);
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    ASSERT_EQ(saved.size(), static_cast<size_t>(kDestructTimerSaveSize));
    world::RequestBehaviourState(timer, 1, nullptr);
    // Three more frames make seven of eight and the marine must still live; the next call is the
    // eighth and kills.
    for (int i = 0; i < 3; ++i) DestructTimerBehaviour(timer);
    EXPECT_EQ(marine->Health, 100 * kOne);
    DestructTimerBehaviour(timer);
    EXPECT_LE(marine->Health, 0);
    // The saved half-second comes back, stopped.
    EXPECT_EQ(LoadDestructTimerBehaviour(saved), 1);
    world::RequestBehaviourState(timer, 1, nullptr);
    marine->Health = 100 * kOne;
    // The restored half-second is four frames, so after three the marine still lives. A load that
    // kept the run-out time instead would have killed it by now.
    for (int i = 0; i < 3; ++i) DestructTimerBehaviour(timer);
    EXPECT_EQ(marine->Health, 100 * kOne);
}

// ---- Recharge points ----

class RechargeTest : public HooksTest {
protected:
    StrategyBlock* Player(int32_t species, const shell::Vector3& at) {
        // Species and difficulty are set before InitialisePlayer runs, so that the player is made
        // with them in place. Difficulty 1 is also the one the maximum health is asked for below.
        world::GameState().Species = species;
        world::GameState().Difficulty = 1;
        StrategyBlock* block = world::AllocateStrategyBlock();
        block->DisplayPtr = world::AllocateDisplayBlock();
        player::InitialisePlayer(block, 1);
        if (block->DynPtr == nullptr) block->DynPtr = world::AllocateDynamicsBlock(0);
        // The position goes into both the dynamics and the display block, so code reading either
        // one sees the player in the same place.
        block->DynPtr->Position = at;
        block->DisplayPtr->ObWorld = at;
        return block;
    }
    // The three values are the capacity, the charge at the start and the refill a second. A rate
    // of 0 keeps the store from refilling, so the tests can count exactly what was given away.
    static StrategyBlock* Point(int32_t capacity, int32_t charge, int32_t rate) {
        level::RechargePointSetup setup;
        setup.Position = {0, 0, 0};
        setup.Values[0] = capacity;
        setup.Values[1] = charge;
        setup.Values[2] = rate;
        return TestWorld::Create(61, &setup, 0);
    }
};

TEST_F(RechargeTest, AVraskIsHealedToItsMaximumAndNoFurther) {
    StrategyBlock* vrask = Player(world::kSpeciesVrask, {500, 0, 0});
    ASSERT_EQ(player::PlayerStrategyBlock(), vrask);
    const int32_t maximum = VraskPlayerMaximumHealth(1);
    EXPECT_EQ(maximum, 90 * kOne);
    vrask->Health = 30 * kOne;
    StrategyBlock* point = Point(90 * kOne, 50 * kOne, 0);
    RechargePointBehaviour(point);
    // 30 points plus the whole store of 50 make 80, still under the maximum of 90, so the store
    // ends empty.
    EXPECT_EQ(vrask->Health, 80 * kOne);
    EXPECT_EQ(player::GetPlayerStatus().LastHealth, 80 * kOne);
    auto* data = static_cast<RechargePointData*>(point->BehaviourData);
    EXPECT_EQ(data->Charge, 0);
    data->Charge = 40 * kOne;
    RechargePointBehaviour(point);
    // At 80 the player lacks 10 of its 90 points, so 10 of the 40 are taken and 30 stay in the
    // store.
    EXPECT_EQ(vrask->Health, maximum);
    EXPECT_EQ(data->Charge, 30 * kOne);
}

TEST_F(RechargeTest, AVraskAboveItsMaximumTakesNothingAndGivesNothingBack) {
    StrategyBlock* vrask = Player(world::kSpeciesVrask, {500, 0, 0});
    // The missing health is 90 - 150 = -60. Used as it stands, that would take health from the
    // player and push the store above its capacity.
    vrask->Health = 150 * kOne;
    StrategyBlock* point = Point(90 * kOne, 90 * kOne, 0);
    RechargePointBehaviour(point);
    EXPECT_EQ(vrask->Health, 150 * kOne);
    EXPECT_EQ(static_cast<RechargePointData*>(point->BehaviourData)->Charge, 90 * kOne);
}

TEST_F(RechargeTest, OtherSpeciesAndFarPlayersGetNothingWhileTheStoreRefillsToItsCapacity) {
    StrategyBlock* marine = Player(world::kSpeciesMarine, {500, 0, 0});
    marine->Health = 10 * kOne;
    StrategyBlock* point = Point(10 * kOne, 9 * kOne, kOne);
    auto* data = static_cast<RechargePointData*>(point->BehaviourData);
    for (int i = 0; i < 4; ++i) RechargePointBehaviour(point);
    EXPECT_EQ(marine->Health, 10 * kOne);
    // Four frames are half a second, and at one point a second the store goes from 9 to 9.5.
    EXPECT_EQ(data->Charge, 9 * kOne + kOne / 2);
    for (int i = 0; i < 8; ++i) RechargePointBehaviour(point);
    // Eight more frames would bring 9.5 to 10.5, so the refill has to stop at the capacity of 10.
    EXPECT_EQ(data->Charge, 10 * kOne);
}

}  // namespace
}  // namespace kov::objects

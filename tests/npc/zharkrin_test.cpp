// The Zharkrin's parts on a small world: the shoulder cannon's three sight rays, the cloak and its cap,
// melee blows, the end of an avoidance, the transitions, dying, and how the renderer sees the cloak.
#include <gtest/gtest.h>

#include <algorithm>

#include "npc/zharkrin_npc.h"
#include "npc/zharkrin_states.h"
#include "npc/zharkrin_weapons.h"
#include "render/shading_variants.h"
#include "render/vision_polygon_paths.h"
#include "shell/game_console.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "tests/npc/npc_test_support.h"
#include "world/hmodel.h"

namespace kov::npc::test {
namespace {

constexpr int32_t kOne = shell::kFixedOne;

class ZharkrinTest : public NPCWorldTest {
protected:
    void SetUp() override {
        NPCWorldTest::SetUp();
        room_ = Room({0, 0, 0}, 10000, 3000, 10000);
        Finish();
        block_ = Npc(kZharkrinKind, room_, {0, 3000, 0}, 0, 300);
        z_.Weapon = FindZharkrinWeapon(2);
        z_.RunSpeed = 8000;
        block_->BehaviourData = &z_;
        block_->Health = 450 << 16;
        // The muzzle alone: 1500 above the feet, 500 ahead, looking along +z.
        muzzleTemplate_.SectionName = "dum flash";
        world::CreateHModel(&z_.Model, &muzzleTemplate_);
        z_.Model.RootSection->WorldPosition = {0, 1500, 500};
        z_.Model.RootSection->WorldOrientation = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOne};
    }
    void TearDown() override {
        world::DestroyHModel(&z_.Model);
        block_->BehaviourData = nullptr;
        NPCWorldTest::TearDown();
    }
    void Target(world::StrategyBlock* t) {
        z_.Target = t;
        z_.TargetName = t->Name;
    }
    // Attacking with the cannon, aimed and ready to fire this frame.
    void ReadyToFire() {
        z_.State = kZharAttacking;
        z_.SubState = 1;
        z_.StateTimer = 1;
        z_.TauntAllowed = 0;
    }

    world::Module* room_ = nullptr;
    world::StrategyBlock* block_ = nullptr;
    ZharkrinData z_;
    world::SectionTemplate muzzleTemplate_;
};

TEST_F(ZharkrinTest, ThreeSightRaysOnThreeBlocksFireNoBolt) {
    // Each ray meets a cube of its own, nearest first: the sights agree on none.
    world::StrategyBlock* a = Npc(static_cast<int32_t>(world::BehaviourKind::InanimateObject), room_, {0, 1450, 2000}, 0, 20);
    Npc(static_cast<int32_t>(world::BehaviourKind::InanimateObject), room_, {43, 1525, 3000}, 0, 20);
    Npc(static_cast<int32_t>(world::BehaviourKind::InanimateObject), room_, {-43, 1525, 4000}, 0, 20);
    Target(a);
    ReadyToFire();
    const int32_t blocks = world::NumActiveStrategyBlocks();
    EXPECT_EQ(ZharkrinFireShoulderCannon(block_), kZharStay);
    EXPECT_EQ(z_.SubState, 2);  // the firing animation plays
    EXPECT_EQ(z_.ShotCount, 0);
    EXPECT_EQ(world::NumActiveStrategyBlocks(), blocks);
    EXPECT_NE(z_.Flags & kZharSightsHit, 0);
    EXPECT_EQ(z_.Sights.Points[0].z, 2000 - 20);
    EXPECT_EQ(z_.Sights.Points[1].z, 3000 - 20);
    EXPECT_EQ(z_.Sights.Points[2].z, 4000 - 20);
    EXPECT_EQ(ZharkrinNpcSightOf(block_), &z_.Sights);
}

TEST_F(ZharkrinTest, SightsAgreeingOnTheTargetFireABolt) {
    world::StrategyBlock* wall = Npc(static_cast<int32_t>(world::BehaviourKind::InanimateObject), room_, {0, 1500, 2000}, 0, 300);
    Target(wall);
    ReadyToFire();
    EXPECT_EQ(ZharkrinCheckSights(block_), 1);
    const int32_t blocks = world::NumActiveStrategyBlocks();
    EXPECT_EQ(ZharkrinFireShoulderCannon(block_), kZharStay);
    EXPECT_EQ(z_.ShotCount, 1);
    EXPECT_EQ(z_.HasAttacked, 1);
    EXPECT_EQ(world::NumActiveStrategyBlocks(), blocks + 1);  // the bolt
    // Two rays on the target and one beside it still agree; without the muzzle nothing is seen.
    world::StrategyBlock* other = Npc(static_cast<int32_t>(world::BehaviourKind::InanimateObject), room_, {-43, 1525, 1000}, 0, 20);
    EXPECT_EQ(ZharkrinCheckSights(block_), 1);
    Target(other);
    EXPECT_EQ(ZharkrinCheckSights(block_), 0);
    world::DestroyHModel(&z_.Model);
    z_.Flags = 0;
    EXPECT_EQ(ZharkrinCheckSights(block_), 0);
    EXPECT_EQ(z_.Flags & kZharSightsHit, 0);
}

TEST_F(ZharkrinTest, TheCloakGrowsStandingStillAndNotAtSpeed) {
    world::DYNBLOCK& d = *block_->DynPtr;
    struct Row {
        const char* what;
        int32_t frame;   // 16.16 s
        int32_t speed;   // units a second
        int32_t frames;
        int32_t level;   // after them
        int32_t state;
    } rows[] = {
        {"standing a second", kOne / 16, 0, 16, kOne, 2},
        {"walking", kOne / 16, 4096, 32, 3 * kOne / 4, 2},
        {"running at the limit", kOne / 16, 16384, 32, 0, 2},
        {"frames of no time", 0, 0, 10, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ResetZharkrinCloak(&z_);
        shell::SetFrameTimeForTesting(r.frame);
        StartZharkrinCloak(&z_);
        for (int i = 0; i < r.frames; ++i) {
            d.PrevPosition = d.Position;
            d.Position.z += shell::MultiplyFixed(r.speed, r.frame);
            ZharkrinUpdateCloak(&z_, &d);
        }
        EXPECT_NEAR(z_.CloakLevel, r.level, 64);
        EXPECT_EQ(z_.CloakState, r.state);
    }
    // Stopping: a second of decloaking, the level falling all the while.
    shell::SetFrameTimeForTesting(kOne / 16);
    StopZharkrinCloak(&z_);
    EXPECT_EQ(z_.CloakState, 3);
    for (int i = 0; i < 16; ++i) ZharkrinUpdateCloak(&z_, &d);
    EXPECT_EQ(z_.CloakState, 0);
    EXPECT_EQ(z_.CloakLevel, 0);
}

TEST_F(ZharkrinTest, TheRendererDrawsACloakedZharkrinShimmeringInEveryVisionMode) {
    RegisterZharkrinKinds();
    z_.CloakLevel = kOne / 2;
    const render::VisionSubject cloaked = render::DescribeVisionSubject(*block_->DisplayPtr);
    EXPECT_EQ(cloaked.CloakLevel, kOne / 2);
    for (int32_t mode = 0; mode <= 5; ++mode) {
        int32_t value = 0;
        EXPECT_TRUE(render::IsDrawnCloaked(cloaked, value)) << "mode " << mode;
        EXPECT_EQ(value, kOne + kOne / 4 - kOne / 2);
        EXPECT_FALSE(render::IsHighlightedInVisionMode(mode, cloaked)) << "mode " << mode;
    }
    // Visible, it is drawn plainly, and the tech mode picks it out.
    z_.CloakLevel = 0;
    const render::VisionSubject visible = render::DescribeVisionSubject(*block_->DisplayPtr);
    int32_t value = 0;
    EXPECT_FALSE(render::IsDrawnCloaked(visible, value));
    EXPECT_TRUE(render::IsHighlightedInVisionMode(5, visible));
}

TEST_F(ZharkrinTest, MeleeBlowsLandOnlyWithAnAttackRowAndInReach) {
    world::StrategyBlock* t = Npc(static_cast<int32_t>(world::BehaviourKind::InanimateObject), room_, {0, 3000, 1000}, 0, 200);
    t->Health = 100 << 16;
    t->Armour = 0;
    Target(t);
    z_.Weapon = FindZharkrinWeapon(1);
    z_.Model.KeyframeFlags = 2;  // the first blow's marker
    // After a load that saved no attack row there is nothing to strike with.
    z_.AttackSequence = nullptr;
    ZharkrinMeleeHits(block_);
    EXPECT_EQ(t->Health, 100 << 16);
    z_.AttackSequence = &ZharkrinAttackSequencesA[1];
    ZharkrinMeleeHits(block_);
    EXPECT_LT(t->Health, 100 << 16);
    // Out of reach the blow only cries out.
    const int32_t after = t->Health;
    t->DynPtr->Position.z = 3000;
    ZharkrinMeleeHits(block_);
    EXPECT_EQ(t->Health, after);
}

TEST_F(ZharkrinTest, AnEndedAvoidanceResumesTheStateItInterrupted) {
    struct Row {
        int32_t previous;
        int32_t energy;
        int32_t resumed;
    } rows[] = {
        {kZharWandering, 800, kZharWandering},       {kZharHunting, 800, kZharHunting},
        {kZharRetreating, 800, kZharRetreating},     {kZharEngaging, 800, kZharEngaging},
        {kZharAttacking, 800, kZharEngaging},        {kZharFollowingPath, 800, kZharFollowingPath},
        {kZharReturningToPath, 800, kZharReturningToPath},
        // From a state that is no movement: engage with energy to spare, else fall back.
        {kZharRecovering, 800, kZharEngaging},       {kZharTaunting, 100, kZharRetreating},
        {kZharSwappingWeapon, 201, kZharEngaging},   {kZharAvoiding, 200, kZharRetreating},
    };
    const ZharkrinHandler avoid = ZharkrinStateHandler(kZharAvoiding, true);
    ASSERT_NE(avoid, nullptr);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.previous);
        z_.State = kZharAvoiding;
        z_.PreviousState = r.previous;
        z_.Energy = r.energy;
        InitialiseObstacleAvoidance(block_, &z_.Avoidance);
        ZharkrinApplyTransition(block_, avoid(block_));
        EXPECT_EQ(z_.State, r.resumed);
        EXPECT_EQ(z_.PreviousState, kZharAvoiding);
    }
}

TEST_F(ZharkrinTest, TransitionsEnterTheirStatesWithTheirWork) {
    // Request 3 from a path state goes to Wandering even with a path, so the two path states do not loop.
    z_.PathNumber = 0;
    z_.PathStep = 1;
    z_.State = kZharFollowingPath;
    ZharkrinApplyTransition(block_, kZharToWander);
    EXPECT_EQ(z_.State, kZharWandering);
    ZharkrinApplyTransition(block_, kZharToWander);
    EXPECT_EQ(z_.State, kZharFollowingPath);
    // A swap asks for the other weapon of the pair, a heal for the medkit, with the cloak dropped.
    z_.PrimaryWeapon = 2;
    z_.SecondaryWeapon = 3;
    z_.CloakState = 2;
    ZharkrinApplyTransition(block_, kZharToSwap);
    EXPECT_EQ(z_.State, kZharSwappingWeapon);
    EXPECT_EQ(z_.WantedWeapon, 3);
    EXPECT_EQ(z_.CloakState, 3);
    z_.WantedWeapon = kZharkrinNoWeapon;
    ZharkrinApplyTransition(block_, kZharToHeal);
    EXPECT_EQ(z_.WantedWeapon, kZharkrinMedkit);
    // A swap to the weapon already carried ends at once in Hunting.
    z_.WantedWeapon = 2;
    z_.CloakState = 0;
    EXPECT_EQ(ZharkrinSwapWeapon(block_), kZharToHunt);
    // Request 0 and values past 11 change nothing.
    const int32_t state = z_.State;
    ZharkrinApplyTransition(block_, 0);
    ZharkrinApplyTransition(block_, 12);
    EXPECT_EQ(z_.State, state);
}

TEST_F(ZharkrinTest, TheDyingHandlerSoundsOnceAndCountsDown) {
    sound::SetSoundPlayEnabled(1);
    sound::StartSoundSystemForTesting();
    sound::TakeSoundsPlayedForTesting();
    z_.State = kZharDying;
    z_.StateTimer = kOne;
    z_.CloakState = 2;
    const ZharkrinHandler dying = ZharkrinStateHandler(kZharDying, true);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dying(block_), kZharStay);
    const std::vector<sound::PlayedSound> played = sound::TakeSoundsPlayedForTesting();
    EXPECT_EQ(std::count(played.begin(), played.end(), sound::PlayedSound{18, "d"}), 1);
    EXPECT_EQ(z_.StateTimer, kOne - 5 * kFrame);
    EXPECT_EQ(z_.CloakState, 3);
}

}  // namespace
}  // namespace kov::npc::test

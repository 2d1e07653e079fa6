// Projectiles in a small room (a floor and four walls, 40000 units a side): launched, flown frame by
// frame as the game runs them (the behaviours, the destruction pass, the dynamics, the visible modules),
// and what they hit, play, leave and save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "npc/vrask_npc.h"
#include "objects/debris.h"
#include "objects/explosions.h"
#include "objects/particles.h"
#include "objects/projectile_kinds.h"
#include "objects/projectiles.h"
#include "objects/sfx_blocks.h"
#include "player/marine_weapons.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_movement.h"
#include "player/player_status.h"
#include "player/weapon_frame.h"
#include "render/lights.h"
#include "shell/core/memory.h"
#include "render/decals.h"
#include "render/render_api.h"
#include "sound/sound_test_seam.h"
#include "tests/world/dynamics_test_support.h"
#include "tests/world/hmodel_test_support.h"
#include "world/behaviour_kinds.h"
#include "world/save_stream.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

// Adds up the comparisons themselves: each match is true and counts as 1. The list holds live
// particles, so a test has to ask before the particles it looks for die out.
int32_t ParticlesOfKind(int32_t kind) {
    int32_t n = 0;
    for (const Particle& p : ActiveParticles()) n += p.ParticleID == kind;
    return n;
}

using shell::Matrix3;
using shell::Vector3;
using world::DYNBLOCK;
using world::StrategyBlock;

// The third row of these matrices is the way the thing faces, in 16.16 fixed point where 65536 is
// 1. Here that row is (65536, 0, 0), so a launch heads along +x.
constexpr Matrix3 kFacingPlusX{0, 0, -65536, 0, 65536, 0, 65536, 0, 0};
// The third row is (0, 65536, 0). The floor lies at y 0 and the room rises into negative y, so +y
// is down and a launch with this matrix drops straight onto the floor.
constexpr Matrix3 kFacingDown{65536, 0, 0, 0, 0, -65536, 0, 65536, 0};
constexpr int32_t kHalf = world::test::kRoomHalf;

// The fixture works on the game's global pools and states, so Reset runs on both sides of each
// test. A test must not count on blocks, sounds or particles left by another.
class ProjectilesTest : public world::test::DynamicsSceneTest {
protected:
    void SetUp() override {
        DynamicsSceneTest::SetUp();
        RegisterProjectileKinds();
        Reset();
        // The floor lies at y 0. The two walls stand across the x axis 1000 units inside the
        // room's edge, at x 19000 and -19000 for a half side of 20000, so a shot along +x ends on
        // the first of them.
        BuildRoom({world::test::FloorFace(0, -kHalf, -kHalf, kHalf, kHalf),
                   world::test::WallFacingMinusXFace(kHalf - 1000, -kHalf, 0, -kHalf, kHalf),
                   world::test::WallFacingPlusXFace(-kHalf + 1000, -kHalf, 0, -kHalf, kHalf)});
    }
    void TearDown() override {
        // Undoes the setup in reverse: the room goes first, then the shared state, and the base
        // fixture comes last because the earlier steps still work on what it set up.
        ClearRoom();
        Reset();
        DynamicsSceneTest::TearDown();
    }
    // Puts the shared state back to a known start: no weapon frame override, no flares counted,
    // empty particle and effect pools and a default grenade launcher.
    static void Reset() {
        player::SetPlayerWeaponFrameForTesting(nullptr);
        ResetFlareCount();
        ResetParticlesAndDebris();
        ResetSfxBlocks();
        player::GetGrenadeLauncherState() = player::GrenadeLauncherState{};
        // Taking the sounds also empties the record, so the result is dropped here on purpose.
        // Tests use the same call to discard launch sounds before the part they measure.
        sound::TakeSoundsPlayedForTesting();
    }

    // One frame as the game runs it.
    static void Frame() {
        // The order matters to the frame counts below. Behaviours read the collision reports that
        // the previous frame's dynamics left, and a block they flag is destroyed by the next call,
        // in this same frame, before it can move again.
        world::RunAllBehaviours();
        world::ProcessFlaggedStrategyBlocks();
        world::UpdateAllDynamics();
        world::UpdateVisibleModules();
    }

    // Tells whether the pointer still stands for the block it was taken for. InUse alone would not
    // do: a destroyed block's slot can be given to a new block, which then has another name. Take
    // the name right after the launch, while the block is surely alive.
    static bool IsActive(const StrategyBlock* block, const world::SBName& name) {
        return block->InUse && block->Name == name;
    }

    // Counts matches in a list already taken, so several sound numbers can be checked against one
    // frame. Calling the take function again for each number would find the record empty the
    // second time.
    static int CountPlayed(const std::vector<sound::PlayedSound>& played, int32_t number) {
        return static_cast<int>(std::count_if(played.begin(), played.end(),
                                              [&](const sound::PlayedSound& p) { return p.number == number; }));
    }

    // Counts blocks in the active list, including those flagged for destruction but not yet
    // processed. After a bare RunAllBehaviours a detonated projectile is therefore still counted;
    // after Frame it is gone.
    static int CountKind(int32_t kind) {
        int n = 0;
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
            if (world::ActiveStrategyBlock(i)->Kind == kind) ++n;
        return n;
    }

    // The player (kind 1) standing at the point.
    static StrategyBlock* MakePlayer(const Vector3& at) {
        // The block needs its dynamics and position before InitialisePlayer gets it. Health is
        // written last, so the tests start from a known 100 in 16.16 fixed point whatever the
        // initialisation chose.
        StrategyBlock* block = AddMover(1, world::DynamicsTemplate::Player, at);
        player::InitialisePlayer(block, 1);
        world::test::TestWorld::MoveActor(block, at);
        block->Health = 100 << 16;
        return block;
    }
};

// ---- Grenades ----

TEST_F(ProjectilesTest, AGrenadeBouncesWithOneSoundAContactAndExplodesAfterItsFuse) {
    // Starts 700 units above the floor and facing along +x, so the grenade lands within its fuse
    // and has time to bounce and come to rest.
    StrategyBlock* grenade = LaunchGrenadeOfKind(kGrenadeKind, {0, -700, 0}, kFacingPlusX, 0);
    ASSERT_NE(grenade, nullptr);
    const world::SBName name = grenade->Name;
    int onsets = 0;
    int bounceSounds = 0;
    bool touchedBefore = false;
    int frames = 0;
    for (; frames < 40 && IsActive(grenade, name); ++frames) {
        // Read before Frame, because the behaviours inside Frame see exactly these reports. An
        // onset is a frame with contact after one without, so a grenade resting on the floor for
        // ten frames counts once, not ten times.
        const bool touching = grenade->DynPtr->CollisionReports != nullptr;
        if (touching && !touchedBefore) ++onsets;
        touchedBefore = touching;
        Frame();
        bounceSounds += CountPlayed(sound::TakeSoundsPlayedForTesting(), 112);
        // Well inside the fuse, after eleven frames of the sixteen, contact with the floor must
        // not have set the grenade off.
        if (frames == 10) {
            EXPECT_EQ(NumExplosionRecordsInUse(), 0);
        }
    }
    EXPECT_GE(onsets, 1);
    EXPECT_EQ(bounceSounds, onsets);
    // A 2 s fuse at 8 frames a second, and the destruction pass of the frame after.
    EXPECT_FALSE(IsActive(grenade, name));
    // Two seconds at 8 frames each make 16 frames. The upper bound of 18 leaves room for the frame
    // in which the fuse is found empty and the block is destroyed.
    EXPECT_GE(frames, 16);
    EXPECT_LE(frames, 18);
}

TEST_F(ProjectilesTest, AGrenadeDetonatesWithItsSoundWhereItLies) {
    StrategyBlock* grenade = LaunchGrenadeOfKind(kGrenadeKind, {0, -600, 0}, kFacingDown, 0);
    ASSERT_NE(grenade, nullptr);
    // Run by hand because no frame has passed yet. The blast is heard only when the grenade is in
    // a module, and this is the step that places it in one.
    world::UpdateVisibleModules();
    static_cast<SimpleProjectileData*>(grenade->BehaviourData)->Life = 0;
    Frame();
    const std::vector<sound::PlayedSound> played = sound::TakeSoundsPlayedForTesting();
    EXPECT_EQ(CountPlayed(played, 153), 1);
    EXPECT_EQ(CountKind(kGrenadeKind), 0);
}

// One row for each kind of blast. The areaDamage flag chooses the evidence looked for: an
// explosion record when set, made particles and no record when clear.
struct BlastRow {
    const char* what;
    int32_t kind;
    int32_t sound;
    bool areaDamage;  // else flechettes
};

class DetonationTest : public ProjectilesTest, public ::testing::WithParamInterface<BlastRow> {};

// Sets off each kind by emptying its life rather than by a hit. The zero is written over the first
// int32 of the behaviour record, so a kind added to the table must keep its life in that word.
TEST_P(DetonationTest, ABlastOutOfLifeMakesItsSoundAndEffect) {
    const BlastRow& row = GetParam();
    // The rocket and the pulse grenade have launch functions of their own; the other kinds share
    // one. LaunchPulseGrenade takes no position, which is why the block is moved to the common
    // point afterwards.
    StrategyBlock* block = row.kind == kRocketKind ? LaunchRocket({0, -5000, 0}, kFacingPlusX, 0)
                           : row.kind == kPulseGrenadeKind
                               ? LaunchPulseGrenade()
                               : LaunchGrenadeOfKind(row.kind, {0, -5000, 0}, kFacingPlusX, 0);
    ASSERT_NE(block, nullptr);
    block->DynPtr->Position = {0, -5000, 0};
    world::UpdateVisibleModules();
    // Set outright, so that the sound check does not depend on how the visibility pass places a
    // block that was just moved.
    block->ContainingModule = room;
    *static_cast<int32_t*>(block->BehaviourData) = 0;
    // Only the behaviours run here. A whole Frame would also destroy the block, and the flag
    // checked at the end could no longer be read.
    world::RunAllBehaviours();
    EXPECT_EQ(CountPlayed(sound::TakeSoundsPlayedForTesting(), row.sound), 1);
    EXPECT_EQ(NumExplosionRecordsInUse(), row.areaDamage ? 1 : 0);
    // The cluster grenade's flechettes are particles of their own.
    if (!row.areaDamage) {
        EXPECT_GT(CountParticlesMade(), 0);
    }
    EXPECT_TRUE(block->Flags & world::kSBDestroyThisFrame);
}

// Hearing a blast depends on a containing module, but its damage does not: the sound count stays
// at 0 while the explosion record is still made.
TEST_F(ProjectilesTest, ABlastOutsideEveryModuleIsSilent) {
    StrategyBlock* grenade = LaunchGrenadeOfKind(kGrenadeKind, {0, -5000, 0}, kFacingPlusX, 0);
    ASSERT_NE(grenade, nullptr);
    grenade->ContainingModule = nullptr;
    static_cast<SimpleProjectileData*>(grenade->BehaviourData)->Life = 0;
    world::RunAllBehaviours();
    EXPECT_EQ(CountPlayed(sound::TakeSoundsPlayedForTesting(), 153), 0);
    EXPECT_EQ(NumExplosionRecordsInUse(), 1);
}

// Sounds 153 and 73 each serve two kinds, so the sound number alone does not tell which projectile
// went off.
INSTANTIATE_TEST_SUITE_P(Kinds, DetonationTest,
                         ::testing::Values(BlastRow{"grenade", kGrenadeKind, 153, true},
                                           BlastRow{"frag grenade", kFragGrenadeKind, 153, true},
                                           BlastRow{"cluster grenade", kClusterGrenadeKind, 73, false},
                                           BlastRow{"mine", kProximityMineKind, 154, true},
                                           BlastRow{"pulse grenade", kPulseGrenadeKind, 73, true},
                                           BlastRow{"rocket", kRocketKind, 85, true}),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "frag grenade" becomes "frag_grenade". Two rows
                             // with the same text would clash.
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// ---- Proximity mines ----

struct MineRow {
    // Offset along x from the mine to the other block. It may be negative, to show that the side
    // does not matter.
    int32_t distance;
    bool triggers;
};

class ProximityMineTest : public ProjectilesTest, public ::testing::WithParamInterface<MineRow> {};

// Lets the mine stick first, then puts a block beside it and runs a single round of behaviours.
// Being triggered shows in the record as a life cut to 0x4000 or less, together with the warning
// sound.
TEST_P(ProximityMineTest, AStuckMineTriggersWithinReach) {
    StrategyBlock* mine = LaunchGrenadeOfKind(kProximityMineKind, {0, -2000, 0}, kFacingDown, 0);
    ASSERT_NE(mine, nullptr);
    auto* data = static_cast<FlareOrMineData*>(mine->BehaviourData);
    // Sixteen frames are two seconds, as long as an unstuck mine lasts, so the loop cannot wait
    // past its explosion. The static flag is the sign that it has stuck.
    for (int i = 0; i < 16 && !(mine->DynPtr->DynFlags & world::kDynStatic); ++i) Frame();
    ASSERT_TRUE(mine->DynPtr->DynFlags & world::kDynStatic) << "the mine sticks to the floor";
    const Vector3 at = mine->DynPtr->Position;
    // Placed from the mine's resting position, not its launch point, so the distance is exact
    // along x with y and z equal. The dynamics do not run again, so nothing shifts before the
    // check.
    AddMover(9, world::DynamicsTemplate::StaticObject, {at.x + GetParam().distance, at.y, at.z});
    sound::TakeSoundsPlayedForTesting();
    world::RunAllBehaviours();
    const std::vector<sound::PlayedSound> played = sound::TakeSoundsPlayedForTesting();
    if (GetParam().triggers) {
        EXPECT_LE(data->Life, 0x4000);
        EXPECT_EQ(CountPlayed(played, 148), 1) << "the warning starts in the frame it is triggered";
    } else {
        EXPECT_GT(data->Life, 0x4000);
        EXPECT_EQ(CountPlayed(played, 148), 0);
    }
}

// The reach includes its limit: 4000 triggers and 4001 does not. The row at -3999 catches a check
// that forgets the sign of the difference.
INSTANTIATE_TEST_SUITE_P(Distances, ProximityMineTest,
                         ::testing::Values(MineRow{4000, true}, MineRow{4001, false}, MineRow{-3999, true}));

TEST_F(ProjectilesTest, AMineThatNeverSticksExplodesAfterTwoSeconds) {
    StrategyBlock* mine = LaunchGrenadeOfKind(kProximityMineKind, {0, -15000, 0}, kFacingPlusX, 0);
    ASSERT_NE(mine, nullptr);
    // With gravity off and the launch impulse cleared, the mine hangs 15000 units above the floor
    // and touches nothing, which leaves the two-second life as the one thing that can end it.
    mine->DynPtr->DynFlags &= ~(world::kDynGravity | world::kDynWorldDownGravity);
    mine->DynPtr->LinImpulse = {};
    const world::SBName name = mine->Name;
    int frames = 0;
    for (; frames < 30 && IsActive(mine, name); ++frames) Frame();
    EXPECT_GE(frames, 16);
    EXPECT_LE(frames, 18);
}

// ---- Flares ----

TEST_F(ProjectilesTest, AFlareWithoutALightBurnsOutWithoutFlickering) {
    // Holds on to each light block the pool gives out until it has none left, so the flare
    // launched next must work without one.
    std::vector<world::LightBlock*> taken;
    while (world::LightBlock* light = world::AllocateLightBlock()) taken.push_back(light);
    StrategyBlock* flare = LaunchGrenadeOfKind(kFlareKind, {0, -2000, 0}, kFacingDown, 0);
    ASSERT_NE(flare, nullptr);
    EXPECT_EQ(flare->DisplayPtr->ObLightCount, 0);
    EXPECT_EQ(FlareCount(), 1);
    const world::SBName name = flare->Name;
    // The limit of 200 frames, 25 seconds, only keeps a flare that never dies from hanging the
    // test.
    for (int i = 0; i < 200 && IsActive(flare, name); ++i) Frame();
    EXPECT_FALSE(IsActive(flare, name));
    EXPECT_EQ(FlareCount(), 0);
    // The lights go back to the pool by hand, since tests that run afterwards draw on the same
    // one.
    for (world::LightBlock* light : taken) world::FreeLightBlock(light);
}

// Five throws against a limit of four: the fifth must launch nothing, add nothing to the flare
// count and stay silent, so three separate counts all stop at 4.
TEST_F(ProjectilesTest, TheFlareKeyThrowsAtMostFourFlares) {
    render::SetMainViewPosition({0, -1700, 0});
    for (int i = 0; i < 5; ++i) player::ThrowFlare();
    EXPECT_EQ(CountKind(kFlareKind), 4);
    EXPECT_EQ(FlareCount(), 4);
    EXPECT_EQ(CountPlayed(sound::TakeSoundsPlayedForTesting(), 98), 4);
    // Thrown by the player, they pass through the player.
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const StrategyBlock* flare = world::ActiveStrategyBlock(i);
        if (flare->Kind != kFlareKind) continue;
        EXPECT_TRUE(flare->DynPtr->DynFlags & world::kDynIgnoresPlayer);
    }
}

// Follows one light from the moment the flare sticks until two seconds of life remain. It should
// start above twice kFixedOne and end below kFixedOne, so fading is checked by two levels rather
// than by a curve.
TEST_F(ProjectilesTest, AFlareSticksAndItsLightFadesWithItsLife) {
    StrategyBlock* flare = LaunchGrenadeOfKind(kFlareKind, {0, -2000, 0}, kFacingDown, 0);
    ASSERT_NE(flare, nullptr);
    ASSERT_EQ(flare->DisplayPtr->ObLightCount, 1);
    for (int i = 0; i < 16 && !(flare->DynPtr->DynFlags & world::kDynStatic); ++i) Frame();
    auto* data = static_cast<FlareOrMineData*>(flare->BehaviourData);
    EXPECT_TRUE(data->Flags & kFlareStuck);
    // A stuck flare keeps the handle of its playing sound in its record; kNoSound here would mean
    // that none had started.
    EXPECT_NE(data->Sound, sound::kNoSound);
    const int32_t early = flare->DisplayPtr->ObLightList[0]->LightBright;
    while (data->Life > 2 * kSeconds) Frame();
    const int32_t late = flare->DisplayPtr->ObLightList[0]->LightBright;
    EXPECT_GT(early, 2 * shell::kFixedOne);
    EXPECT_LT(late, shell::kFixedOne);
}

// ---- Rockets ----

TEST_F(ProjectilesTest, ThePlayersOwnRocketNeverHitsThePlayerAnNPCsDoes) {
    // Runs the same shot twice, once as the player's and once as an NPC's. Only the last launch
    // argument differs, so a difference in the outcome must come from it.
    for (int32_t firedByPlayer : {1, 0}) {
        SCOPED_TRACE(firedByPlayer);
        // The player stands right in the line of fire, 8000 units ahead of the launch, and the
        // rocket passes 900 units above the floor, at body height.
        StrategyBlock* player = MakePlayer({-8000, -1, 0});
        const int32_t health = player->Health;
        StrategyBlock* rocket = LaunchRocket({-16000, -900, 0}, kFacingPlusX, firedByPlayer);
        ASSERT_NE(rocket, nullptr);
        const world::SBName name = rocket->Name;
        Vector3 last;
        for (int i = 0; i < 30 && IsActive(rocket, name); ++i) {
            // Saved before each frame because the rocket may be destroyed in it. At about 80000
            // units a second it moves some 10000 a frame, so from -16000 a free flight reaches
            // roughly 14000 before the wall, while a hit on the player ends near -8000.
            last = rocket->DynPtr->Position;
            Frame();
        }
        ASSERT_FALSE(IsActive(rocket, name));
        if (firedByPlayer) {
            EXPECT_GT(last.x, 8000) << "it flew through the player to the far wall";
            EXPECT_EQ(player->Health, health);
        } else {
            EXPECT_LT(last.x, -7000) << "it struck the player";
            EXPECT_LT(player->Health, health);
        }
        // The second round needs a room without the first round's player, or its rocket could
        // strike the wrong one.
        world::DestroyAllStrategyBlocks();
    }
}

// With its velocity cleared the rocket hangs 10000 units above the floor and can hit nothing, so
// the frame count measures its life alone: 5 seconds at 8 frames each, plus the frame it goes off
// in.
TEST_F(ProjectilesTest, ARocketThatRunsOutOfLifeDetonatesInMidAir) {
    StrategyBlock* rocket = LaunchRocket({0, -10000, 0}, kFacingPlusX, 0);
    ASSERT_NE(rocket, nullptr);
    rocket->DynPtr->LinVelocity = {};
    const world::SBName name = rocket->Name;
    int frames = 0;
    for (; frames < 60 && IsActive(rocket, name); ++frames) Frame();
    EXPECT_EQ(frames, 41);  // 40 frames of life, then the detonation and the frame's destruction pass
    EXPECT_EQ(NumExplosionRecordsInUse(), 1);
}

// ---- Bolts ----

TEST_F(ProjectilesTest, APlasmaBoltHitsAMarinesChestAndSparesItFromItsOwnBlast) {
    // Builds the smallest skeleton that serves here, a pelvis with a chest below it, so that the
    // damage can be looked for in a named section.
    world::test::HierarchyBuilder b;
    world::SectionTemplate* pelvis = b.Section("pelvis", nullptr);
    b.Section("chest", pelvis);
    b.Prepare(pelvis);
    world::HModelController model;
    world::CreateHModel(&model, pelvis);
    StrategyBlock* marine = AddMover(9, world::DynamicsTemplate::NPC, {4000, -1, 0}, 800);
    // The display block now points at a local variable. The marine must not outlive it, which
    // decides the order of the cleanup at the end.
    marine->DisplayPtr->ObHModel = &model;
    marine->Health = 100 << 16;
    world::HModelSection* chest = world::GetSectionByName(model.RootSection, "chest");
    ASSERT_NE(chest, nullptr);
    // Sections are placed by hand, as no animation runs. The chest sits 1000 units above the
    // floor, close to the bolt's path at 900, which makes it the section to be struck.
    chest->WorldPosition = {4000, -1000, 0};
    const int32_t chestHealth = chest->Damage.Health;

    const player::DamageProfile* profile = player::GetDamageProfile(17);
    ASSERT_NE(profile, nullptr);
    StrategyBlock* bolt = LaunchPlasmaBolt({-4000, -900, 0}, kFacingPlusX, 0, *profile, shell::kFixedOne);
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->DisplayPtr->ObShapeIndex, 0);
    const world::SBName name = bolt->Name;
    for (int i = 0; i < 10 && IsActive(bolt, name); ++i) Frame();
    EXPECT_FALSE(IsActive(bolt, name));
    EXPECT_LT(chest->Damage.Health, chestHealth);
    // A creature struck: the impact sprays its own kind of particle (23), not the scenery's (22).
    EXPECT_GT(ParticlesOfKind(23), 0);
    EXPECT_EQ(ParticlesOfKind(22), 0);
    // Blocks go before the model: the marine's display block still refers to it, and destroying
    // the model first would leave that reference dangling.
    world::DestroyAllStrategyBlocks();
    world::DestroyHModel(&model);
}

// The counterpart of the hit on a creature: the same bolt and profile against bare wall must spray
// particle kind 22 and none of kind 23.
TEST_F(ProjectilesTest, APlasmaBoltOnAWallMakesTheSceneryImpact) {
    const player::DamageProfile* profile = player::GetDamageProfile(17);
    StrategyBlock* bolt = LaunchPlasmaBolt({0, -900, 0}, kFacingPlusX, 0, *profile, shell::kFixedOne);
    ASSERT_NE(bolt, nullptr);
    for (int i = 0; i < 10 && CountKind(kPlasmaBoltKind) > 0; ++i) Frame();
    EXPECT_EQ(CountKind(kPlasmaBoltKind), 0);
    EXPECT_GT(ParticlesOfKind(22), 0);
    EXPECT_EQ(ParticlesOfKind(23), 0);
}

// A bolt's orientation follows its flight, but a zero velocity has no direction. The matrix must
// then come through the behaviour unchanged instead of being built from nothing.
TEST_F(ProjectilesTest, ABoltAtRestKeepsItsOrientation) {
    const player::DamageProfile* profile = player::GetDamageProfile(17);
    StrategyBlock* bolt = LaunchPlasmaBolt({0, -9000, 0}, kFacingPlusX, 0, *profile, shell::kFixedOne);
    ASSERT_NE(bolt, nullptr);
    bolt->DynPtr->LinVelocity = {};
    bolt->DynPtr->LinImpulse = {};
    world::RunAllBehaviours();
    EXPECT_EQ(bolt->DynPtr->OrientMat, kFacingPlusX);
}

TEST_F(ProjectilesTest, ABoltWithoutAnEffectBlockIsNotLaunched) {
    // Drains the effect pool so that the launch fails partway. The blocks taken are not kept,
    // since the reset after the test empties the pool again.
    while (AllocateSfxBlock() != nullptr) {
    }
    const int32_t before = world::NumActiveStrategyBlocks();
    // Both pools are compared, because a launch that gives up late must hand back the display
    // block as well as the strategy block.
    const int32_t displays = world::NumActiveDisplayBlocks();
    EXPECT_EQ(LaunchPistolBolt({0, -900, 0}, kFacingPlusX, 0), nullptr);
    EXPECT_EQ(world::NumActiveStrategyBlocks(), before);
    EXPECT_EQ(world::NumActiveDisplayBlocks(), displays);
}

// ---- The thrown disc ----

class ThrownDiscTest : public ProjectilesTest {
protected:
    // A disc as a load makes it, flying along +x from the point without a target.
    static StrategyBlock* FlyingDisc(const Vector3& at, int32_t life) {
        // The load path is used because an ordinary launch returns null when the disc's model file
        // is not loaded, as it is not in this room.
        StrategyBlock* disc = CreateThrownDiscForLoad();
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions can be used only in
        // functions that return void.
        EXPECT_NE(disc, nullptr);
        auto* data = static_cast<ThrownDiscData*>(disc->BehaviourData);
        data->Life = life;
        detail::PlaceAtLaunch(disc->DynPtr, at, kFacingPlusX);
        // 30000 units a second is 3750 a frame at 8 frames a second, which the tests use to keep a
        // disc clear of the walls.
        disc->DynPtr->LinVelocity = {30000, 0, 0};
        return disc;
    }
    static ThrownDiscData* Data(StrategyBlock* disc) { return static_cast<ThrownDiscData*>(disc->BehaviourData); }
    // Makes the player a Zharkrin who carries the disc weapon in slot 3 with nothing loaded and
    // nothing spare, so that a disc coming back shows up in the numbers.
    static StrategyBlock* ZharkrinPlayer(const Vector3& at) {
        world::GameState().Species = world::kSpeciesZharkrin;
        StrategyBlock* player = MakePlayer(at);
        player::GetPlayerStatus().WeaponSlot[3].WeaponId = player::kWeaponDisc;
        player::GetPlayerStatus().WeaponSlot[3].PrimaryRounds = 0;
        player::GetPlayerStatus().WeaponSlot[3].PrimarySpare = 0;
        return player;
    }
};

// A launch refused for want of a model must leave nothing behind, so the totals of strategy and
// display blocks are compared before and after both attempts.
TEST_F(ThrownDiscTest, WithoutItsModelFileNoDiscOrSkeeterIsLaunched) {
    const int32_t blocks = world::NumActiveStrategyBlocks();
    const int32_t displays = world::NumActiveDisplayBlocks();
    EXPECT_EQ(LaunchThrownDisc(nullptr, nullptr), nullptr);
    EXPECT_EQ(LaunchSkeeter({0, -900, 0}, kFacingPlusX, 1), nullptr);
    EXPECT_EQ(world::NumActiveStrategyBlocks(), blocks);
    EXPECT_EQ(world::NumActiveDisplayBlocks(), displays);
}

TEST_F(ThrownDiscTest, WithoutATargetTheDiscTurnsBackAfterOneSecond) {
    StrategyBlock* player = ZharkrinPlayer({-15000, -1, 0});
    StrategyBlock* disc = FlyingDisc({-10000, -3000, 0}, kSeconds);
    // Seven moves of 3750 bring the disc from -10000 to 16250, still short of the wall at 19000.
    // The eighth frame uses up the second, and the behaviours turn the disc back before the
    // dynamics move it again.
    for (int i = 0; i < 7; ++i) Frame();
    EXPECT_EQ(Data(disc)->Target.Block, nullptr);
    EXPECT_TRUE(disc->DynPtr->DynFlags & world::kDynIgnoresPlayer);
    Frame();
    // Turning back means three things at once: the player becomes the target, the life is renewed
    // to ten seconds, and the flag that let the disc pass through its thrower is cleared so that
    // it can be caught.
    EXPECT_EQ(Data(disc)->Target.Block, player);
    EXPECT_EQ(Data(disc)->Target.Name, player->Name);
    EXPECT_EQ(Data(disc)->Life, 10 * kSeconds);
    EXPECT_FALSE(disc->DynPtr->DynFlags & world::kDynIgnoresPlayer);
}

TEST_F(ThrownDiscTest, TheDiscStopsAtTheFirstSceneryContactAfterElevenRicochets) {
    StrategyBlock* disc = FlyingDisc({0, -3000, 0}, 10 * kSeconds);
    world::CollisionReport glancing;
    // The normal is (-0.5, 0, -0.866) in fixed point. Against a flight along +x the cosine is
    // -0.5, which is 60 degrees, oblique enough to ricochet instead of stopping.
    glancing.ObstacleNormal = {-32768, 0, -56756};  // 60 degrees off head-on
    for (int bounce = 1; bounce <= 11; ++bounce) {
        // Each bounce changes the velocity, so it is set again to make all the contacts meet the
        // surface at the same angle.
        disc->DynPtr->LinVelocity = {30000, 0, 0};
        BounceThrownDisc(disc, glancing);
        ASSERT_FALSE(Data(disc)->Flags & kDiscStopped) << bounce;
        EXPECT_EQ(Data(disc)->Bounces, bounce);
    }
    disc->DynPtr->LinVelocity = {30000, 0, 0};
    const int32_t sparksBefore = CountParticlesMade();
    BounceThrownDisc(disc, glancing);
    EXPECT_TRUE(Data(disc)->Flags & kDiscStopped);
    // The twelfth contact stops the disc without being counted as a bounce.
    EXPECT_EQ(Data(disc)->Bounces, 11);
    // Stopping throws a shower of sparks.
    EXPECT_GT(CountParticlesMade(), sparksBefore);
}

TEST_F(ThrownDiscTest, AHeadOnHitStopsTheDisc) {
    StrategyBlock* disc = FlyingDisc({0, -3000, 0}, 10 * kSeconds);
    world::CollisionReport wall;
    // The normal points straight back along the flight, a cosine of -1. Such a hit stops the disc
    // at once, with no ricochet spent.
    wall.ObstacleNormal = {-65536, 0, 0};
    BounceThrownDisc(disc, wall);
    EXPECT_TRUE(Data(disc)->Flags & kDiscStopped);
    EXPECT_EQ(Data(disc)->Bounces, 0);
}

TEST_F(ThrownDiscTest, AnOutboundDiscTouchingItsThrowerIsNotCaughtOneThatTurnedBackIs) {
    StrategyBlock* player = ZharkrinPlayer({-15000, -1, 0});
    StrategyBlock* disc = FlyingDisc({-14000, -900, 0}, 10 * kSeconds);
    world::ResetCollisionReports();
    // The contact is made by hand and only the behaviours run, so the test needs no real
    // collision, which the dynamics would not report while the disc ignores the player.
    world::AddCollisionReport(disc->DynPtr, player, {-65536, 0, 0}, disc->DynPtr->Position);
    world::RunAllBehaviours();
    EXPECT_FALSE(disc->Flags & world::kSBDestroyThisFrame);
    EXPECT_EQ(player::GetPlayerStatus().WeaponSlot[3].PrimaryRounds, 0);

    // This flag is what tells a returning disc from an outbound one; nothing else in the disc's
    // state is changed between the two halves.
    disc->DynPtr->DynFlags &= ~world::kDynIgnoresPlayer;
    world::ResetCollisionReports();
    // The disc's own pointer is cleared along with the report pool, so its list starts afresh with
    // the next report rather than leading to the old one.
    disc->DynPtr->CollisionReports = nullptr;
    world::AddCollisionReport(disc->DynPtr, player, {-65536, 0, 0}, disc->DynPtr->Position);
    world::RunAllBehaviours();
    EXPECT_TRUE(disc->Flags & world::kSBDestroyThisFrame);
    // Loaded rounds are held in fixed point, so one caught disc is kFixedOne and not 1.
    EXPECT_EQ(player::GetPlayerStatus().WeaponSlot[3].PrimaryRounds, shell::kFixedOne);
}

TEST_F(ThrownDiscTest, ALyingDiscIsPickedUpWithinReachAndLeftAsAPickupBeyond) {
    // The reach is exclusive: 599 units picks the disc up, 600 leaves it lying.
    for (int32_t distance : {599, 600}) {
        SCOPED_TRACE(distance);
        ZharkrinPlayer({-15000, -1, 0});
        player::GetPlayerStatus().WeaponSlot[3].PrimarySpare = 2;
        // The distance is taken from the main view, not from the player's block, which stands
        // 15000 units away in both rounds.
        render::SetMainViewPosition({distance, -3000, 0});
        StrategyBlock* disc = FlyingDisc({0, -3000, 0}, 10 * kSeconds);
        Data(disc)->Flags |= kDiscStopped;
        world::RunAllBehaviours();
        if (distance < 600) {
            EXPECT_TRUE(disc->Flags & world::kSBDestroyThisFrame);
            // A disc picked up from the ground goes to the spares, a plain count that rises from 2
            // to 3, while a disc caught in flight is loaded.
            EXPECT_EQ(player::GetPlayerStatus().WeaponSlot[3].PrimarySpare, 3);
        } else {
            // The same block changes its kind in place, so a pointer to the disc stays usable
            // while its behaviour record becomes that of a pickup.
            EXPECT_EQ(disc->Kind, static_cast<int32_t>(world::BehaviourKind::InanimateObject));
            EXPECT_EQ(player::GetPlayerStatus().WeaponSlot[3].PrimarySpare, 2);
        }
        world::DestroyAllStrategyBlocks();
    }
}

TEST_F(ThrownDiscTest, ADiscTurnsBackOnHittingItsTargetButNotAnotherBlock) {
    StrategyBlock* player = ZharkrinPlayer({-15000, -1, 0});
    StrategyBlock* target = AddMover(7, world::DynamicsTemplate::NPC, {5000, -1, 0});
    StrategyBlock* other = AddMover(7, world::DynamicsTemplate::NPC, {5000, -1, 3000});
    // Far more health than a hit takes, so both blocks survive. A target that died would be
    // another case from the one tested here.
    target->Health = other->Health = 1000 << 16;
    StrategyBlock* disc = FlyingDisc({4000, -900, 0}, 10 * kSeconds);
    // The handle carries the target's name as well as its pointer, so a slot reused by another
    // block is not mistaken for the target.
    world::SetSBHandle(&Data(disc)->Target, target);
    world::ResetCollisionReports();
    world::AddCollisionReport(disc->DynPtr, other, {-65536, 0, 0}, disc->DynPtr->Position);
    world::RunAllBehaviours();
    EXPECT_EQ(Data(disc)->Target.Block, target);
    EXPECT_LT(other->Health, 1000 << 16);
    world::ResetCollisionReports();
    disc->DynPtr->CollisionReports = nullptr;
    world::AddCollisionReport(disc->DynPtr, target, {-65536, 0, 0}, disc->DynPtr->Position);
    world::RunAllBehaviours();
    EXPECT_GT(target->Health, 0) << "the target survives";
    EXPECT_EQ(Data(disc)->Target.Block, player);
    // Two rounds of behaviours without a renewal would leave ten seconds less two frame times.
    // Only one is missing, so the hit on the target set the life back to ten seconds before that
    // round took its share.
    EXPECT_EQ(Data(disc)->Life, 10 * kSeconds - shell::FrameTime());
}

// ---- The skeeter ----

TEST_F(ProjectilesTest, ASkeeterGoesOffOnce) {
    StrategyBlock* skeeter = CreateSkeeterForLoad();
    ASSERT_NE(skeeter, nullptr);
    detail::PlaceAtLaunch(skeeter->DynPtr, {0, -900, 0}, kFacingPlusX);
    // Gives the skeeter a containing module, without which its blast would make no sound to count.
    world::UpdateVisibleModules();
    StrategyBlock* soft = AddMover(9, world::DynamicsTemplate::NPC, {600, -1, 0});
    soft->Health = 100 << 16;
    // Out of life and touching a soft block in the same frame, and run again before the destruction pass.
    static_cast<SkeeterData*>(skeeter->BehaviourData)->Life = 0;
    world::ResetCollisionReports();
    world::AddCollisionReport(skeeter->DynPtr, soft, {-65536, 0, 0}, skeeter->DynPtr->Position);
    sound::TakeSoundsPlayedForTesting();
    world::RunAllBehaviours();
    // The second round meets a skeeter already flagged for destruction. It must do nothing more,
    // or there would be a second sound and a second explosion record.
    world::RunAllBehaviours();
    EXPECT_EQ(CountPlayed(sound::TakeSoundsPlayedForTesting(), 85), 1);
    EXPECT_EQ(NumExplosionRecordsInUse(), 1);
    EXPECT_TRUE(skeeter->Flags & world::kSBDestroyThisFrame);
}

TEST_F(ProjectilesTest, AHuntingSkeeterFiresABoltAtEachTargetInSightAndGoesOff) {
    world::GameState().Species = world::kSpeciesMarine;
    StrategyBlock* skeeter = CreateSkeeterForLoad();
    ASSERT_NE(skeeter, nullptr);
    detail::PlaceAtLaunch(skeeter->DynPtr, {0, -900, 0}, kFacingPlusX);
    static_cast<SkeeterData*>(skeeter->BehaviourData)->Life = 3 * kSeconds + kSeconds / 2;
    // Two Zharkrin NPCs and a marine NPC, far blocks in the room the skeeter sees; the marine is no target.
    for (const auto& [kind, at] : {std::pair{7, Vector3{6000, -1, 3000}}, std::pair{7, Vector3{-6000, -1, -3000}},
                                   std::pair{9, Vector3{0, -1, 6000}}}) {
        // Built by hand with no display block, so these stand for distant blocks that are not
        // being drawn; the skeeter has to find them through their position and module.
        StrategyBlock* npc = world::AllocateStrategyBlock();
        npc->Kind = kind;
        world::AssignNewSBName(npc);
        npc->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::NPC);
        npc->DynPtr->Position = at;
        npc->ContainingModule = room;
        npc->Health = 100 << 16;
    }
    sound::TakeSoundsPlayedForTesting();
    world::RunAllBehaviours();
    // Three NPCs but two bolts: with a marine player the marine NPC is passed over. The launch
    // sound, 186, is heard once for the whole volley, not once for each bolt.
    EXPECT_EQ(CountKind(kSkeeterBoltKind), 2);
    EXPECT_EQ(CountPlayed(sound::TakeSoundsPlayedForTesting(), 186), 1);
    EXPECT_TRUE(skeeter->Flags & world::kSBDestroyThisFrame);
    // Each bolt heads for its own target.
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const StrategyBlock* bolt = world::ActiveStrategyBlock(i);
        if (bolt->Kind != kSkeeterBoltKind) continue;
        const Vector3 v = bolt->DynPtr->LinVelocity;
        // The targets lie at (6000, 3000) and (-6000, -3000) in x and z, so a bolt aimed true has
        // twice as much speed along x as along z. Absolute values let one check serve both.
        EXPECT_NEAR(std::abs(v.x), 2 * std::abs(v.z), 2000);
        EXPECT_EQ(bolt->DynPtr->DynFlags & world::kDynIgnoresPlayer, 0u) << "a skeeter's bolts can hit the player";
    }
}

TEST_F(ProjectilesTest, ASkeeterKeepsItsSpeedAfterARicochet) {
    StrategyBlock* skeeter = CreateSkeeterForLoad();
    ASSERT_NE(skeeter, nullptr);
    detail::PlaceAtLaunch(skeeter->DynPtr, {0, -900, 0}, kFacingPlusX);
    skeeter->DynPtr->LinVelocity = {20000, 0, 0};
    skeeter->DynPtr->DynFlags |= world::kDynIgnoresPlayer;
    world::CollisionReport wall;
    // A surface turned 45 degrees to the flight: -46341 is -0.7071 in fixed point on both axes.
    wall.ObstacleNormal = {-46341, 0, -46341};
    BounceSkeeter(skeeter, wall);
    // Fixed-point reflection loses a little, so 20 units in 20000 are allowed; a skeeter must not
    // slow down from one bounce to the next.
    EXPECT_NEAR(shell::Magnitude(skeeter->DynPtr->LinVelocity), 20000, 20);
    EXPECT_LT(skeeter->DynPtr->LinVelocity.x, 0);
    // After a ricochet the skeeter no longer passes through the player, even if it was the player
    // who launched it.
    EXPECT_EQ(skeeter->DynPtr->DynFlags & world::kDynIgnoresPlayer, 0u);
    EXPECT_EQ(static_cast<SkeeterData*>(skeeter->BehaviourData)->Bounces, 1);
}

// ---- The spear ----

TEST_F(ProjectilesTest, ASpearSticksInTheWallForTwentySeconds) {
    player::PlayerWeaponFrame frame;
    frame.ModelPosition = {0, -900, 0};
    frame.ModelOrientation = kFacingPlusX;
    frame.MuzzleSectionPosition = {0, -900, 0};
    // The aim point lies on the wall straight ahead at the launch height, so the velocity is
    // expected to be purely along +x with no rounding on the other axes.
    frame.AimPoint = {kHalf - 1000, -900, 0};
    player::SetPlayerWeaponFrameForTesting(&frame);
    render::SetMainViewPosition({0, -900, 0});
    StrategyBlock* spear = FirePlayerSpear();
    ASSERT_NE(spear, nullptr);
    EXPECT_EQ(spear->DynPtr->LinVelocity, (Vector3{200000, 0, 0}));
    auto* data = static_cast<SpearData*>(spear->BehaviourData);
    sound::TakeSoundsPlayedForTesting();
    // At 200000 units a second the spear covers 25000 a frame, more than the 19000 to the wall, so
    // a few frames are plenty for the hit and the behaviour's answer to it.
    for (int i = 0; i < 4 && !(data->Flags & kSpearIsStuck); ++i) Frame();
    ASSERT_TRUE(data->Flags & kSpearIsStuck);
    EXPECT_EQ(CountPlayed(sound::TakeSoundsPlayedForTesting(), 89), 1);
    EXPECT_GT(spear->DynPtr->Position.x, kHalf - 3000);
    const Vector3 stuckAt = spear->DynPtr->Position;
    const world::SBName name = spear->Name;
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(spear->DynPtr->Position, stuckAt);
    // Starts at 10 for the frames already run while checking that the spear stays put. Twenty
    // seconds at 8 frames each make 160.
    int frames = 10;
    for (; frames < 200 && IsActive(spear, name); ++frames) Frame();
    EXPECT_GE(frames, 160);
    EXPECT_LE(frames, 162);
}

TEST_F(ProjectilesTest, SkeeterTargetsFollowThePlayersSpecies) {
    StrategyBlock* player = MakePlayer({0, -1, 0});
    world::GameState().Species = world::kSpeciesMarine;
    // The player is judged by the current species, not by the block's kind: the same block is no
    // target as a marine and becomes one as a Zharkrin.
    EXPECT_EQ(IsValidSkeeterTarget(player), 0);
    world::GameState().Species = world::kSpeciesZharkrin;
    EXPECT_EQ(IsValidSkeeterTarget(player), 1);
    StrategyBlock* marine = AddMover(9, world::DynamicsTemplate::NPC, {600, -1, 0});
    // A marine NPC is spared even while the player is a Zharkrin, so the rule follows the species
    // of the block looked at, not which side the player is on.
    EXPECT_EQ(IsValidSkeeterTarget(marine), 0);
    StrategyBlock* zharkrin = AddMover(7, world::DynamicsTemplate::NPC, {600, -1, 0});
    EXPECT_EQ(IsValidSkeeterTarget(zharkrin), 1);
    // With z at 0 the signs of x and y decide: (-100, 50) is in view, and flipping either sign
    // takes it out. A single unit of positive z is enough to bring (-100, -50) back in.
    EXPECT_EQ(IsInSkeeterFieldOfView({-100, 50, 0}), 1);
    EXPECT_EQ(IsInSkeeterFieldOfView({-100, -50, 0}), 0);
    EXPECT_EQ(IsInSkeeterFieldOfView({-100, -50, 1}), 1);
    EXPECT_EQ(IsInSkeeterFieldOfView({100, 50, 0}), 0);
}

TEST_F(ProjectilesTest, ASkeeterLeavesADormantOrAwakeningVraskAlone) {
    // The Vrask's record is known by its kind's behaviour.
    const world::BehaviourKindHooks before = world::GetBehaviourKindHooks(4);
    world::BehaviourKindHooks hooks = before;
    hooks.perFrame = npc::VraskBehaviour;
    world::RegisterBehaviourKindHooks(4, hooks);
    StrategyBlock* vrask = AddMover(4, world::DynamicsTemplate::NPC, {600, -1, 0});
    EXPECT_EQ(IsValidSkeeterTarget(vrask), 1);  // no Vrask record: nothing says it sleeps
    // The record is constructed in memory from the game's allocator, so it has to be taken down in
    // two steps: the destructor called by hand, then the memory returned.
    auto* data = new (shell::AllocateMem(sizeof(npc::VraskData))) npc::VraskData{};
    vrask->BehaviourData = data;
    const std::pair<int32_t, int32_t> rows[] = {
        {npc::kVraskWaiting, 1}, {npc::kVraskDormant, 0}, {npc::kVraskAwakening, 0}, {npc::kVraskRetreating, 1}};
    for (const auto& [state, target] : rows) {
        data->State = state;
        EXPECT_EQ(IsValidSkeeterTarget(vrask), target) << state;
    }
    // Detached before it is freed, so that the teardown does not find a released record still
    // hanging from the block.
    vrask->BehaviourData = nullptr;
    data->~VraskData();
    shell::DeallocateMem(data);
    // The hook table is shared by the whole program; without this, later tests would run with the
    // changed entry for kind 4.
    world::RegisterBehaviourKindHooks(4, before);
}

// ---- Thrown model parts and pistol bolts ----

TEST_F(ProjectilesTest, AThrownBottleBurstsOnTouchingTheFloor) {
    world::test::HierarchyBuilder b;
    world::SectionTemplate* body = b.Section("body", nullptr);
    b.Section("bottle", body);
    b.Prepare(body);
    world::HModelController model;
    world::CreateHModel(&model, body);
    world::HModelSection* bottle = world::GetSectionByName(model.RootSection, "bottle");
    ASSERT_NE(bottle, nullptr);
    bottle->WorldPosition = {0, -1500, 0};
    bottle->WorldOrientation = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
    StrategyBlock* part = CreateThrownModelPart(bottle, kFacingPlusX);
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->Name.IsNull()) << "a thrown part gets no name of its own";
    EXPECT_EQ(part->DynPtr->Position, (Vector3{0, -1500, 0}));
    // The throw is 12000 along the given facing plus 2000 upwards, since negative y is up.
    EXPECT_EQ(part->DynPtr->LinImpulse, (Vector3{12000, -2000, 0}));
    ASSERT_NE(part->DisplayPtr->ObHModel, nullptr);
    auto* data = static_cast<ThrownModelPartData*>(part->BehaviourData);
    data->Fuse = 10 * kSeconds;  // only the floor sets it off here
    // The part has no name to compare, so the loop watches the number of blocks of its kind
    // instead of using IsActive.
    for (int i = 0; i < 40 && CountKind(kThrownModelPartKind) > 0; ++i) Frame();
    EXPECT_EQ(CountKind(kThrownModelPartKind), 0);
    // Its burst is a fireball of particles.
    EXPECT_GT(CountParticlesMade(), 0);
    world::DestroyHModel(&model);
}

TEST_F(ProjectilesTest, APistolBoltThatHitsNothingBurstsAfterFiveSeconds) {
    StrategyBlock* bolt = LaunchPistolBolt({0, -15000, 0}, kFacingPlusX, 1);
    ASSERT_NE(bolt, nullptr);
    // The bolt falls under a gravity vector of its own, 80000 along +y, and so the flag for the
    // world's downward gravity must be off.
    EXPECT_EQ(bolt->DynPtr->GravityDirection, (Vector3{0, 80000, 0}));
    EXPECT_EQ(bolt->DynPtr->DynFlags & world::kDynWorldDownGravity, 0u);
    // Gravity and impulse are removed after the checks, so that the bolt hangs in the air and only
    // its life can end it.
    bolt->DynPtr->DynFlags &= ~world::kDynGravity;
    bolt->DynPtr->LinImpulse = {};
    int frames = 0;
    for (; frames < 60 && CountKind(kPistolBoltKind) > 0; ++frames) Frame();
    EXPECT_EQ(frames, 41);  // 40 frames of life, then its blast and the frame's destruction pass
}

// ---- Spit ----

TEST_F(ProjectilesTest, SpitSparesItsThrowerVraskAndOtherSpit) {
    StrategyBlock* player = MakePlayer({-15000, -1, 0});
    struct Row {
        const char* what;
        int32_t kind;  // 0: the player
        bool hurt;
    } rows[] = {{"the player", 0, false}, {"a Vrask", 4, false}, {"spit", kSpitKind, false}, {"a marine", 9, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        StrategyBlock* hit = row.kind == 0 ? player : AddMover(row.kind, world::DynamicsTemplate::NPC, {5000, -1, 0});
        hit->Health = 100 << 16;
        // The blob is put together from the launch helpers instead of being thrown, so no real
        // thrower or aim is needed. Dynamics and record must both be in place before the behaviour
        // runs on it.
        StrategyBlock* blob = detail::SpawnProjectile(kSpitKind, {0, -900, 0}, true, 0, -1);
        ASSERT_NE(blob, nullptr);
        ASSERT_TRUE(detail::GiveDynamics(blob, world::DynamicsTemplate::Projectile));
        ASSERT_NE(detail::GiveRecord<FragmentData>(blob), nullptr);
        // Long enough that the contact, not an expired life, is what destroys the blob.
        static_cast<FragmentData*>(blob->BehaviourData)->Life = 5 * kSeconds;
        world::ResetCollisionReports();
        world::AddCollisionReport(blob->DynPtr, hit, {-65536, 0, 0}, blob->DynPtr->Position);
        sound::TakeSoundsPlayedForTesting();
        // Called directly, so that the behaviours of the player and of the blocks struck do not
        // run and cannot alter their health.
        SpitBehaviour(blob);
        EXPECT_EQ(hit->Health < (100 << 16), row.hurt);
        // The splash and the destruction happen on each contact, whether or not the block struck
        // is hurt.
        EXPECT_EQ(CountPlayed(sound::TakeSoundsPlayedForTesting(), 49), 1);
        EXPECT_TRUE(blob->Flags & world::kSBDestroyThisFrame);
        world::ProcessFlaggedStrategyBlocks();
    }
}

// ---- The fire entry ----

struct FireRow {
    // The ammunition number given to the fire entry. For 6, the launcher, the kind launched
    // depends on what is loaded; the rows for other numbers leave that at 0.
    int32_t ammo;
    int32_t loaded;  // the grenade launcher's ammunition
    int32_t kind;    // 0: nothing launched
};

class FirePlayerProjectileTest : public ProjectilesTest, public ::testing::WithParamInterface<FireRow> {};

// A row of kind 0 checks that the total number of blocks stays the same, which would catch a
// launch of an unexpected kind too. Other rows look for exactly one block of the named kind.
TEST_P(FirePlayerProjectileTest, LaunchesTheKindOfTheAmmunition) {
    render::SetMainViewPosition({0, -2000, 0});
    player::GetGrenadeLauncherState().LoadedAmmo = GetParam().loaded;
    const int32_t before = world::NumActiveStrategyBlocks();
    FirePlayerProjectile(GetParam().ammo);
    if (GetParam().kind == 0) {
        EXPECT_EQ(world::NumActiveStrategyBlocks(), before);
    } else {
        EXPECT_EQ(CountKind(GetParam().kind), 1);
    }
}

// The rows with nothing to launch cover loads 7 and 8, ammunition 2, and 99 as a number that
// launches nothing either.
INSTANTIATE_TEST_SUITE_P(Ammunition, FirePlayerProjectileTest,
                         ::testing::Values(FireRow{5, 0, kRocketKind}, FireRow{6, 6, kGrenadeKind},
                                           FireRow{6, 9, kFlareKind}, FireRow{6, 10, kClusterGrenadeKind},
                                           FireRow{6, 11, kProximityMineKind}, FireRow{6, 7, 0}, FireRow{6, 8, 0},
                                           FireRow{8, 0, kPulseGrenadeKind}, FireRow{15, 0, kPistolBoltKind},
                                           FireRow{16, 0, kSpearKind}, FireRow{17, 0, kPlasmaBoltKind},
                                           FireRow{2, 0, 0}, FireRow{99, 0, 0}));

// ---- Directions ----

TEST_F(ProjectilesTest, TheDirectionToTheAimPointFromTheAimPointItselfIsTheWeapons) {
    player::PlayerWeaponFrame frame;
    frame.ModelOrientation = kFacingPlusX;
    frame.AimPoint = {500, -700, 900};
    player::SetPlayerWeaponFrameForTesting(&frame);
    Vector3 out;
    // The vector from the aim point to itself is zero and cannot be normalised, so the weapon's
    // own facing, the third row of its matrix, is given instead.
    GetDirectionToAimPoint(out, frame.AimPoint);
    EXPECT_EQ(out, (Vector3{65536, 0, 0}));
    // Here the difference is (0, 0, 900), which normalises to a full 65536 along z.
    GetDirectionToAimPoint(out, {500, -700, 0});
    EXPECT_EQ(out, (Vector3{0, 0, 65536}));
}

TEST_F(ProjectilesTest, TheLaunchPointIsAQuarterOfTheWayFromTheViewTruncated) {
    player::PlayerWeaponFrame frame;
    frame.ModelPosition = {1000, -1000, 7};
    player::SetPlayerWeaponFrameForTesting(&frame);
    render::SetMainViewPosition({0, 0, 0});
    Vector3 v{3, -3, 0};
    GetPlayerLaunchPoint(v);
    // A quarter of z 7 is 1.75 and comes out as 1, so the fraction is cut off and not rounded.
    EXPECT_EQ(v, (Vector3{250, -250, 1}));
}

TEST_F(ProjectilesTest, AHeadOnReflectionReturnsMinusOne) {
    DYNBLOCK dyn;
    // The result is the cosine between the arriving flight and the surface normal, in fixed point:
    // straight on gives -1, or -65536.
    EXPECT_EQ(ReflectProjectile({30000, 0, 0}, {-65536, 0, 0}, &dyn), -65536);
    // A flight the dynamics already turned off the surface in its move arrived as its mirror: head on,
    // and it leaves as it goes now rather than being turned back into the wall.
    const DYNBLOCK before = dyn;
    EXPECT_EQ(ReflectProjectile({-30000, 0, 0}, {-65536, 0, 0}, &dyn), -65536);
    EXPECT_EQ(dyn.OrientEuler, before.OrientEuler);
    // The flight (-20000, 0, 20000) already leaves the wall at 45 degrees. Its mirror arrived at
    // the same angle, so the cosine is -0.7071, which is -46341.
    EXPECT_EQ(ReflectProjectile({-20000, 0, 20000}, {-65536, 0, 0}, &dyn), -46341);
    Matrix3 leaving;
    shell::CreateEulerMatrix(dyn.OrientEuler, leaving);
    // Transposed so that the third row reads as the heading, as in the launch matrices; m31 and
    // m33 are then its x and z parts.
    shell::TransposeMatrix(leaving);
    EXPECT_LT(leaving.m31, 0) << "still heading away from the wall";
    EXPECT_GT(leaving.m33, 0);
    // A block at rest has no flight to turn.
    dyn.OrientEuler = {1, 2, 3};
    // A zero velocity must leave the angles as they were, so they are set beforehand to values
    // that no reflection would produce by chance.
    ReflectProjectile({}, {-65536, 0, 0}, &dyn);
    EXPECT_EQ(dyn.OrientEuler, (shell::EulerAngles{1, 2, 3}));
}

// ---- Save and load ----

TEST_F(ProjectilesTest, ARocketInFlightIsRestoredWithItsNameLifeAndVelocity) {
    StrategyBlock* rocket = LaunchRocket({-10000, -5000, 0}, kFacingPlusX, 1);
    ASSERT_NE(rocket, nullptr);
    // Two frames take the rocket away from its launch state, so a load that merely launched a new
    // one would fail on position and life.
    Frame();
    Frame();
    const world::SBName name = rocket->Name;
    const Vector3 position = rocket->DynPtr->Position;
    const Vector3 velocity = rocket->DynPtr->LinVelocity;
    const int32_t life = static_cast<SimpleProjectileData*>(rocket->BehaviourData)->Life;
    world::ResetSaveBuffer();
    world::GetBehaviourKindHooks(kRocketKind).save(rocket);
    // Copied out, so that the saved bytes no longer depend on the save buffer's own storage.
    const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    ASSERT_EQ(saved.size(), size_t{kSimpleProjectileSaveSize});
    // The original has to go before loading, or the search by name would find it instead of the
    // restored one.
    world::DestroyAllStrategyBlocks();

    world::BeginLoadingSaveBlocks(saved);
    world::GetBehaviourKindHooks(kRocketKind).load(world::ReadAnySaveBlock());
    world::EndLoadingSaveBlocks();
    StrategyBlock* restored = world::FindStrategyBlockByName(&name);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Kind, kRocketKind);
    EXPECT_EQ(restored->DynPtr->Position, position);
    EXPECT_EQ(restored->DynPtr->LinVelocity, velocity);
    EXPECT_EQ(static_cast<SimpleProjectileData*>(restored->BehaviourData)->Life, life);
    EXPECT_EQ(static_cast<SimpleProjectileData*>(restored->BehaviourData)->Word1, 1);
    // Reports belong to the frame that made them, so a restored block must start without a list
    // and not with a pointer from the save.
    EXPECT_EQ(restored->DynPtr->CollisionReports, nullptr);
}

TEST_F(ProjectilesTest, EveryGrenadeKindHasItsSaveAndLoadHooks) {
    for (int32_t kind : {kGrenadeKind, kFragGrenadeKind, kClusterGrenadeKind, kFlareKind, kProximityMineKind}) {
        SCOPED_TRACE(kind);
        StrategyBlock* grenade = LaunchGrenadeOfKind(kind, {1000, -3000, 0}, kFacingPlusX, 0);
        ASSERT_NE(grenade, nullptr);
        // A value unlike a fresh launch's, so its return proves that the first word came from the
        // save and not from the relaunch.
        static_cast<int32_t*>(grenade->BehaviourData)[0] = 12345;
        const world::SBName name = grenade->Name;
        const world::BehaviourKindHooks& hooks = world::GetBehaviourKindHooks(kind);
        ASSERT_NE(hooks.save, nullptr);
        ASSERT_NE(hooks.load, nullptr);
        world::ResetSaveBuffer();
        hooks.save(grenade);
        const std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
        world::DestroyAllStrategyBlocks();
        world::BeginLoadingSaveBlocks(saved);
        hooks.load(world::ReadAnySaveBlock());
        world::EndLoadingSaveBlocks();
        StrategyBlock* restored = world::FindStrategyBlockByName(&name);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(static_cast<int32_t*>(restored->BehaviourData)[0], 12345);
        world::DestroyAllStrategyBlocks();
    }
    // The flare that was saved never burnt out, and its relaunch is a launch.
    EXPECT_EQ(FlareCount(), 2);
}

TEST_F(ProjectilesTest, ABlockOfAnotherSizeIsSkipped) {
    StrategyBlock* rocket = LaunchRocket({-10000, -5000, 0}, kFacingPlusX, 1);
    world::ResetSaveBuffer();
    world::GetBehaviourKindHooks(kRocketKind).save(rocket);
    std::vector<uint8_t> saved(world::SaveBufferContents().begin(), world::SaveBufferContents().end());
    world::DestroyAllStrategyBlocks();
    // Clears the low byte of the little-endian size word, so the block claims 256 bytes instead of
    // its real size.
    saved[4] = 0;  // the size word: 256
    world::BeginLoadingSaveBlocks(saved);
    // The buffer is handed to the hook directly, as the block reader steps by the very size that
    // was changed. The hook must compare the size and create nothing.
    world::GetBehaviourKindHooks(kRocketKind).load(saved);
    world::EndLoadingSaveBlocks();
    EXPECT_EQ(CountKind(kRocketKind), 0);
}

}  // namespace
}  // namespace kov::objects

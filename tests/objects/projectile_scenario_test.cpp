// Projectiles on the demo level, played headless frame by frame as the game runs it with the player in
// place: a marine's rocket flies along the view and bursts on what it meets; a Zharkrin's disc thrown at
// the hall's wall stops against it and is left lying as a pickup; the rounds for the marine's launchers
// wait in the lab.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "objects/inanimate_objects.h"
#include "objects/projectile_kinds.h"
#include "objects/projectiles.h"
#include "player/inventory.h"
#include "player/weapon_frame.h"
#include "sound/sound_test_seam.h"
#include "tests/player/player_scenario.h"
#include "world/behaviour_kinds.h"
#include "world/game_state.h"

namespace kov::objects {
namespace {

class ProjectileScenarioTest : public test::PlayerScenarioFixture {
protected:
    ProjectileScenarioTest() {
        RegisterProjectileKinds();
        RegisterInanimateObjectKind();
        player::SetPlayerWeaponFrameForTesting(nullptr);
    }
    ~ProjectileScenarioTest() override { player::SetPlayerWeaponFrameForTesting(nullptr); }

    static world::StrategyBlock* FirstOfKind(int32_t kind) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
            if (world::ActiveStrategyBlock(i)->Kind == kind) return world::ActiveStrategyBlock(i);
        return nullptr;
    }
};

TEST_F(ProjectileScenarioTest, AMarinesRocketFliesAlongTheViewAndBursts) {
    StartAs(world::kSpeciesMarine);
    RunTo(5, {});
    const shell::Vector3 start = Position();
    FirePlayerProjectile(5);
    world::StrategyBlock* rocket = FirstOfKind(kRocketKind);
    ASSERT_NE(rocket, nullptr);
    const world::SBName name = rocket->Name;
    const shell::Vector3 launched = rocket->DynPtr->Position;
    // Facing north (+z) from the hall: the rocket heads north, 80000 units a second.
    EXPECT_EQ(rocket->DynPtr->LinVelocity.x, 0);
    EXPECT_GT(rocket->DynPtr->LinVelocity.z, 79000);
    RunTo(7, {});
    ASSERT_TRUE(rocket->InUse && rocket->Name == name);
    EXPECT_GT(rocket->DynPtr->Position.z, launched.z + 4000);
    sound::TakeSoundsPlayedForTesting();
    RunTo(40, {});
    EXPECT_EQ(FirstOfKind(kRocketKind), nullptr) << "it burst on the hall's north side";
    bool burst = false;
    for (const sound::PlayedSound& p : sound::TakeSoundsPlayedForTesting()) burst |= p.number == 85;
    EXPECT_TRUE(burst);
    // The player did not move for it.
    EXPECT_EQ(Position().x, start.x);
}

TEST_F(ProjectileScenarioTest, AZharkrinsDiscThrownAtTheHallWallStopsAndLiesAsAPickup) {
    StartAs(world::kSpeciesZharkrin);
    RunTo(5, {});
    world::StrategyBlock* disc = LaunchThrownDisc(nullptr, nullptr);
    ASSERT_NE(disc, nullptr) << "the Zharkrin's level loads the disc's model file";
    const world::SBName name = disc->Name;
    auto* data = static_cast<ThrownDiscData*>(disc->BehaviourData);
    ASSERT_NE(data->Model.RootSection, nullptr);
    EXPECT_EQ(data->Life, kSeconds) << "a disc thrown at nothing has a second to fly";
    EXPECT_EQ(data->Target.Block, nullptr);
    const int32_t thrownFrom = disc->DynPtr->Position.z;
    // North across the hall at 30000 a second: the wall 4000 away is met head on in the fourth frame.
    RunTo(7, {});
    ASSERT_EQ(disc->Kind, kThrownDiscKind);
    EXPECT_GT(disc->DynPtr->Position.z, thrownFrom + 1500);
    EXPECT_FALSE(data->Flags & kDiscStopped);
    RunTo(15, {});
    // It stopped against the wall, out of the thrower's reach, and lies there as the disc's pickup.
    ASSERT_TRUE(disc->InUse && disc->Name == name);
    EXPECT_EQ(disc->Kind, static_cast<int32_t>(world::BehaviourKind::InanimateObject));
    const InanimateObjectData* pickup = GetInanimateObjectData(disc);
    ASSERT_NE(pickup, nullptr);
    EXPECT_EQ(pickup->Type, kInanimateAmmunition);
    EXPECT_EQ(pickup->Subtype, kDiscAmmunition);
    EXPECT_GT(disc->DynPtr->Position.z, 3000);
    EXPECT_EQ(disc->DynPtr->LinVelocity, (shell::Vector3{}));
}

TEST_F(ProjectileScenarioTest, TheLabHoldsRoundsForTheMarinesLaunchers) {
    StartAs(world::kSpeciesMarine);
    int32_t found[12] = {};
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const world::StrategyBlock* block = world::ActiveStrategyBlock(i);
        const InanimateObjectData* data = GetInanimateObjectData(block);
        if (data == nullptr || data->Type != kInanimateAmmunition || block->ObjectName == nullptr) continue;
        // The lab's three; the reactor's rack holds rounds of its own.
        for (const char* name : {"rockets1", "clusters1", "mines1"})
            if (std::strcmp(block->ObjectName, name) == 0 && data->Subtype < 12) ++found[data->Subtype];
    }
    EXPECT_EQ(found[5], 1);
    EXPECT_EQ(found[10], 1);
    EXPECT_EQ(found[11], 1);
}

}  // namespace
}  // namespace kov::objects

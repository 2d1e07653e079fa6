// Pickups and barrels on the demo level as the game starts it, run frame by frame in the game's order
// (behaviours, the player's upkeep, the destruction pass, the dynamics, the frame's flags): the marine
// walks along the armoury over the tracking gun and the rifle's ammunition, and a barrel in the reactor
// hit by a hazard bursts a tenth of a second later and sets off the one beside it.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/menus.h"
#include "objects/explosions.h"
#include "objects/inanimate_objects.h"
#include "objects/particles.h"
#include "platform/headless/manual_clock.h"
#include "player/inventory.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_movement.h"
#include "player/player_test_seam.h"
#include "shell/core/frametime.h"
#include "tests/level/demo_level_fixture.h"
#include "world/behaviour_dispatch.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/near_far.h"
#include "world/world_objects.h"

namespace kov::test {
namespace {

constexpr int32_t kOne = 1 << 16;
constexpr int32_t kFrameMilliseconds = 20;

class PickupScenario : public DemoLevelFixture {
protected:
    PickupScenario() {
        previous_clock_ = platform::Install(platform::Services{.clock = &clock_});
        world::RegisterWorldObjectKinds();
        objects::RegisterInanimateObjectKind();
        player::RegisterPlayerBehaviourKind();
        player::ResetInventory();
        player::ResetPlayerDamage();
        objects::ResetParticleSystem();
        shell::ResetFrameTime();
        shell::SetLastFrameMilliseconds(0);
    }
    ~PickupScenario() override {
        world::DestroyAllStrategyBlocks();
        platform::Install(previous_clock_);
    }

    // One frame of the game's update, with the player walking at the velocity; its frame time.
    int32_t Frame(const shell::Vector3& walk = {}) {
        clock_.Advance(kFrameMilliseconds);
        shell::UpdateFrameCounter();
        world::RunAllBehaviours();
        player::UpdatePlayerStatus();
        world::ProcessFlaggedStrategyBlocks();
        if (world::StrategyBlock* player = player::PlayerStrategyBlock(); player != nullptr && player->DynPtr)
            player->DynPtr->LinVelocity = walk;
        world::UpdateAllDynamics();
        frontend::ClearPlayerFrameFlags();
        return shell::FrameTime();
    }

    // The active kind-39 block of the type standing at the point (within 300 across), or null.
    static world::StrategyBlock* ObjectNear(int32_t type, const shell::Vector3& at) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* block = world::ActiveStrategyBlock(i);
            if (objects::InanimateObjectType(block) != type || block->DynPtr == nullptr) continue;
            const shell::Vector3& p = block->DynPtr->Position;
            if (std::abs(p.x - at.x) < 300 && std::abs(p.z - at.z) < 300 && std::abs(p.y - at.y) < 300) return block;
        }
        return nullptr;
    }

    platform::ManualClock clock_;
    platform::Services previous_clock_;
};

TEST_F(PickupScenario, TheMarineWalksOverAWeaponAndAmmunitionAndHoldsThem) {
    Start("demo");
    world::StrategyBlock* player = player::PlayerStrategyBlock();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->DynPtr, nullptr);
    world::StrategyBlock* gun = ObjectNear(objects::kInanimateWeapon, {-6400, 0, -1200});
    world::StrategyBlock* ammo = ObjectNear(objects::kInanimateAmmunition, {-6400, 0, 0});
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(ammo, nullptr);
    const world::SBName gunName = gun->Name;
    const world::SBName ammoName = ammo->Name;

    // Into the armoury's south end, then north along its middle at a walk.
    player->DynPtr->Position = player->DynPtr->PrevPosition = {-6400, -1, -1900};
    for (int i = 0; i < 5; ++i) Frame();
    for (int i = 0; i < 90 && player->DynPtr->Position.z < -250; ++i) Frame({0, 0, 2000});
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_GE(player->DynPtr->Position.z, -250);

    EXPECT_EQ(world::FindStrategyBlockByName(&gunName), nullptr);
    EXPECT_EQ(world::FindStrategyBlockByName(&ammoName), nullptr);

    // The inventory table: weapon, held, magazines and reserves of the slots that changed or were kit.
    struct Row {
        int32_t slot, weapon;
        bool held;
        int32_t primaryRounds, secondaryRounds, primarySpare, secondarySpare;
    };
    const Row table[] = {
        {0, 0, true, 99 * kOne, 5 * kOne, 4 * 99 + 5 * 99, 0},  // the kit's rifle and five more magazines
        {1, 2, true, 500 * kOne, 0, 0, 0},                      // the tracking gun with its magazine loaded
        {2, 3, false, 0, 0, 0, 0},
        {10, 21, true, 0, 0, 0, 0},
    };
    const player::PlayerStatus& status = player::GetPlayerStatus();
    for (const Row& row : table) {
        SCOPED_TRACE(row.slot);
        const player::PlayerWeaponSlot& slot = status.WeaponSlot[row.slot];
        EXPECT_EQ(slot.WeaponId, row.weapon);
        EXPECT_EQ(player::IsSlotHeld(slot), row.held);
        EXPECT_EQ(slot.PrimaryRounds, row.primaryRounds);
        EXPECT_EQ(slot.SecondaryRounds, row.secondaryRounds);
        EXPECT_EQ(slot.PrimarySpare, row.primarySpare);
        EXPECT_EQ(slot.SecondarySpare, row.secondarySpare);
    }
}

TEST_F(PickupScenario, ABarrelHitByAHazardBurstsATenthOfASecondLaterAndSetsOffItsNeighbour) {
    Start("demo");
    world::StrategyBlock* first = ObjectNear(objects::kInanimateStatic, {3000, 0, -8500});
    world::StrategyBlock* second = ObjectNear(objects::kInanimateStatic, {3000, 0, -7800});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    ASSERT_EQ(objects::GetInanimateObjectData(first)->ExplosiveKind, 1);
    ASSERT_EQ(objects::GetInanimateObjectData(second)->ExplosiveKind, 2);
    const world::SBName firstName = first->Name;
    const world::SBName secondName = second->Name;
    // Both in view, as when the player looks into the reactor.
    world::MakeObjectNear(first);
    world::MakeObjectNear(second);
    Frame();

    // The hazard: a hit of ten units of the second kind, twice over.
    player::CauseDamageToObject(first, &player::AmmunitionDamageProfile(64, 1), 2 * kOne, nullptr);
    ASSERT_LE(first->Health, 0);
    EXPECT_EQ(objects::NextExplosionRecordIndex(), 0);
    int32_t elapsed = 0;
    int32_t frameTime = 0;
    int frames = 0;
    while (objects::NextExplosionRecordIndex() == 0 && frames < 30) {
        frameTime = Frame();
        elapsed += frameTime;
        ++frames;
    }
    ASSERT_EQ(objects::NextExplosionRecordIndex(), 1);
    EXPECT_GE(elapsed, objects::kFuseTime);
    EXPECT_LT(elapsed - frameTime, objects::kFuseTime);
    EXPECT_EQ(world::FindStrategyBlockByName(&firstName), nullptr);
    // The blast lit the second barrel's fuse: it bursts a tenth of a second after the first.
    ASSERT_NE(world::FindStrategyBlockByName(&secondName), nullptr);
    EXPECT_EQ(objects::GetInanimateObjectData(second)->Fuse > 0, true);
    elapsed = 0;
    frames = 0;
    while (objects::NextExplosionRecordIndex() == 1 && frames < 30) {
        frameTime = Frame();
        elapsed += frameTime;
        ++frames;
    }
    EXPECT_EQ(objects::NextExplosionRecordIndex(), 2);
    EXPECT_GE(elapsed, objects::kFuseTime);
    EXPECT_LT(elapsed - frameTime, objects::kFuseTime);
    Frame();
    EXPECT_EQ(world::FindStrategyBlockByName(&secondName), nullptr);
}

}  // namespace
}  // namespace kov::test

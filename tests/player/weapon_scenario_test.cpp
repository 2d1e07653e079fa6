// Each species on the demo level with its HUD models loaded, played frame by frame through an input
// script: a weapon chosen by its slot key and fired at a breakable object ahead until it breaks. The
// frame's drawing is stood in for by what the weapons need of it: the camera on the player, the frame's
// block list, then the weapon state machine.
#include <gtest/gtest.h>

#include <cstdlib>

#include "level/hud_files.h"
#include "objects/inanimate_objects.h"
#include "player/inventory.h"
#include "player/player_test_seam.h"
#include "player/targeting.h"
#include "player/weapon_state.h"
#include "render/cameras.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "shell/core/random.h"
#include "tests/player/player_scenario.h"
#include "world/behaviour_kinds.h"
#include "world/near_far.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

using shell::kFixedOne;

class WeaponScenario : public PlayerScenarioFixture {
protected:
    WeaponScenario() { objects::RegisterInanimateObjectKind(); }
    ~WeaponScenario() override {
        player::ResetWeaponState();
        player::ResetWeaponTemplates();
    }

    void StartWithWeapons(int32_t species) {
        StartAs(species);
        // A fixed draw for the jams: one trigger pull in 2048 jams.
        shell::SeedFastRandom(20261228);
        level::LoadHUDRifs();
        player::ResetWeaponState();
        player::ResetTargeting();
        player::SetCrosshairPosition(render::ScreenWidth() << 15, render::ScreenHeight() << 15);
    }

    // The object of the kind whose base stands at the point, or null.
    static world::StrategyBlock* ObjectAt(world::BehaviourKind kind, const shell::Vector3& at) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* block = world::ActiveStrategyBlock(i);
            if (block->Kind != static_cast<int32_t>(kind) || block->DynPtr == nullptr) continue;
            const shell::Vector3& p = block->DynPtr->Position;
            if (std::abs(p.x - at.x) < 300 && std::abs(p.z - at.z) < 300 && std::abs(p.y - at.y) < 700) return block;
        }
        return nullptr;
    }

    // One frame of the game and of the drawing's part the weapons take.
    void Frame(const std::vector<HeldKeys>& script) {
        RunTo(frame_ + 1, script);
        render::SetPlayerCamera();
        render::VDB* vdb = render::CurrentVDB();
        render::PrepareViewMatrices(vdb);
        render::PrepareViewTransform();
        world::UpdateVisibleModules();
        render::BuildOnScreenBlockList(vdb);
        player::UpdatePlayerWeapon();
        world::ProcessFlaggedStrategyBlocks();
        // After the flip: the models move on once a frame by the frame count.
        shell::UpdateFrameCounter();
    }

    // Stands the player at the point facing the yaw and looks up or down until the line of fire meets the
    // target; false when no pitch does.
    bool AimAt(const world::StrategyBlock* target, const shell::Vector3& at, int32_t yaw) {
        world::StrategyBlock* p = Player();
        for (int32_t pitch = 0; pitch <= 896; pitch += 8) {
            for (int32_t signed_pitch : {pitch, (4096 - pitch) & 4095}) {
                p->DynPtr->Position = p->DynPtr->PrevPosition = at;
                p->DynPtr->OrientEuler = {0, yaw, 0};
                shell::CreateEulerMatrix(p->DynPtr->OrientEuler, p->DynPtr->OrientMat);
                shell::TransposeMatrix(p->DynPtr->OrientMat);
                player::SetPlayerViewPitch(signed_pitch);
                Frame({});
                const player::LineOfFire& lof = player::PlayerLineOfFire();
                if (lof.Hit && lof.Object != nullptr && lof.Object->SBptr == target) return true;
            }
        }
        return false;
    }

    // Frames of fire held until the named block breaks (its health gone, or the block); the frames it
    // took, or -1.
    int FireUntilBroken(const world::SBName& name, int limit, int32_t fireKey) {
        const std::vector<HeldKeys> script = {{frame_, frame_ + limit, {fireKey}}};
        for (int i = 0; i < limit; ++i) {
            Frame(script);
            const world::StrategyBlock* b = world::FindStrategyBlockByName(&name);
            if (b == nullptr || b->Health <= 0) return i;
        }
        return -1;
    }
};

// The first barrel of the reactor breaks at 10 damage (and bursts a tenth of a second later); the player
// faces it from 1200 to its west.
constexpr shell::Vector3 kBarrel{3000, 0, -8500};
constexpr shell::Vector3 kBeforeBarrel{1800, -1, -8500};
constexpr int32_t kEast = 1024;

struct MarineWeaponRow {
    const char* name;
    int32_t weapon;
    int32_t slotKey;
};

class MarineWeaponScenario : public WeaponScenario, public ::testing::WithParamInterface<MarineWeaponRow> {};

TEST_P(MarineWeaponScenario, TheMarineBreaksABarrelWithTheWeapon) {
    const MarineWeaponRow& r = GetParam();
    StartWithWeapons(world::kSpeciesMarine);
    if (r.weapon != 0) {
        ASSERT_EQ(player::GiveWeapon(r.weapon), 1);
    }
    world::StrategyBlock* barrel = ObjectAt(world::BehaviourKind::InanimateObject, kBarrel);
    ASSERT_NE(barrel, nullptr);
    const world::SBName name = barrel->Name;
    ASSERT_TRUE(AimAt(barrel, kBeforeBarrel, kEast));
    // The slot key, then the change of weapon plays out.
    const std::vector<HeldKeys> select = {{frame_, frame_ + 2, {r.slotKey}}};
    for (int i = 0; i < 60; ++i) Frame(select);
    const player::PlayerStatus& status = player::GetPlayerStatus();
    ASSERT_EQ(status.WeaponSlot[status.CurrentSlot].WeaponId, r.weapon);
    EXPECT_GE(FireUntilBroken(name, 150, shell::KeyMouseLeft), 0);
}

INSTANTIATE_TEST_SUITE_P(Hitscan, MarineWeaponScenario,
                         ::testing::Values(MarineWeaponRow{"burst_rifle", 0, shell::Key1},
                                           MarineWeaponRow{"pistol", 22, shell::Key8},
                                           MarineWeaponRow{"minigun", 7, shell::Key6},
                                           MarineWeaponRow{"shotgun", 1, shell::Key0}),
                         [](const ::testing::TestParamInfo<MarineWeaponRow>& info) { return info.param.name; });

TEST_F(WeaponScenario, TheZharkrinBreaksABarrelWithTheSpeargun) {
    StartWithWeapons(world::kSpeciesZharkrin);
    world::StrategyBlock* crate = ObjectAt(world::BehaviourKind::InanimateObject, kBarrel);
    ASSERT_NE(crate, nullptr);
    const world::SBName name = crate->Name;
    ASSERT_TRUE(AimAt(crate, kBeforeBarrel, kEast));
    const std::vector<HeldKeys> select = {{frame_, frame_ + 2, {shell::Key2}}};
    for (int i = 0; i < 60; ++i) Frame(select);
    const player::PlayerStatus& status = player::GetPlayerStatus();
    ASSERT_EQ(status.WeaponSlot[status.CurrentSlot].WeaponId, player::kWeaponSpeargun);
    const int32_t spears = status.WeaponSlot[status.CurrentSlot].PrimaryRounds;
    EXPECT_GE(FireUntilBroken(name, 150, shell::KeyMouseLeft), 0);
    EXPECT_LT(status.WeaponSlot[status.CurrentSlot].PrimaryRounds, spears);
}

TEST_F(WeaponScenario, TheVraskBreaksABarrelWithItsClaws) {
    StartWithWeapons(world::kSpeciesVrask);
    world::StrategyBlock* barrel = ObjectAt(world::BehaviourKind::InanimateObject, kBarrel);
    ASSERT_NE(barrel, nullptr);
    // Within the claws' reach, facing it.
    ASSERT_TRUE(AimAt(barrel, {2000, -1, -8500}, kEast));
    const world::SBName name = barrel->Name;
    EXPECT_GE(FireUntilBroken(name, 90, shell::KeyMouseLeft), 0);
    EXPECT_GT(player::WeaponMeleeHitCount(), 0);
}

// The Zharkrin's armblade, the weapon it starts with: its swings' blows fall on the marks of the arm
// model's swing sequences.
TEST_F(WeaponScenario, TheZharkrinBreaksABarrelWithItsArmblade) {
    StartWithWeapons(world::kSpeciesZharkrin);
    world::StrategyBlock* barrel = ObjectAt(world::BehaviourKind::InanimateObject, kBarrel);
    ASSERT_NE(barrel, nullptr);
    ASSERT_TRUE(AimAt(barrel, {2000, -1, -8500}, kEast));
    const player::PlayerStatus& status = player::GetPlayerStatus();
    ASSERT_EQ(status.WeaponSlot[status.CurrentSlot].WeaponId, player::kWeaponArmblade);
    const world::SBName name = barrel->Name;
    EXPECT_GE(FireUntilBroken(name, 90, shell::KeyMouseLeft), 0);
    EXPECT_GT(player::WeaponMeleeHitCount(), 0);
}

// The Vrask's tail: the secondary key held charges it, let go it lashes out; its blow falls on the
// mark of the tail model's lash.
TEST_F(WeaponScenario, TheVraskBreaksABarrelWithItsTail) {
    StartWithWeapons(world::kSpeciesVrask);
    world::StrategyBlock* barrel = ObjectAt(world::BehaviourKind::InanimateObject, kBarrel);
    ASSERT_NE(barrel, nullptr);
    ASSERT_TRUE(AimAt(barrel, {2000, -1, -8500}, kEast));
    const world::SBName name = barrel->Name;
    bool broken = false;
    for (int lash = 0; lash < 6 && !broken; ++lash) {
        const std::vector<HeldKeys> script = {{frame_, frame_ + 20, {shell::KeyMouseRight}}};
        for (int i = 0; i < 40 && !broken; ++i) {
            Frame(script);
            const world::StrategyBlock* b = world::FindStrategyBlockByName(&name);
            broken = b == nullptr || b->Health <= 0;
        }
    }
    EXPECT_TRUE(broken);
    EXPECT_GT(player::WeaponMeleeHitCount(), 0);
}

}  // namespace
}  // namespace kov::test

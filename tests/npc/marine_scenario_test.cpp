// A marine of the demo ring met by a Zharkrin player, played frame by frame through an input script:
// the soldier who guards the room behind the court's door sees the player come through it, alerts its
// squad and fires; then the player turns its weapon on it until it falls and leaves a corpse.
#include <gtest/gtest.h>

#include <cstdio>

#include "level/level_services.h"
#include "npc/marine_create.h"
#include "npc/marine_data.h"
#include "npc/marine_services.h"
#include "npc/marine_squad.h"
#include "npc/marine_fire.h"
#include "player/weapon_templates.h"
#include "player/player_damage.h"
#include "objects/corpses.h"
#include "objects/debris.h"
#include "objects/inanimate_objects.h"
#include "player/player_test_seam.h"
#include "player/targeting.h"
#include "player/weapon_state.h"
#include "render/cameras.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "shell/core/random.h"
#include "tests/player/player_scenario.h"
#include "world/near_far.h"
#include "world/display_block.h"
#include "render/view_transform.h"
#include "world/line_of_sight.h"
#include "world/dynamics_block.h"

namespace kov::test {
namespace {

class MarineScenario : public PlayerScenarioFixture {
protected:
    MarineScenario() {
        objects::RegisterInanimateObjectKind();
        objects::RegisterDebrisKinds();
        objects::RegisterCorpseKind();
        npc::RegisterMarineKind();
        npc::ResetMarineServices();
    }
    ~MarineScenario() override {
        player::ResetWeaponState();
        player::ResetWeaponTemplates();
    }

    void StartRing() {
        StartAs(world::kSpeciesZharkrin, "demo_ring");
        shell::SeedFastRandom(20261228);
        level::LoadHUDRifs();
        player::ResetWeaponState();
        player::ResetTargeting();
        player::SetCrosshairPosition(render::ScreenWidth() << 15, render::ScreenHeight() << 15);
    }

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

    static world::StrategyBlock* Trooper() {
        const world::SBName name = TrooperName();
        return world::FindStrategyBlockByName(&name);
    }
    static world::SBName TrooperName() {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* b = world::ActiveStrategyBlock(i);
            if (b->Kind == 9 && b->DynPtr != nullptr && b->DynPtr->Position.z < 2000 && b->DynPtr->Position.x == 7000)
                return b->Name;
        }
        return {};
    }
};

TEST_F(MarineScenario, TheTrooperSeesThePlayerFiresAndFallsToItsShots) {
    StartRing();
    world::StrategyBlock* trooper = Trooper();
    ASSERT_NE(trooper, nullptr);
    const world::SBName name = trooper->Name;
    npc::MarineData* m = npc::GetMarineData(trooper);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Weapon->Id, 0);
    EXPECT_EQ(m->Mission, npc::kMissionGuard);
    EXPECT_EQ(m->State, npc::kMarineGuarding);
    const shell::Vector3 post = trooper->DynPtr->Position;

    // The player walks south from the court through its door into the trooper's room.
    const std::vector<HeldKeys> walk = {{0, 60, {shell::KeyUp}}};
    int spotted = -1, fired = -1;
    const int32_t health = Player()->Health;
    for (int i = 0; i < 60; ++i) {
        Frame(walk);
        if (spotted < 0 && m->Target == Player()) spotted = frame_;
        if (fired < 0 && m->State == npc::kMarineFiring && m->ShotsFired > 0) fired = frame_;
    }
    // Seen once the door is behind the player, and fired at within a second of that.
    ASSERT_GE(spotted, 0);
    EXPECT_LT(Position().z, 5000);
    EXPECT_GE(fired, spotted);
    EXPECT_LE(fired - spotted, 30);
    EXPECT_GE(npc::MarineSquad().HighestAlertLevel, 2);
    for (int i = 0; i < 60; ++i) Frame({});
    EXPECT_LT(Player()->Health, health);
    // The guard keeps to its post.
    EXPECT_LT(npc::PointDistance(trooper->DynPtr->Position, post), 200);

    // The player takes the speargun, faces it and fires until it falls.
    const std::vector<HeldKeys> select = {{frame_, frame_ + 2, {shell::Key2}}};
    for (int i = 0; i < 60; ++i) Frame(select);
    ASSERT_EQ(player::GetPlayerStatus().WeaponSlot[player::GetPlayerStatus().CurrentSlot].WeaponId,
              player::kWeaponSpeargun);
    ASSERT_TRUE(AimAt(trooper, Position(), 2048));
    ASSERT_EQ(world::FindStrategyBlockByName(&name)->Kind, 9);
    const std::vector<HeldKeys> fire = {{frame_, frame_ + 300, {shell::KeyMouseLeft}}};
    int died = -1;
    for (int i = 0; i < 300 && died < 0; ++i) {
        Frame(fire);
        const world::StrategyBlock* b = world::FindStrategyBlockByName(&name);
        ASSERT_NE(b, nullptr);
        if (b->Kind == 57) died = i;
    }
    ASSERT_GE(died, 0);
    const world::StrategyBlock* corpse = world::FindStrategyBlockByName(&name);
    const objects::CorpseData* c = objects::GetCorpseData(corpse);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->FormerKind, 9);
    EXPECT_EQ(c->Soldier, 1);
    ASSERT_NE(c->Model.RootSection, nullptr);
    EXPECT_EQ(c->Model.SequenceType, 8);
    // A soldier's death costs the squad morale and raises its alert.
    EXPECT_EQ(npc::MarineSquad().AlertLevel, 3);
}

}  // namespace
}  // namespace kov::test

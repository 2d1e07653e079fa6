// The demo ring as a Zharkrin player meets it, frame by frame: the level started as the game starts it,
// the marine, corpse, debris and object kinds registered, and the frame's drawing stood in for by what the
// weapons and the near and far pass need of it.
#pragma once

#include <gtest/gtest.h>

#include "level/hud_files.h"
#include "npc/marine_create.h"
#include "npc/marine_data.h"
#include "objects/corpses.h"
#include "objects/debris.h"
#include "objects/inanimate_objects.h"
#include "objects/projectiles.h"
#include "player/player_test_seam.h"
#include "player/targeting.h"
#include "player/weapon_state.h"
#include "render/cameras.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "shell/core/random.h"
#include "tests/player/player_scenario.h"
#include "world/dynamics_block.h"
#include "world/near_far.h"

namespace kov::test {

class MarineScenario : public PlayerScenarioFixture {
protected:
    MarineScenario() {
        objects::RegisterInanimateObjectKind();
        objects::RegisterDebrisKinds();
        objects::RegisterCorpseKind();
        // The speargun turns the parts it cuts off into spears; their kind frees what they carry.
        objects::RegisterProjectileKinds();
        npc::RegisterMarineKind();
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

}  // namespace kov::test

// A player with a view and a room for the weapon tests: the player set up on a block of its own, the
// camera at the player's eye looking along +z, and helpers to put one weapon in hand and run frames of
// the weapon state machine as the drawing does.
#pragma once

#include <gtest/gtest.h>

#include "player/inventory.h"
#include "player/marine_weapons.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/player_test_seam.h"
#include "player/targeting.h"
#include "player/weapon_state.h"
#include "player/weapon_templates.h"
#include "render/display.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "shell/core/frametime.h"
#include "sound/game_sounds.h"
#include "sound/sound_system.h"
#include "tests/world/dynamics_test_support.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::player::test {

// The room's far wall, facing the camera.
inline world::test::Face FarWall() {
    const int32_t h = world::test::kRoomHalf;
    return {{{h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h}}, 0};
}

class WeaponTest : public world::test::DynamicsSceneTest {
protected:
    static constexpr int32_t kFrame = shell::kFixedOne / 30;

    void SetUp() override {
        DynamicsSceneTest::SetUp();
        ResetWeaponState();
        ResetWeaponTemplates();
        ResetTargeting();
        render::SetScreenSize(640, 480);
        render::InitialiseVDBs();
        view = render::AddActiveVDB();
        render::SetActiveVDB(view);
        view->ProjectionScaleX = view->ProjectionScaleY = 500;
        view->ViewMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536};
        view->CameraPosition = {0, -5000, 0};
        SetCrosshairPosition(320 << 16, 240 << 16);
        shell::SetFrameTimesForTesting(kFrame, kFrame);
    }
    void TearDown() override {
        render::SetOnScreenBlockList({});
        ClearRoom();
        ResetWeaponState();
        ResetWeaponTemplates();
        ResetTargeting();
        shell::ResetFrameTime();
        world::GameState() = world::GameStateRecord{};
        DynamicsSceneTest::TearDown();
    }

    // The player of the species, standing at the camera.
    PlayerStatus& MakePlayer(int32_t species) {
        world::GameState().Species = species;
        player = world::AllocateStrategyBlock();
        player->DisplayPtr = world::AllocateDisplayBlock();
        player->DisplayPtr->SBptr = player;
        InitialisePlayer(player, 1);
        world::SetPlayerDisplayBlock(player->DisplayPtr);
        player->DynPtr->Position = {0, -4000, 0};
        player->DynPtr->LinVelocity = {};
        return GetPlayerStatus();
    }

    // The weapon held, in hand and idle, with the rounds given (whole rounds) and spare.
    PlayerWeaponSlot& Hold(int32_t weaponId, int32_t rounds, int32_t spare, int32_t secondRounds = 0,
                           int32_t secondSpare = 0) {
        PlayerStatus& s = GetPlayerStatus();
        const int32_t index = GetWeaponSlotIndex(weaponId);
        EXPECT_GE(index, 0) << weaponId;
        PlayerWeaponSlot& slot = s.WeaponSlot[index];
        slot.SlotFlags = kSlotHeld;
        slot.PrimaryRounds = rounds << 16;
        slot.PrimarySpare = spare;
        slot.SecondaryRounds = secondRounds << 16;
        slot.SecondarySpare = secondSpare;
        slot.State = kWeaponIdle;
        slot.StateTimer = 0;
        s.CurrentSlot = index;
        s.SwitchToSlot = kNoSlotChange;
        return slot;
    }

    // Frames of the weapon machine with the requests held, the player on the ground.
    void Run(int frames, uint32_t requests = 0) {
        for (int i = 0; i < frames; ++i) {
            GetPlayerStatus().RequestFlags = requests;
            if (player != nullptr && player->DynPtr != nullptr) player->DynPtr->DynFlags |= world::kDynOnSurface;
            UpdatePlayerWeapon();
        }
    }

    PlayerWeaponSlot& Current() { return GetPlayerStatus().WeaponSlot[GetPlayerStatus().CurrentSlot]; }

    // A box target of the kind ahead of the camera at the distance, in this frame's drawn list.
    world::StrategyBlock* AddTarget(int32_t kind, const shell::Vector3& at, int32_t half = 300) {
        const int32_t shape = world.AddShape(world::test::ShapeOfFaces(
            {{{{half, -half, -half}, {-half, -half, -half}, {-half, half, -half}, {half, half, -half}}, 0}}));
        world::StrategyBlock* b = AddMover(kind, 8, at);
        b->Health = 100 << 16;
        b->DisplayPtr->ObShapeIndex = shape;
        b->DisplayPtr->ObShapeHeader = world::GetShapeByIndex(shape);
        drawn.push_back(b->DisplayPtr);
        render::SetOnScreenBlockList(drawn);
        return b;
    }

    render::VDB* view = nullptr;
    world::StrategyBlock* player = nullptr;
    std::vector<world::DisplayBlock*> drawn;
};

}  // namespace kov::player::test

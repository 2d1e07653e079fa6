// The demo level as the game starts it with the Vrask and generator kinds registered, run frame by frame
// in the game's order on a manual clock: the generators' global part, the behaviours, the player's
// upkeep, the destruction pass, the dynamics, then the visible modules and the near and far switch.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "frontend/menus.h"
#include "npc/npc_generators.h"
#include "npc/vrask_npc.h"
#include "objects/corpses.h"
#include "objects/inanimate_objects.h"
#include "platform/headless/manual_clock.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_movement.h"
#include "player/player_status.h"
#include "player/player_test_seam.h"
#include "render/render_api.h"
#include "shell/core/frametime.h"
#include "tests/level/demo_level_fixture.h"
#include "world/behaviour_dispatch.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/world_objects.h"

namespace kov::test {

class VraskScenario : public DemoLevelFixture {
protected:
    VraskScenario() {
        previous_clock_ = platform::Install(platform::Services{.clock = &clock_});
        world::RegisterWorldObjectKinds();
        objects::RegisterInanimateObjectKind();
        objects::RegisterCorpseKind();
        npc::RegisterVraskKinds();
        player::RegisterPlayerBehaviourKind();
        player::ResetPlayerDamage();
        npc::ResetGenerators();
        shell::ResetFrameTime();
        shell::SetLastFrameMilliseconds(0);
    }
    ~VraskScenario() override {
        world::DestroyAllStrategyBlocks();
        npc::ResetGenerators();
        platform::Install(previous_clock_);
    }

    // One frame of the game's update; the player stands still unless walk is given.
    void Frame(int32_t milliseconds = 50, const shell::Vector3& walk = {}) {
        clock_.Advance(milliseconds);
        shell::UpdateFrameCounter();
        npc::UpdateGenerators();
        world::RunAllBehaviours();
        player::UpdatePlayerStatus();
        world::ProcessFlaggedStrategyBlocks();
        if (world::StrategyBlock* player = Player(); player != nullptr && player->DynPtr != nullptr)
            player->DynPtr->LinVelocity = walk;
        world::UpdateAllDynamics();
        frontend::ClearPlayerFrameFlags();
        if (world::StrategyBlock* player = Player(); player != nullptr && player->DynPtr != nullptr)
            render::SetMainViewPosition(player->DynPtr->Position);
        world::UpdateVisibleModules();
        world::UpdateNearFarBlocks();
    }

    // The player stands at the point; the view follows at once, so that its room is drawn and solid.
    void Teleport(const shell::Vector3& point, const char* room) {
        world::StrategyBlock* player = Player();
        player->DynPtr->Position = player->DynPtr->PrevPosition = point;
        player->ContainingModule = FindModule(room);
        render::SetMainViewPosition(point);
        world::UpdateVisibleModules();
        world::UpdateNearFarBlocks();
    }

    static world::StrategyBlock* Player() { return player::PlayerStrategyBlock(); }

    // The active Vrask blocks, in table order.
    static std::vector<world::StrategyBlock*> Vrasks() {
        std::vector<world::StrategyBlock*> found;
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
            if (npc::GetVraskData(world::ActiveStrategyBlock(i)) != nullptr) found.push_back(world::ActiveStrategyBlock(i));
        return found;
    }
    static world::StrategyBlock* FirstOfKind(int32_t kind) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
            if (world::ActiveStrategyBlock(i)->Kind == kind) return world::ActiveStrategyBlock(i);
        return nullptr;
    }

    platform::ManualClock clock_;
    platform::Services previous_clock_;
};

}  // namespace kov::test

// The player on a demo level of the build's data, frame by frame as the game runs it: the level started
// as the game starts it, the player kind's hooks in force, an input script of held keys, and the game's
// frame body (the behaviours, the player's upkeep, the dynamics) at a fixed 1/30 s a frame. A restart the
// frame asks for is made as the frame loop makes it, and the visible modules and the drawn objects are
// found each frame as the frame's drawing finds them, from the camera put on the player. (Only visible modules are solid: a view
// left at the start would let the player fall through the floor of a room not seen from there.)
#pragma once

#include <initializer_list>
#include <vector>

#include "frontend/user_profiles.h"
#include "player/key_config.h"
#include "player/player_lifecycle.h"
#include "player/player_movement.h"
#include "player/player_status.h"
#include "render/cameras.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "shell/flow_table.h"
#include "shell/core/frametime.h"
#include "shell/game_flow.h"
#include "shell/keys.h"
#include "shell/shell_test_seam.h"
#include "tests/level/demo_level_fixture.h"
#include "world/dynamics_block.h"
#include "world/near_far.h"
#include "world/world_objects.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::test {

// Keys held from frame `from` up to (not including) frame `to`.
struct HeldKeys {
    int from;
    int to;
    std::vector<int32_t> keys;
};

class PlayerScenarioFixture : public DemoLevelFixture {
protected:
    static constexpr int32_t kFrameTime = shell::kFixedOne / 30;
    int32_t frameTime_ = kFrameTime;  // the frames' length, 16.16 seconds

    PlayerScenarioFixture() {
        world::RegisterWorldObjectKinds();
        player::RegisterPlayerBehaviourKind();
        // The keys reach the requests through a fresh profile's default bindings.
        player::ResetKeyConfig();
        frontend::SetDefaultProfileSettings(nullptr);
        // The keys come from the script, not from input devices.
        shell::FlowServices services;
        services.ReadUserInput = [] {};
        previousFlow_ = shell::SetFlowServicesForTesting(services);
    }
    ~PlayerScenarioFixture() override {
        render::EmptyOnScreenBlockList();
        frontend::ResetUserProfiles();
        shell::ResetKeyTables();
        shell::ResetFrameTime();
        shell::SetFlowServicesForTesting(previousFlow_);
        world::GameState().Species = world::kSpeciesMarine;
    }

    void StartAs(int32_t species, const char* level = "demo") {
        world::GameState().Species = species;
        world::GameState().Difficulty = 1;
        Start(level);
        frame_ = 0;
    }

    // Runs frames up to (not including) `until`, holding what the script holds.
    void RunTo(int until, const std::vector<HeldKeys>& script) {
        for (; frame_ < until; ++frame_) {
            for (int32_t key = 0; key < shell::kGameKeyCodeCount; ++key) {
                bool down = false;
                bool wasDown = false;
                for (const HeldKeys& h : script) {
                    for (int32_t k : h.keys) {
                        if (k != key) continue;
                        if (frame_ >= h.from && frame_ < h.to) down = true;
                        if (frame_ - 1 >= h.from && frame_ - 1 < h.to) wasDown = true;
                    }
                }
                shell::SetKeyStateForTesting(key, down, down && !wasDown);
            }
            shell::SetFrameTimesForTesting(frameTime_, frameTime_);
            shell::UpdateGame();
            // What the frame's drawing would do: the camera on the player, the modules its view sees,
            // the objects drawn (what the operate key can reach) and the blocks near it.
            render::SetPlayerCamera();
            render::PrepareViewMatrices(render::CurrentVDB());
            render::PrepareViewTransform();
            world::UpdateVisibleModules();
            render::BuildOnScreenBlockList(render::CurrentVDB());
            world::UpdateNearFarBlocks();
            if (world::GameFlags() & world::kGameRestartLevel) {
                world::ClearGameFlagBits(world::kGameRestartLevel);
                level::RestartCurrentLevel();
                ++restarts_;
            }
        }
    }

    static world::StrategyBlock* Player() { return player::PlayerStrategyBlock(); }
    static shell::Vector3 Position() {
        world::StrategyBlock* p = Player();
        return p != nullptr && p->DynPtr != nullptr ? p->DynPtr->Position : shell::Vector3{};
    }

    int frame_ = 0;
    int restarts_ = 0;

private:
    shell::FlowServices previousFlow_;
};

}  // namespace kov::test

// A player block without a level: the strategy-block and dynamics pools fresh, the player set up on a
// block of its own, keys set frame by frame and the player kind's behaviour run directly.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "frontend/user_profiles.h"
#include "player/key_config.h"
#include "player/player_lifecycle.h"
#include "player/player_movement.h"
#include "player/player_status.h"
#include "player/player_test_seam.h"
#include "shell/core/frametime.h"
#include "shell/keys.h"
#include "shell/shell_test_seam.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::player::test {

class PlayerBlockTest : public ::testing::Test {
protected:
    static constexpr int32_t kFrameTime = shell::kFixedOne / 30;

    void SetUp() override {
        ResetPlayerServices();
        // The keys reach the requests through a fresh profile's default bindings.
        ResetKeyConfig();
        frontend::SetDefaultProfileSettings(nullptr);
        shell::ResetKeyTables();
        world::InitialiseStrategyBlocks();
        world::InitialiseDisplayBlockPool();
        world::GameState() = world::GameStateRecord{};
        shell::SetFrameTimesForTesting(kFrameTime, kFrameTime);
    }
    void TearDown() override {
        ResetPlayerServices();
        frontend::ResetUserProfiles();
        shell::ResetKeyTables();
        shell::ResetFrameTime();
        world::GameState() = world::GameStateRecord{};
        world::InitialiseStrategyBlocks();
    }

    world::StrategyBlock* MakePlayer(int32_t species) {
        world::GameState().Species = species;
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        block->DisplayPtr = world::AllocateDisplayBlock();
        InitialisePlayer(block, 1);
        return block;
    }

    // Holds exactly these keys this frame (pressed when they were up the frame before).
    void Hold(std::initializer_list<int32_t> keys) {
        shell::KeyTable before = shell::KeyDownTable();
        for (int32_t key = 0; key < shell::kGameKeyCodeCount; ++key) {
            bool down = false;
            for (int32_t k : keys) down = down || k == key;
            shell::SetKeyStateForTesting(key, down, down && before[static_cast<size_t>(key)] == 0);
        }
    }

    // Frames of the behaviour standing on the ground with the keys held.
    void RunOnGround(world::StrategyBlock* block, int frames, std::initializer_list<int32_t> keys) {
        for (int i = 0; i < frames; ++i) {
            Hold(keys);
            block->DynPtr->DynFlags |= world::kDynOnSurface;
            PlayerBehaviour(block);
        }
    }
};

}  // namespace kov::player::test

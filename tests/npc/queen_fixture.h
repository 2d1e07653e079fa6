// The queen's scenarios: the tower's nest at the difficulty she is there, a Zharkrin player, the level's
// other NPCs taken away.
#pragma once

#include <string_view>

#include "npc/queen.h"
#include "tests/npc/boss_fixture.h"

namespace kov::test {

constexpr int32_t kOne = shell::kFixedOne;
constexpr int32_t kQueen = 5;

class QueenScenario : public BossScenario {
protected:
    QueenScenario() { npc::RegisterQueenKind(); }

    void SetUp() override { StartQueenLevel("demo_tower", world::kSpeciesZharkrin); }

    void StartQueenLevel(const char* level, int32_t species) {
        // She is left out of the tower at the two easier difficulties.
        world::GameState().Species = species;
        world::GameState().Difficulty = 2;
        npc::ResetQueenLevelObjects();
        Start(level);
        frame_ = 0;
        shell::SeedFastRandom(20261228);
        ClearOtherNPCs();
        queen_ = FirstOfKind(kQueen);
        ASSERT_NE(queen_, nullptr);
        q_ = npc::GetQueenData(queen_);
        ASSERT_NE(q_, nullptr);
    }

    world::StrategyBlock* queen_ = nullptr;
    npc::QueenData* q_ = nullptr;

    // Takes the block away; the blocks left may move in the table, so she is found again.
    void Remove(world::StrategyBlock* block) {
        ASSERT_NE(block, nullptr);
        world::FlagStrategyBlockForDestruction(block);
        world::ProcessFlaggedStrategyBlocks();
        queen_ = FirstOfKind(kQueen);
        ASSERT_NE(queen_, nullptr);
        q_ = npc::GetQueenData(queen_);
    }

    // The named block of the level, or null.
    static world::StrategyBlock* Named(std::string_view name) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* b = world::ActiveStrategyBlock(i);
            if (b->ObjectName != nullptr && name == b->ObjectName) return b;
        }
        return nullptr;
    }
};

}  // namespace kov::test

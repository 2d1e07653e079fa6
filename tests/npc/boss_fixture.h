// The demo levels with the auto gun, the faceklemth and the queen registered, played frame by frame as
// the game plays them (the frame body, then what the frame's drawing finds), with the player placed by
// hand where a test needs it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "npc/auto_gun.h"
#include "npc/faceklemth.h"
#include "npc/queen.h"
#include "npc/marine_create.h"
#include "objects/corpses.h"
#include "objects/debris.h"
#include "objects/inanimate_objects.h"
#include "player/player_damage.h"
#include "render/cameras.h"
#include "shell/core/core_test_seam.h"
#include "shell/core/maths.h"
#include "shell/core/random.h"
#include "sound/sound_test_seam.h"
#include "tests/player/player_scenario.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/near_far.h"
#include "world/save_stream.h"

namespace kov::test {

class BossScenario : public PlayerScenarioFixture {
protected:
    BossScenario() {
        objects::RegisterInanimateObjectKind();
        objects::RegisterDebrisKinds();
        objects::RegisterCorpseKind();
        npc::RegisterMarineKind();
        npc::RegisterAutoGunKind();
        npc::RegisterFaceklemthKind();
        // The delta sequences' slerps read it; the game builds it at start-up. The tests after these
        // find it as it was.
        const auto table = shell::OneOverSinTable();
        oneOverSin_.assign(table.begin(), table.end());
        shell::BuildOneOverSinTable();
        npc::ResetQueenLevelObjects();
    }
    ~BossScenario() override {
        shell::SetOneOverSinTableForTesting(oneOverSin_);
        player::GetPlayerStatus().ClingingFaceklemth = nullptr;
        npc::ResetQueenLevelObjects();
        world::GameState().Difficulty = 1;
    }

    void StartLevel(int32_t species, const char* level = "demo") {
        StartAs(species, level);
        shell::SeedFastRandom(20261228);
    }

    // The frame loop's count moves on after each frame, so the models are posed afresh in the next.
    void Frame(const std::vector<HeldKeys>& script = {}) {
        RunTo(frame_ + 1, script);
        shell::UpdateFrameCounter();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    // The player stands at the point facing the yaw, and the view follows at once.
    void Place(const shell::Vector3& at, int32_t yaw = 0) {
        world::StrategyBlock* p = Player();
        p->DynPtr->Position = p->DynPtr->PrevPosition = at;
        p->DynPtr->LinVelocity = p->DynPtr->LinImpulse = {};
        p->DynPtr->OrientEuler = {0, yaw & shell::kAngleMask, 0};
        shell::CreateEulerMatrix(p->DynPtr->OrientEuler, p->DynPtr->OrientMat);
        shell::TransposeMatrix(p->DynPtr->OrientMat);
        p->ContainingModule = world::FindModuleContainingPoint(at, p->ContainingModule);
        render::SetPlayerCamera();
        world::UpdateVisibleModules();
        world::UpdateNearFarBlocks();
    }

    // Every marine, Vrask, Zharkrin and generator of the level is gone.
    static void ClearOtherNPCs() {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* b = world::ActiveStrategyBlock(i);
            if (b->Kind == 4 || b->Kind == 7 || b->Kind == 9 || b->Kind == 10 || b->Kind == 21)
                world::FlagStrategyBlockForDestruction(b);
        }
        world::ProcessFlaggedStrategyBlocks();
    }

    static world::StrategyBlock* FirstOfKind(int32_t kind) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
            if (world::ActiveStrategyBlock(i)->Kind == kind) return world::ActiveStrategyBlock(i);
        return nullptr;
    }

    // The block's save blocks (its own and what follows it) as the save writes them.
    static std::vector<uint8_t> SaveOf(world::StrategyBlock* block) {
        world::ResetSaveBuffer();
        world::GetBehaviourKindHooks(block->Kind).save(block);
        const std::span<const uint8_t> bytes = world::SaveBufferContents();
        return {bytes.begin(), bytes.end()};
    }
    // Loads what SaveOf wrote through the kind's load hook.
    static void LoadInto(int32_t kind, const std::vector<uint8_t>& blocks) {
        world::BeginLoadingSaveBlocks(blocks);
        world::GetBehaviourKindHooks(kind).load(world::ReadNextSaveBlockBytes(world::kSaveBlockStrategyBlock));
        world::EndLoadingSaveBlocks();
    }

private:
    std::vector<int32_t> oneOverSin_;
};

}  // namespace kov::test

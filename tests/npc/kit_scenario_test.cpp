// Vrasks and their generators on the demo hub: the gallery's Vrask closes in on the player, strikes, and
// its blow (the mark on its strike's keyframe) takes health off the player; a game saved while it hunts
// comes back as it was; two generators sharing the global rate of 4 make about 4 Vrasks a minute, never
// where the player sees.
#include "tests/npc/vrask_scenario_fixture.h"

#include <set>
#include <string>
#include <utility>

#include "platform/headless/memory_files.h"
#include "player/hud_gadgets.h"
#include "shell/core/core_test_seam.h"
#include "shell/core/language.h"
#include "world/hmodel_passes.h"
#include "world/save_game.h"

namespace kov::test {
namespace {

class KitScenario : public VraskScenario {
protected:
    ~KitScenario() override {
        world::ResetSaveGame();
        player::ResetHUDGadgets();
        shell::ResetLanguageTexts();
    }

    world::StrategyBlock* GalleryVrask() {
        for (world::StrategyBlock* b : Vrasks())
            if (b->DynPtr->Position.x == 1000 && b->DynPtr->Position.z == 12300) return b;
        return nullptr;
    }

    // The frame's save point for the step on slot 1, against a file system of the saves' own; the first
    // message it posted.
    std::string AtSavePoint(void (*pend)(int32_t)) {
        const platform::Services previous = platform::Install(platform::Services{.files = &saves_, .clock = &clock_});
        pend(1);
        world::SavePendingGame();
        world::LoadPendingGame();
        platform::Install(previous);
        const std::vector<std::string> lines = player::TextReportLines();
        player::RecreateHUDGadget();
        return lines.empty() ? std::string() : lines.front();
    }

    // A frame of the game with its drawing's part in the models: each block drawn positions its model,
    // which moves the model's sequence on and gathers the marks of the keyframes it passes.
    void DrawnFrame(int32_t milliseconds = 50) {
        Frame(milliseconds);
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* b = world::ActiveStrategyBlock(i);
            if (b->DisplayPtr != nullptr && b->DisplayPtr->ObHModel != nullptr)
                world::PROVEHMODEL(static_cast<world::HModelController*>(b->DisplayPtr->ObHModel), b->DisplayPtr);
        }
    }

    platform::MemoryFileSystem saves_;
};

TEST_F(KitScenario, AVraskBlowHurtsThePlayer) {
    Start("demo");
    world::StrategyBlock* player = Player();
    ASSERT_NE(player, nullptr);
    Teleport({-2000, -6001, 12300}, "gallery");
    world::StrategyBlock* vrask = GalleryVrask();
    ASSERT_NE(vrask, nullptr);
    const npc::VraskData& v = *npc::GetVraskData(vrask);
    const int32_t full = player->Health;
    ASSERT_GT(full, 0);

    int32_t attacked = -1, hurt = -1;
    for (int32_t frame = 1; frame <= 200 && hurt < 0; ++frame) {
        DrawnFrame();
        ASSERT_EQ(npc::GetVraskData(vrask), &v);
        if (attacked < 0 && v.State == npc::kVraskAttacking) attacked = frame;
        if (player->Health < full) hurt = frame;
    }
    ASSERT_GT(attacked, 0) << "the Vrask never attacked";
    ASSERT_GT(hurt, attacked) << "the Vrask's blows never hurt the player";
    // The strike plays in well under a second and its blow falls a third of the way in.
    EXPECT_LE(hurt - attacked, 20);
    ASSERT_NE(v.CurrentAttack, nullptr);
    EXPECT_EQ(v.CurrentAttack->SequenceType, v.Crouched ? 3 : 2);
    EXPECT_EQ(v.CurrentAttack->SequenceSubtype, v.Crouched ? 2 : 3);
}


// Dropped from the gallery's ceiling onto the player's head, it strikes down at what it stands on.
TEST_F(KitScenario, AVraskOnThePlayersHeadStrikesDownAtIt) {
    Start("demo");
    world::StrategyBlock* vrask = GalleryVrask();
    ASSERT_NE(vrask, nullptr);
    world::DYNBLOCK& dyn = *vrask->DynPtr;
    dyn.Position = dyn.PrevPosition = {-2000, -8999, 12300};
    dyn.GravityDirection = {0, -(1 << 16), 0};
    dyn.GravityHoldTime = 10 << 16;
    dyn.DynFlags &= ~world::kDynWorldDownGravity;
    dyn.OrientEuler = {0, 0, 2048};
    shell::CreateEulerMatrix(dyn.OrientEuler, dyn.OrientMat);
    shell::TransposeMatrix(dyn.OrientMat);
    Teleport({-1500, -6001, 12300}, "gallery");
    const npc::VraskData& v = *npc::GetVraskData(vrask);
    const int32_t full = Player()->Health;
    int32_t dropped = -1, hurt = -1;
    for (int32_t frame = 1; frame <= 120 && hurt < 0; ++frame) {
        DrawnFrame();
        ASSERT_EQ(npc::GetVraskData(vrask), &v);
        if (dropped < 0 && v.CurrentAttack == &npc::VraskDownwardAttack) dropped = frame;
        if (dropped > 0 && Player()->Health < full) hurt = frame;
    }
    ASSERT_GT(dropped, 0) << "it never struck down";
    EXPECT_GT(hurt, 0) << "the strike down never hurt";
}

TEST_F(KitScenario, AGameSavedWhileAVraskHuntsComesBackAsItWas) {
    for (auto [id, text] : {std::pair{1339, "The saved game could not be loaded"}, {1341, "Game saved"},
                            {1342, "Game loaded"}, {1344, "Saves left"}})
        shell::SetTextStringForTesting(id, text);
    Start("demo");
    player::CreateRootGadget();
    player::RecreateHUDGadget();
    Teleport({-5000, -6001, 12300}, "gallery");
    world::StrategyBlock* vrask = GalleryVrask();
    ASSERT_NE(vrask, nullptr);
    const world::SBName name = vrask->Name;
    for (int32_t frame = 0; frame < 4; ++frame) Frame(50);
    const npc::VraskData* v = npc::GetVraskData(vrask);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->State, npc::kVraskApproaching);
    ASSERT_EQ(v->Target, Player());
    const int32_t state = v->State, crouched = v->Crouched, health = vrask->Health;
    const shell::Vector3 at = vrask->DynPtr->Position;
    ASSERT_EQ(AtSavePoint(world::SetPendingSaveSlot), "Game saved");

    // The hunt goes on to the strike; then the save is loaded.
    for (int32_t frame = 0; frame < 30; ++frame) DrawnFrame();
    EXPECT_NE(vrask->DynPtr->Position, at);
    ASSERT_EQ(AtSavePoint(world::SetPendingLoadSlot), "Game loaded");
    world::StrategyBlock* back = world::FindStrategyBlockByName(&name);
    ASSERT_NE(back, nullptr);
    v = npc::GetVraskData(back);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->State, state);
    EXPECT_EQ(v->Crouched, crouched);
    EXPECT_EQ(v->Target, Player());
    EXPECT_EQ(back->DynPtr->Position, at);
    EXPECT_EQ(back->Health, health);
    // And it takes up the hunt from there.
    int32_t attacked = -1;
    for (int32_t frame = 1; frame <= 100 && attacked < 0; ++frame) {
        DrawnFrame();
        if (npc::GetVraskData(back) != nullptr && npc::GetVraskData(back)->State == npc::kVraskAttacking) attacked = frame;
    }
    EXPECT_GT(attacked, 0);
}

TEST_F(KitScenario, TwoGeneratorsAtTheGlobalRateOfFourMakeAboutFourVrasksAMinuteNoneInView) {
    Start("demo");
    // The lab's and the gallery's generators share the level's rate; the reactor's is taken out.
    std::vector<world::StrategyBlock*> generators;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
        if (npc::GetGeneratorData(world::ActiveStrategyBlock(i)) != nullptr) generators.push_back(world::ActiveStrategyBlock(i));
    ASSERT_EQ(generators.size(), 3u);
    for (world::StrategyBlock* g : generators) {
        npc::GeneratorData* data = npc::GetGeneratorData(g);
        if (data->Position.x == 1500) world::FlagStrategyBlockForDestruction(g);
        data->GeneratorFlags &= ~(npc::kGeneratorOwnRate | npc::kGeneratorOwnLimit);
    }
    world::ProcessFlaggedStrategyBlocks();
    npc::SetGlobalGeneratorData(0, 25, 4, 0, 60);
    npc::InitialiseGenerators();
    ASSERT_EQ(npc::GeneratorState().GeneratorCount, 2);
    ASSERT_EQ(npc::GeneratorState().GlobalRate, 4);
    // The player waits in the nook, out of sight of both.
    Teleport({2000, -1, 9700}, "nook");
    std::set<const world::StrategyBlock*> seen;
    for (world::StrategyBlock* b : Vrasks()) seen.insert(b);
    int32_t spawned = 0;
    for (int32_t frame = 0; frame < 2 * 60 * 20; ++frame) {
        Player()->Health = 100 << 16;  // what the new Vrasks do to the player is not this test's
        Frame(50);
        for (world::StrategyBlock* b : Vrasks()) {
            if (!seen.insert(b).second) continue;
            ++spawned;
            EXPECT_EQ(world::ModuleVisibility(b->ContainingModule), world::kNotVisible) << "a Vrask made in view";
        }
    }
    // Two minutes at 4 a minute, each countdown jittered.
    EXPECT_GE(spawned, 5);
    EXPECT_LE(spawned, 11);
}

}  // namespace
}  // namespace kov::test

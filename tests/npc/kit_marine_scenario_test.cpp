// Marines of the demo ring met by a Zharkrin player, frame by frame: a rifle soldier and a pistol soldier
// called up with the console's MARINEBOT command fight the player, and a game saved while the court's
// trooper fires at the player comes back with every marine's state, weapon and target.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/headless/memory_files.h"
#include "player/hud_gadgets.h"
#include "shell/console.h"
#include "shell/core/core_test_seam.h"
#include "shell/core/language.h"
#include "shell/game_console.h"
#include "shell/game_console_test_seam.h"
#include "tests/npc/marine_fixture.h"
#include "world/save_game.h"

namespace kov::test {
namespace {

std::vector<world::StrategyBlock*> Marines() {
    std::vector<world::StrategyBlock*> found;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
        if (npc::GetMarineData(world::ActiveStrategyBlock(i)) != nullptr) found.push_back(world::ActiveStrategyBlock(i));
    return found;
}

class KitMarineScenario : public MarineScenario {
protected:
    ~KitMarineScenario() override {
        shell::ResetGameConsole();
        world::ResetSaveGame();
        player::ResetHUDGadgets();
        shell::ResetLanguageTexts();
    }
};

struct BotCase {
    const char* command;
    int32_t weaponId;
};

class KitMarinebot : public KitMarineScenario, public ::testing::WithParamInterface<BotCase> {};

// The rifle soldier and the pistol soldier alike spot the player ahead, fire and hurt it.
TEST_P(KitMarinebot, TheConsolesMarinebotMakesASoldierAheadThatFightsThePlayer) {
    StartRing();
    shell::RegisterGameConsoleVariablesForTesting(false);
    shell::RegisterGameConsoleCommands();
    const std::vector<world::StrategyBlock*> before = Marines();
    ASSERT_TRUE(shell::ProcessConsoleCommand(GetParam().command));
    world::StrategyBlock* bot = nullptr;
    for (world::StrategyBlock* b : Marines())
        if (std::find(before.begin(), before.end(), b) == before.end()) bot = b;
    ASSERT_NE(bot, nullptr);
    const world::SBName name = bot->Name;
    npc::MarineData* m = npc::GetMarineData(bot);
    EXPECT_EQ(m->Weapon->Id, GetParam().weaponId);
    EXPECT_EQ(m->Mission, npc::kMissionDefault);
    // 2000 ahead of the player, who faces south across the court.
    EXPECT_NEAR(bot->DynPtr->Position.x, Position().x, 10);
    EXPECT_NEAR(bot->DynPtr->Position.z, Position().z - 2000, 10);

    const int32_t health = Player()->Health;
    int spotted = -1, fired = -1;
    for (int i = 0; i < 120 && fired < 0; ++i) {
        Frame({});
        ASSERT_EQ(world::FindStrategyBlockByName(&name), bot);
        if (spotted < 0 && m->Target == Player()) spotted = frame_;
        if (m->ShotsFired > 0) fired = frame_;
    }
    ASSERT_GE(spotted, 0) << "the bot never saw the player";
    ASSERT_GE(fired, spotted) << "the bot never fired";
    for (int i = 0; i < 60; ++i) Frame({});
    EXPECT_LT(Player()->Health, health);
}

INSTANTIATE_TEST_SUITE_P(Rows, KitMarinebot,
                         ::testing::Values(BotCase{"MARINEBOT 1", 0}, BotCase{"MARINEBOT 12", 11}),
                         [](const auto& info) { return info.param.weaponId == 0 ? "BurstRifle" : "Pistol"; });

TEST_F(KitMarineScenario, AGameSavedMidFightComesBackWithEveryMarinesStateWeaponAndTarget) {
    for (auto [id, text] : {std::pair{1339, "The saved game could not be loaded"}, {1341, "Game saved"},
                            {1342, "Game loaded"}, {1344, "Saves left"}})
        shell::SetTextStringForTesting(id, text);
    StartRing();
    player::CreateRootGadget();
    player::RecreateHUDGadget();
    world::StrategyBlock* trooper = Trooper();
    ASSERT_NE(trooper, nullptr);
    npc::MarineData* t = npc::GetMarineData(trooper);
    // The player walks through the court's door until the trooper fires at it.
    const std::vector<HeldKeys> walk = {{0, 60, {shell::KeyUp}}};
    for (int i = 0; i < 120 && !(t->State == npc::kMarineFiring && t->ShotsFired > 0); ++i) Frame(i < 60 ? walk : std::vector<HeldKeys>{});
    ASSERT_EQ(t->State, npc::kMarineFiring);
    ASSERT_EQ(t->Target, Player());

    struct Kept {
        world::SBName name;
        int32_t state, mission, weapon;
        world::StrategyBlock* target;
        shell::Vector3 at;
        int32_t health;
    };
    std::vector<Kept> kept;
    for (world::StrategyBlock* b : Marines()) {
        const npc::MarineData* m = npc::GetMarineData(b);
        kept.push_back({b->Name, m->State, m->Mission, m->Weapon->Id, m->Target, b->DynPtr->Position, b->Health});
    }
    ASSERT_GE(kept.size(), 2u);
    platform::MemoryFileSystem saves;
    const auto atSavePoint = [&](void (*pend)(int32_t)) {
        const platform::Services previous = platform::Install(platform::Services{.files = &saves});
        pend(1);
        world::SavePendingGame();
        world::LoadPendingGame();
        platform::Install(previous);
        const std::vector<std::string> lines = player::TextReportLines();
        player::RecreateHUDGadget();
        return lines.empty() ? std::string() : lines.front();
    };
    ASSERT_EQ(atSavePoint(world::SetPendingSaveSlot), "Game saved");

    // The fight goes on: the trooper keeps firing, the player is hurt and moves.
    for (int i = 0; i < 40; ++i) Frame(walk);
    ASSERT_EQ(atSavePoint(world::SetPendingLoadSlot), "Game loaded");
    EXPECT_EQ(Marines().size(), kept.size());
    for (const Kept& k : kept) {
        world::StrategyBlock* b = world::FindStrategyBlockByName(&k.name);
        ASSERT_NE(b, nullptr);
        const npc::MarineData* m = npc::GetMarineData(b);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->State, k.state);
        EXPECT_EQ(m->Mission, k.mission);
        EXPECT_EQ(m->Weapon->Id, k.weapon);
        EXPECT_EQ(m->Target, k.target == nullptr ? nullptr : Player());
        EXPECT_EQ(b->DynPtr->Position, k.at);
        EXPECT_EQ(b->Health, k.health);
    }
    // And the fight takes up again from there: the trooper fires on. The count starts afresh with
    // each new state, so a shot is any rise of it seen frame by frame.
    int32_t shots = npc::GetMarineData(Trooper())->ShotsFired, fired = 0;
    for (int i = 0; i < 40; ++i) {
        Frame({});
        const int32_t now = npc::GetMarineData(Trooper())->ShotsFired;
        if (now > shots) fired += now - shots;
        shots = now;
    }
    EXPECT_GT(fired, 0);
}

}  // namespace
}  // namespace kov::test

// A saved game of the demo level with its switches, deck, drone and fan running: saved through the
// frame's save point while the deck is half-way up, played on, loaded after the load's real restart,
// and every block the stream keeps compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/save_slots.h"
#include "objects/switches.h"
#include "objects/track_controller.h"
#include "objects/track_objects.h"
#include "platform/headless/memory_files.h"
#include "player/hud_gadgets.h"
#include "shell/core/core_test_seam.h"
#include "shell/core/language.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"
#include "tests/level/demo_level_fixture.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/save_game.h"
#include "world/save_stream.h"
#include "world/world_objects.h"

namespace kov::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Saves and loads go through the same pending-slot calls as in play, with the files kept in
// memory, and the result is read from the text report on the HUD. A load restarts the level, so
// block pointers taken before it must be looked up again by name.
class TrackSaveLevelTest : public DemoLevelFixture {
protected:
    void SetUp() override {
        for (auto [id, text] : {std::pair{1339, "The saved game could not be loaded"},
                                {1341, "Game saved"},
                                {1342, "Game loaded"},
                                {1344, "Saves left"}})
            shell::SetTextStringForTesting(id, text);
        // The kinds are registered before the level starts, because its objects are set up through
        // their hooks.
        world::RegisterWorldObjectKinds();
        objects::RegisterTrackKinds();
        Start("demo");
        player::CreateRootGadget();
        player::RecreateHUDGadget();
        shell::SetFrameTimeForTesting(shell::kFixedOne / 30);
    }
    void TearDown() override {
        // The blocks go first, while the hooks of their kinds still stand.
        world::DestroyAllStrategyBlocks();
        world::ResetBehaviourKindHooks();
        world::ResetSaveGame();
        player::ResetHUDGadgets();
        shell::ResetLanguageTexts();
        shell::ResetFrameTime();
    }

    // Calls both the save and the load; the one with no slot pending does nothing. The memory
    // files are in force just for these calls. The HUD gadget is made anew after its lines are
    // copied, so the next call's first line is its own report.
    std::string AtSavePoint(void (*pend)(int32_t), int32_t slot) {
        const platform::Services before = platform::Install(platform::Services{.files = &saves_});
        pend(slot);
        world::SavePendingGame();
        world::LoadPendingGame();
        platform::Install(before);
        const std::vector<std::string> lines = player::TextReportLines();
        player::RecreateHUDGadget();
        return lines.empty() ? std::string() : lines.front();
    }
    static world::StrategyBlock* Object(const char* name) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
            world::StrategyBlock* block = world::ActiveStrategyBlock(i);
            if (block->ObjectName && std::string(block->ObjectName) == name) return block;
        }
        return nullptr;
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            world::RunAllBehaviours();
            world::ProcessFlaggedStrategyBlocks();
        }
    }
    // Drops the file header, so that two snapshots compare by their blocks alone.
    static Bytes Snapshot() {
        world::WriteSaveGameBlocks();
        const std::span<const uint8_t> blocks = world::SaveBufferContents();
        return Bytes(blocks.begin() + world::kSaveFileHeaderSize, blocks.end());
    }

    // Lives as long as the test, so the load finds the file that an earlier AtSavePoint wrote.
    platform::MemoryFileSystem saves_;
};

TEST_F(TrackSaveLevelTest, TheDeckHalfWayUpComesBackWhereItWasWithItsSwitchOn) {
    world::StrategyBlock* deck = Object("deck1");
    world::StrategyBlock* box = Object("switch_deck");
    ASSERT_NE(deck, nullptr);
    ASSERT_NE(box, nullptr);
    world::RequestBehaviourState(box, 1, nullptr);
    // At 65536 / 30 = 2184 a frame, 31 frames are 67704 of the deck's two seconds, 131072, which
    // puts it a little past half of its 1500 rise.
    Frames(31);
    ASSERT_EQ(world::GetBehaviourState(box), 1);
    const shell::Vector3 halfWay = deck->DynPtr->Position;
    ASSERT_LT(halfWay.y, -500);
    ASSERT_GT(halfWay.y, -1000);
    ASSERT_EQ(AtSavePoint(world::SetPendingSaveSlot, 1), "Game saved");
    // Taken with no frame run since the save, so it matches what the file holds.
    const Bytes played = Snapshot();

    Frames(60);
    // The deck is at its end now, so the load has a real change to undo.
    ASSERT_EQ(deck->DynPtr->Position.y, -1500);

    ASSERT_EQ(AtSavePoint(world::SetPendingLoadSlot, 1), "Game loaded");
    world::StrategyBlock* loaded = Object("deck1");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->DynPtr->Position, halfWay);
    EXPECT_NE(objects::GetTrackObjectData(loaded)->Track->Flags & objects::kTrackPlaying, 0u);
    EXPECT_EQ(world::GetBehaviourState(Object("switch_deck")), 1);
    // Covers the blocks not looked at by name, such as the drone's and the fan's.
    EXPECT_EQ(Snapshot(), played);
    // It goes on up from there.
    Frames(60);
    EXPECT_EQ(loaded->DynPtr->Position.y, -1500);
}

}  // namespace
}  // namespace kov::test

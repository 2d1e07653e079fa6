// A saved game through a real level: the demo level started as the game starts it, its state changed
// (a door, a destroyed object, a world decal, a light element), saved through the frame's save point,
// the level restarted for real by the load, and the state compared.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frontend/save_slots.h"
#include "platform/headless/memory_files.h"
#include "player/hud_gadgets.h"
#include "render/decals.h"
#include "render/lights.h"
#include "shell/core/core_test_seam.h"
#include "shell/core/dx_log.h"
#include "shell/core/language.h"
#include "tests/level/demo_level_fixture.h"
#include "world/behaviour_kinds.h"
#include "world/save_game.h"
#include "world/save_stream.h"
#include "world/world_objects.h"

namespace kov::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kDoorKind = static_cast<int32_t>(world::BehaviourKind::ProximityDoor);

class SaveLoadLevelTest : public DemoLevelFixture {
protected:
    void SetUp() override {
        for (auto [id, text] : {std::pair{1339, "The saved game could not be loaded"},
                                {1341, "Game saved"},
                                {1342, "Game loaded"},
                                {1344, "Saves left"}})
            shell::SetTextStringForTesting(id, text);
        // The kinds whose blocks save themselves, as the game registers them at start-up.
        world::RegisterWorldObjectKinds();
        Start("demo");
        player::CreateRootGadget();
        player::RecreateHUDGadget();
    }
    void TearDown() override {
        // The blocks go while their kinds' tear-down hooks are still there.
        world::DestroyAllStrategyBlocks();
        world::ResetBehaviourKindHooks();
        world::ResetSaveGame();
        player::ResetHUDGadgets();
        shell::ResetLanguageTexts();
    }

    // Runs the frame's save point for the step on the slot, against a file system of the saves' own
    // (never the data folder); the first message it posted, or "" for none.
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

    static world::StrategyBlock* FirstOfKind(int32_t kind) {
        for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
            if (world::ActiveStrategyBlock(i)->Kind == kind) return world::ActiveStrategyBlock(i);
        return nullptr;
    }

    static world::StrategyBlock* Named(const world::SBName& name) {
        return world::FindStrategyBlockByName(&name);
    }

    static Bytes Snapshot() {
        world::WriteSaveGameBlocks();
        const std::span<const uint8_t> blocks = world::SaveBufferContents();
        // The header's play time moves on; the blocks after it are the state.
        return Bytes(blocks.begin() + world::kSaveFileHeaderSize, blocks.end());
    }

    platform::MemoryFileSystem saves_;
};

TEST_F(SaveLoadLevelTest, AChangedLevelSavedAndLoadedAfterARealRestartComesBackAsSaved) {
    // The level as it starts.
    world::StrategyBlock* door = FirstOfKind(kDoorKind);
    ASSERT_NE(door, nullptr) << "the demo level's proximity door";
    const world::SBName doorName = door->Name;
    auto* doorData = static_cast<world::ProximityDoorData*>(door->BehaviourData);
    ASSERT_NE(doorData, nullptr);
    ASSERT_NE(doorData->Morph, nullptr);
    world::StrategyBlock* crate = nullptr;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks() && crate == nullptr; ++i) {
        world::StrategyBlock* b = world::ActiveStrategyBlock(i);
        if ((b->Flags & world::kSBLevelBlock) && b != door && !b->Name.IsNull() && b->Kind != kDoorKind)
            crate = b;
    }
    ASSERT_NE(crate, nullptr) << "a placed object to destroy";
    const world::SBName crateName = crate->Name;
    const int32_t blocksAtStart = world::NumActiveStrategyBlocks();

    // Played a while: the door half open, the object destroyed, a scorch mark and a flash.
    doorData->State = world::kDoorClosing;
    doorData->Morph->Position = 30000;
    doorData->Morph->Speed = 1234;
    world::FlagStrategyBlockForDestruction(crate);
    world::ProcessFlaggedStrategyBlocks();
    ASSERT_EQ(Named(crateName), nullptr);
    render::AddDecal(1, {0, 0, -65536}, {300, -1000, 3990}, 0);
    ASSERT_EQ(render::NumDecals(), 1);
    ASSERT_NE(render::GetDecal(0), nullptr);
    const render::Decal decal = *render::GetDecal(0);
    render::AddLightElement(render::kLightElementExplosion, {100, -1500, 200});
    render::StepLightElements();  // the frame's step gives it its reach
    ASSERT_EQ(render::NumLightElements(), 1);
    const int32_t elementKind = render::GetLightElement(0)->Kind;
    const shell::Vector3 elementAt = render::GetLightElement(0)->Light.LightWorld;
    const int32_t elementStrength = render::GetLightElement(0)->Strength;

    ASSERT_EQ(AtSavePoint(world::SetPendingSaveSlot, 1), "Game saved");
    ASSERT_TRUE(saves_.Contents(frontend::MakeSaveFileName(1)).has_value());
    const Bytes played = Snapshot();

    // Played on: the door shut, the decal and flash gone, as a restart would leave them too.
    doorData->State = world::kDoorClosed;
    doorData->Morph->Position = 0;
    render::InitialiseDecalSystem();
    render::InitialiseLightElements();

    ASSERT_EQ(AtSavePoint(world::SetPendingLoadSlot, 1), "Game loaded");

    // The restart made every block afresh; the load put back what was saved.
    world::StrategyBlock* loadedDoor = Named(doorName);
    ASSERT_NE(loadedDoor, nullptr);
    const auto* loadedDoorData = static_cast<const world::ProximityDoorData*>(loadedDoor->BehaviourData);
    EXPECT_EQ(loadedDoorData->State, world::kDoorClosing);
    EXPECT_EQ(loadedDoorData->Morph->Position, 30000);
    EXPECT_EQ(loadedDoorData->Morph->Speed, 1234);
    EXPECT_EQ(Named(crateName), nullptr) << "the destroyed object stays destroyed";
    EXPECT_EQ(world::NumActiveStrategyBlocks(), blocksAtStart - 1);
    ASSERT_EQ(render::NumDecals(), 1);
    EXPECT_EQ(*render::GetDecal(0), decal);
    ASSERT_EQ(render::NumLightElements(), 1);
    EXPECT_EQ(render::GetLightElement(0)->Kind, elementKind);
    EXPECT_EQ(render::GetLightElement(0)->Light.LightWorld, elementAt);
    EXPECT_EQ(render::GetLightElement(0)->Strength, elementStrength);
    // Everything the stream keeps is as it was when saved.
    EXPECT_EQ(Snapshot(), played);
}

TEST_F(SaveLoadLevelTest, ASaveWhoseDoorBlockItsLoaderRefusesFailsBeforeAnythingChanges) {
    world::StrategyBlock* door = FirstOfKind(kDoorKind);
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(AtSavePoint(world::SetPendingSaveSlot, 2), "Game saved");
    const std::string fileName = frontend::MakeSaveFileName(2);
    const std::optional<std::string> text = saves_.Contents(fileName);
    ASSERT_TRUE(text.has_value());
    world::SaveFileContents parts;
    ASSERT_EQ(world::ParseSaveFile(Bytes(text->begin(), text->end()), parts), world::SaveFileError::None);

    // The door's block, whole and of its size, given a state no door has.
    size_t at = 0;
    bool changed = false;
    while (at + world::kStrategyBlockSaveHeaderSize <= parts.blocks.size() && !changed) {
        world::SaveBlockHeader header;
        world::ReadSaveBlockHeader(std::span<const uint8_t>(parts.blocks).subspan(at), header);
        if (header.Type == world::kSaveBlockStrategyBlock && parts.blocks[at + 8] == kDoorKind &&
            std::memcmp(&parts.blocks[at + 12], door->Name.bytes, sizeof door->Name.bytes) == 0) {
            parts.blocks[at + world::kStrategyBlockSaveHeaderSize] = 9;
            changed = true;
        }
        at += static_cast<size_t>(header.Size);
    }
    ASSERT_TRUE(changed);
    Bytes buffer = parts.header;
    buffer.insert(buffer.end(), parts.blocks.begin(), parts.blocks.end());
    const Bytes damaged = world::BuildSaveFile(buffer);
    ASSERT_TRUE(saves_.AddFile(fileName, damaged));

    // Played on; the load must leave all of it as it is.
    auto* doorData = static_cast<world::ProximityDoorData*>(door->BehaviourData);
    doorData->State = world::kDoorOpen;
    doorData->Morph->Position = 4321;
    const int32_t blocks = world::NumActiveStrategyBlocks();
    EXPECT_EQ(AtSavePoint(world::SetPendingLoadSlot, 2), "The saved game could not be loaded");
    EXPECT_EQ(world::FindStrategyBlockByName(&door->Name), door) << "the level was not restarted";
    EXPECT_EQ(doorData->State, world::kDoorOpen);
    EXPECT_EQ(doorData->Morph->Position, 4321);
    EXPECT_EQ(world::NumActiveStrategyBlocks(), blocks);
    const std::string log = saves_.Contents(shell::kDxLogFileName).value_or("");
    EXPECT_NE(log.find("a door block with a state doors do not have"), std::string::npos) << log;
}

}  // namespace
}  // namespace kov::test

// Level decals from the level file into the decal table: one module-word convention, the table's size.
#include "level/level_decals.h"

#include <gtest/gtest.h>

#include "level/current_level.h"
#include "chunks/start_position.h"
#include "chunks/object.h"
#include "player/hud_gadgets.h"
#include "level/rif_handle.h"
#include "level/rif_load.h"
#include "render/level_decals.h"
#include "shell/core/memory.h"
#include "tests/level/level_builder.h"

namespace kov::test {
namespace {

// Two rooms (objects 0 and 1) and a placed crate (object 2); decals naming the given object indices.
LevelPlan LevelWithDecals(const std::vector<int32_t>& objects) {
    LevelPlan plan = LevelOfObjects({Object(0, "room0", 1, 0, {0, 0, 0}), Object(1, "room1", 1, 0, {5000, 0, 0}),
                                     Object(2, "crate", 1, 0x400, {0, 0, 0})});
    plan.environmentExtra = [objects](ChunkBuilder& b) {
        b.Begin("SPECLOBJ").Begin("KOVDECAL").I32(static_cast<int32_t>(objects.size())).I32(60);
        int32_t n = 0;
        for (int32_t object : objects) {
            b.I32(n);  // kind
            for (int c = 0; c < 4; ++c) b.I32s({n, c, 7});
            b.I32(100 + n).I32(object);
            ++n;
        }
        b.End().End();
    };
    return plan;
}

class LevelDecalsTest : public LevelTest {
protected:
    LevelDecalsTest() { level::ResetLevelSubsystem(); }
    ~LevelDecalsTest() override {
        level::ResetLevelSubsystem();
        render::ClearLevelDecals();
        shell::ClearMemoryPool();
    }
    void Convert(const LevelPlan& plan) {
        AddLevel("KOV_RIFS/test.RIF", plan);
        level::RifHandle* handle = level::LoadRifFile("KOV_RIFS\\test.RIF");
        ASSERT_EQ(level::CopyRifToEngine(handle, level::kConvertLevel, 1800, 1200), 1) << level::LastConversionFault();
    }
};

TEST_F(LevelDecalsTest, DecalsOnModulesAreReadWithTheModulesNumber) {
    Convert(LevelWithDecals({1, 2, 0, 9, -1}));
    // Those on the crate, on no object and on a negative index are dropped.
    ASSERT_EQ(render::NumLevelDecals(), 2);
    const render::LevelDecal* first = render::GetLevelDecal(0);
    EXPECT_EQ(first->Kind, 0);
    EXPECT_EQ(first->Extra, 100);
    EXPECT_EQ(first->Corners[3], (shell::Vector3{0, 3, 7}));
    const render::LevelDecal* second = render::GetLevelDecal(1);
    EXPECT_EQ(second->Kind, 2);
    // The module word is the module's place in the module pointer list, the same number
    // AssignDecalsToModules gives and saving maps back: the loader's module index + 1.
    EXPECT_EQ(second->ModuleNumber, 1);
    EXPECT_EQ(first->ModuleNumber, 2);
}

TEST_F(LevelDecalsTest, TheTableHoldsItsSizeAndRefusesMore) {
    Convert(LevelWithDecals(std::vector<int32_t>(render::kMaxLevelDecals + 5, 0)));
    EXPECT_EQ(render::NumLevelDecals(), render::kMaxLevelDecals);
    EXPECT_EQ(render::AllocateLevelDecal(), nullptr);
    EXPECT_EQ(render::GetLevelDecal(render::kMaxLevelDecals), nullptr);
    render::RemoveLastLevelDecal();
    EXPECT_NE(render::AllocateLevelDecal(), nullptr);
}

class DecalSavingTest : public LevelDecalsTest {
protected:
    DecalSavingTest() {
        player::CreateRootGadget();
        player::RecreateHUDGadget();
        level::ResetDecalSaving();
    }
    ~DecalSavingTest() override {
        player::ResetHUDGadgets();
        for (level::RifHandle* h : kept) level::UnloadRifFile(h);
    }
    // The level converted (its decals in the table), then opened again with its tree kept for saving;
    // its rooms take the module indices the conversion gave them.
    level::RifHandle* LevelToSave(const LevelPlan& plan) {
        Convert(plan);
        level::RifHandle* h = level::LoadSecondaryRifFile("KOV_RIFS\\test.RIF");
        kept.push_back(h);
        shell::List<chunks::ObjectChunk*> objects;
        h->fileChunk->ListObjectChunks(objects);
        for (chunks::ObjectChunk* o : objects)
            if (o->ObjectData().name.rfind("room", 0) == 0) o->ObjectData().engineIndex = o->ObjectData().index;
        return h;
    }
    std::vector<chunks::DecalRecord> SavedRecords() {
        level::RifHandle* h = level::LoadSecondaryRifFile("KOV_RIFS\\test.RIF");
        kept.push_back(h);
        const auto* special = h->environmentData->FindChild<chunks::SpecialObjectsChunk>();
        const auto* decals = special ? special->FindChild<chunks::DecalChunk>() : nullptr;
        return decals ? decals->Records() : std::vector<chunks::DecalRecord>{};
    }
    std::vector<level::RifHandle*> kept;
};

TEST_F(DecalSavingTest, DecalsSavedReloadAsTheyWereWithABackup) {
    level::RifHandle* h = LevelToSave(LevelWithDecals({1, 2, 0}));
    const std::string before = *platform.files.Contents("KOV_RIFS/test.RIF");
    ASSERT_EQ(render::NumLevelDecals(), 2);
    render::GetLevelDecal(1)->Extra = 555;
    level::SaveDecalsToRifFile(h);
    EXPECT_EQ(player::TextReportLines(), (std::vector<std::string>{"DECALS SAVED."}));
    EXPECT_EQ(platform.files.Contents("kov_rifs/Backup/testB9.rif"), before);
    const std::vector<chunks::DecalRecord> saved = SavedRecords();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].moduleObjectIndex, 1);
    EXPECT_EQ(saved[1].moduleObjectIndex, 0);
    EXPECT_EQ(saved[1].value, 555);
    EXPECT_EQ(saved[0].corners[2], (chunks::ChunkIntVector{0, 2, 7}));
    // The saved file, converted as the level again, gives the same table.
    std::vector<render::LevelDecal> table(render::GetLevelDecal(0), render::GetLevelDecal(0) + 2);
    render::ClearLevelDecals();
    level::RifHandle* again = level::LoadRifFile("KOV_RIFS\\test.RIF");
    ASSERT_EQ(level::CopyRifToEngine(again, level::kConvertLevel, 1800, 1200), 1) << level::LastConversionFault();
    ASSERT_EQ(render::NumLevelDecals(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const render::LevelDecal* d = render::GetLevelDecal(i);
        EXPECT_EQ(d->Kind, table[i].Kind);
        EXPECT_EQ(d->Extra, table[i].Extra);
        EXPECT_EQ(d->ModuleNumber, table[i].ModuleNumber);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(d->Corners[c], table[i].Corners[c]);
    }
    // A second save turns the backup into B8 and makes a new B9.
    level::SaveDecalsToRifFile(h);
    EXPECT_EQ(platform.files.Contents("kov_rifs/Backup/testB8.rif"), before);
    EXPECT_TRUE(platform.files.Contents("kov_rifs/Backup/testB9.rif").has_value());
}

TEST_F(DecalSavingTest, RefusalsAreReportedAndWriteNothing) {
    level::SaveDecalsToRifFile(nullptr);
    EXPECT_EQ(player::TextReportLines(), (std::vector<std::string>{"CAN'T SAVE DECALS. USE -KEEPRIF"}));
    level::RifHandle* h = LevelToSave(LevelWithDecals({1}));
    platform.files.SetReadOnly("KOV_RIFS/test.RIF");
    player::RecreateHUDGadget();
    level::SaveDecalsToRifFile(h);
    EXPECT_EQ(player::TextReportLines(), (std::vector<std::string>{"CAN'T SAVE DECALS.", "FILE IS READ ONLY"}));
    EXPECT_FALSE(platform.files.Contents("kov_rifs/Backup/testB9.rif").has_value());
    platform.files.SetReadOnly("KOV_RIFS/test.RIF", false);
    // Low on space: saved without a backup, warned once.
    platform.files.SetFreeSpace(30000000);
    player::RecreateHUDGadget();
    level::SaveDecalsToRifFile(h);
    level::SaveDecalsToRifFile(h);
    EXPECT_EQ(player::TextReportLines(),
              (std::vector<std::string>{"LESS THAN 40MB FREE DISC SPACE", "NO BACKUP WILL BE MADE", "DECALS SAVED.",
                                        "DECALS SAVED."}));
    EXPECT_FALSE(platform.files.Contents("kov_rifs/Backup/testB9.rif").has_value());
    EXPECT_EQ(SavedRecords().size(), 1u);
}

}  // namespace
}  // namespace kov::test

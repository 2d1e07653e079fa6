// Models a level places as scenery: their files loaded once as libraries, their set-up asked for.
#include "level/placed_hierarchies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "level/current_level.h"
#include "level/object_setup.h"
#include "level/setup_records.h"
#include "level/rif_handle.h"
#include "level/rif_library.h"
#include "level/rif_load.h"
#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "tests/level/level_builder.h"
#include "tools/levelkit/output.h"
#include "world/behaviour_kinds.h"

namespace kov::test {
namespace {

namespace fs = std::filesystem;

// With `special` false the level has no "SPECLOBJ" chunk, and with an empty list it has an empty
// one, so both ways of placing nothing can be built. The lambda copies its arguments, as the plan
// runs it after this function has returned.
LevelPlan LevelPlacingModels(const std::vector<int32_t>& models, bool special = true) {
    LevelPlan plan = LevelOfObjects({Object(0, "floor", 1, 0x400, {0, 0, 0})});
    plan.environmentExtra = [models, special](ChunkBuilder& b) {
        if (!special) return;
        b.Begin("SPECLOBJ");
        for (int32_t m : models) {
            // The model number is written unchecked, so values outside the table reach the
            // converter as given.
            b.Begin("PLACHIER").Begin("PLACHIDT").Padded("craft").I32(m).I32s({0, 0, 0}).F32(0).F32(0).F32(0).F32(1);
            b.I32s({0, 0}).I32(0).End().End();
        }
        b.End();
    };
    return plan;
}

class PlacedHierarchiesTest : public LevelTest {
protected:
    // EXPECT is used here because gtest's ASSERT macros return from the function and cannot stand
    // in a constructor.
    PlacedHierarchiesTest() {
        level::ResetLevelSubsystem();
        shell::EnableServiceCallLog(true);
        for (const char* name : {"dropship.rif", "zship1.rif", "zship2.rif"}) {
            std::string bytes;
            EXPECT_TRUE(levelkit::ReadWholeHostFile(fs::path(KOV_BINARY_DIR) / "data" / "kov_huds" / name, bytes));
            platform.files.AddFile(std::string("kov_huds/") + name, bytes);
        }
    }
    ~PlacedHierarchiesTest() override {
        shell::EnableServiceCallLog(false);
        level::ResetLevelSubsystem();
        shell::ClearMemoryPool();
    }
    // The file is added with a forward slash and opened with the game's backslash. A failed ASSERT
    // leaves only this helper, and the calling test runs on.
    void Convert(const LevelPlan& plan) {
        AddLevel("KOV_RIFS/test.RIF", plan);
        level::RifHandle* handle = level::LoadRifFile("KOV_RIFS\\test.RIF");
        ASSERT_EQ(level::CopyRifToEngine(handle, level::kConvertLevel, 1800, 1200), 1) << level::LastConversionFault();
    }
    // The set-up records of placed models, by the model file each plays.
    static std::vector<std::string> PlacedModelRecords() {
        std::vector<std::string> files;
        // The kind is tested before the cast, since `setupData` has this type only for placed
        // models.
        for (const level::ObjectSetupRecord* record : level::ObjectSetupRecords())
            if (record->kind == static_cast<int32_t>(world::BehaviourKind::PlacedHModel))
                files.push_back(static_cast<const level::PlacedHModelSetup*>(record->setupData)->RifName);
        return files;
    }
};

TEST_F(PlacedHierarchiesTest, EachPlacedModelsFileLoadsOnceAndItsHierarchyIsThere) {
    // The list holds a repeated model, one past the table, a valid one and a negative one.
    Convert(LevelPlacingModels({0, 0, 7, 2, -1}));
    // Models 7 and -1 place nothing.
    EXPECT_EQ(PlacedModelRecords(), (std::vector<std::string>{"dropship", "dropship", "zship2"}));
    ASSERT_NE(level::PlacedHierarchyRecord(0)->handle, nullptr);
    // No entry asks for model 1, so its handle stays null although three model files are on hand.
    EXPECT_EQ(level::PlacedHierarchyRecord(1)->handle, nullptr);
    ASSERT_NE(level::PlacedHierarchyRecord(2)->handle, nullptr);
    EXPECT_NE(level::FindRifLibrary(level::PlacedHierarchyRecord(0)->handle), nullptr);
    const world::SectionTemplate* dropship = level::FindNamedHierarchy("dropship", "dropship");
    ASSERT_NE(dropship, nullptr);
    EXPECT_GT(dropship->NumSequences, 0);
    EXPECT_NE(level::FindNamedHierarchy("zship2", "zship2"), nullptr);
    // Three valid entries give two libraries, as the second dropship shares the first one's file.
    EXPECT_EQ(level::RifLibraryCount(), 2);  // the kit's NPC files are not here
    // Unloading takes the hierarchies away too, so `dropship` must not be read after this call.
    level::UnloadPlacedHierarchyRifs();
    EXPECT_EQ(level::PlacedHierarchyRecord(0)->handle, nullptr);
    EXPECT_EQ(level::FindNamedHierarchy("dropship", "dropship"), nullptr);
}

TEST_F(PlacedHierarchiesTest, ALevelWithoutPlacedModelsLoadsNone) {
    // The first pass has no "SPECLOBJ" chunk, the second an empty one.
    for (bool special : {false, true}) {
        SCOPED_TRACE(special);
        Convert(LevelPlacingModels({}, special));
        EXPECT_TRUE(PlacedModelRecords().empty());
        for (int32_t m = 0; m < level::kPlacedHierarchyModelCount; ++m)
            EXPECT_EQ(level::PlacedHierarchyRecord(m)->handle, nullptr);
    }
}

}  // namespace
}  // namespace kov::test

// Level decals from the level file into the decal table: one module-word convention, the table's size.
#include "level/level_decals.h"

#include <gtest/gtest.h>

#include "level/level_services.h"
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
    LevelDecalsTest() { level::ResetLevelServices(); }
    ~LevelDecalsTest() override {
        level::ResetLevelServices();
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

}  // namespace
}  // namespace kov::test

// The model files a level needs, worked out from its generators and placed NPCs, each loaded once and
// kept from one level to the next while needed.
#include "level/npc_models.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "level/current_level.h"
#include "level/environment_names.h"
#include "level/rif_handle.h"
#include "level/rif_library.h"
#include "level/rif_load.h"
#include "shell/core/memory.h"
#include "shell/game_flow.h"
#include "tests/level/level_builder.h"
#include "tools/levelkit/output.h"
#include "world/game_state.h"

namespace kov::test {
namespace {

namespace fs = std::filesystem;

// One generator or placed NPC of a test level. The type and flags go into the chunk as they stand
// and b1 becomes the second of its four bytes, so {7, 0, 20} is a type 7 with no flags and a 20 in
// byte 1.
struct Placed {
    int32_t type;
    uint32_t flags = 0;
    uint8_t b1 = 0;
};

// The extra chunks are written by a callback that runs after this function has returned, when the
// level image is built. It therefore captures the list by value; a reference would dangle, as
// callers pass a temporary.
LevelPlan LevelPlacing(const std::vector<Placed>& placed) {
    LevelPlan plan = LevelOfObjects({Object(0, "floor", 1, 0x400, {0, 0, 0})});
    plan.environmentExtra = [placed](ChunkBuilder& b) {
        b.Begin("SPECLOBJ");
        int n = 0;
        for (const Placed& p : placed) {
            b.Begin("KOVGENER").I32s({0, 0, 0, 0}).I32(p.type).U32(p.flags);
            b.U8(0).U8(p.b1).U8(0).U8(0).Padded("npc" + std::to_string(n++)).End();
        }
        b.End();
    };
    return plan;
}

class NPCModelsTest : public LevelTest {
protected:
    // The model files are copied from the build directory into the test platform's files, under
    // the path the loader asks for. A test can put a damaged file in place of one of them
    // afterwards.
    NPCModelsTest() {
        level::ResetLevelSubsystem();
        world::GameState().Species = world::kSpeciesMarine;  // the marine's disk model in every row
        for (const fs::directory_entry& e : fs::directory_iterator(fs::path(KOV_BINARY_DIR) / "data" / "kov_huds")) {
            std::string bytes;
            levelkit::ReadWholeHostFile(e.path(), bytes);
            platform.files.AddFile("kov_huds/" + e.path().filename().string(), bytes);
        }
    }
    // Models outlive the level that loaded them, so they have to be let go explicitly or the next
    // test would start with them loaded.
    ~NPCModelsTest() override {
        level::EndNPCs();
        level::ResetLevelSubsystem();
        shell::ClearMemoryPool();
        shell::ResetGameFlow();
    }
    // Each call writes over the same level file and converts it, so two calls in a row stand for a
    // change of level. The ASSERT leaves this helper and not the calling test, which goes on with
    // its own checks.
    void Convert(const LevelPlan& plan) {
        AddLevel("KOV_RIFS/test.RIF", plan);
        level::RifHandle* handle = level::LoadRifFile("KOV_RIFS\\test.RIF");
        ASSERT_EQ(level::CopyRifToEngine(handle, level::kConvertLevel, 1800, 1200), 1) << level::LastConversionFault();
        EXPECT_EQ(handle->fileChunk, nullptr);  // the level's tree goes once its models are known
    }
    // The names come back in the order of the loaded list, so comparing them checks the order too.
    std::vector<std::string> Loaded() {
        std::vector<std::string> names;
        for (const level::NPCModelFile& f : level::LoadedNPCModels()) {
            names.push_back(f.fileName);
            EXPECT_NE(f.handle, nullptr) << f.path;
        }
        return names;
    }
};

TEST_F(NPCModelsTest, TheLevelsNPCsNameTheFilesLoaded) {
    struct Row {
        const char* what;
        std::vector<Placed> placed;
        std::vector<std::string> files;
    };
    // Byte 1 of a type 7 tells the marine from the civilian, 20 against 30. Flag bit 30 turns a
    // generator into a start point, which leaves just the player's disk model.
    const std::vector<Row> rows = {
        {"a generator without settings: the default Vrask", {{0}}, {"hnpcvrask.rif", "mdisk.rif"}},
        {"a start point is no generator", {{0, 1u << 30}}, {"mdisk.rif"}},
        {"a placed Zharkrin and its disks", {{2}}, {"hnpczharkrin.rif", "disk.rif", "mdisk.rif"}},
        {"a placed marine", {{7, 0, 20}}, {"hnpcmarine.rif", "mdisk.rif"}},
        {"a placed civilian", {{7, 0, 30}}, {"hnpc_civvie.rif", "mdisk.rif"}},
        {"a queen and a sothrel", {{6}, {8}}, {"queen.rif", "hnpcsothrel.rif", "mdisk.rif"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Convert(LevelPlacing(row.placed));
        EXPECT_EQ(Loaded(), row.files);
        for (const level::NPCModelFile& f : level::LoadedNPCModels())
            EXPECT_NE(level::FindRifLibrary(f.handle), nullptr) << f.path;
        // Without this, files kept from one row would come first in the next row's list and change
        // the expected order.
        level::EndNPCs();
        EXPECT_TRUE(level::LoadedNPCModels().empty());
        EXPECT_EQ(level::RifLibraryCount(), 0);
    }
}

TEST_F(NPCModelsTest, AModelFileTheLevelNeedsThatCannotBeLoadedEndsTheLevelLoadOnThatFile) {
    // A marine player needs the disk model; the kit's file is damaged here.
    platform.files.AddFile("kov_huds/mdisk.rif", "TSLINFF2 not a chunk file");
    platform.files.AddFile("KOV_RIFS/demo.RIF", LevelImage(LevelPlacing({})));
    level::SetFirstEnvironmentName("demo");
    world::GameState().Environment = 0;
    // The exit happens in a child process, so this test carries on with its state untouched. An
    // exit status carries eight bits, hence the mask. The unescaped dot in the pattern stands for
    // the path's backslash.
    EXPECT_EXIT(level::LoadCurrentLevelRif(), ::testing::ExitedWithCode(level::kExitRifLoadFailed & 0xFF),
                "Error loading kov_huds.mdisk\\.rif");
    AddLevel("KOV_RIFS/test.RIF", LevelPlacing({}));
    level::RifHandle* handle = level::LoadRifFile("KOV_RIFS\\test.RIF");
    // Conversion itself does not end the program: it returns 0 and leaves the name of the failed
    // file for its caller to report.
    EXPECT_EQ(level::CopyRifToEngine(handle, level::kConvertLevel, 1800, 1200), 0);
    EXPECT_EQ(level::LastConversionFailedFile(), "kov_huds\\mdisk.rif");
}

TEST_F(NPCModelsTest, AFileTwoLevelsNeedIsLoadedOnce) {
    // Two things of type 1 ask for the same file, which appears once in the list.
    Convert(LevelPlacing({{1}, {1}, {2}}));
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"hnpcvrask.rif", "hnpczharkrin.rif", "disk.rif", "mdisk.rif"}));
    const level::RifHandle* vrask = level::LoadedNPCModels().front().handle;
    const int32_t opened = level::OpenRifHandleCount();
    // Kept files hold their places and new ones follow, so the disk model now stands before the
    // Klemth, although a fresh load puts it last.
    Convert(LevelPlacing({{1}, {3}}));
    // The Vrask and the marine disk stay; the Zharkrin and its disk go; the Klemth is new.
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"hnpcvrask.rif", "mdisk.rif", "hnpcklemth.rif"}));
    EXPECT_EQ(level::LoadedNPCModels().front().handle, vrask);
    // Two files gone, one new, and the second level's own handle.
    EXPECT_EQ(level::OpenRifHandleCount(), opened);
    // The kept model must also still be found by file and hierarchy name after the second
    // conversion.
    EXPECT_NE(level::FindNamedHierarchy("hnpcvrask", "vrask"), nullptr);
}

}  // namespace
}  // namespace kov::test

// The world core's table of what it asks of the level loader: harmless until filled, and a partial table
// keeps the defaults where it leaves entries empty.
#include "world/loader_imports.h"

#include <gtest/gtest.h>

#include "level/current_level.h"

namespace kov::world {
namespace {

class LoaderImportsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLoaderImports(); }
    // The other tests of the binary run with the table the program fills at start-up.
    void TearDown() override {
        ResetLoaderImports();
        level::RegisterWorldImports();
    }
};

int restarts = 0;
void CountRestart() {
    ++restarts;
}

TEST_F(LoaderImportsTest, UnfilledEntriesFindNothingAndRestartNothing) {
    const LoaderImports& imports = GetLoaderImports();
    imports.restartCurrentLevel();
    EXPECT_EQ(imports.findNamedHierarchy("file", "model"), nullptr);
    int32_t shape = 9;
    EXPECT_FALSE(imports.collectionShapeForSection("file", 1, "head", shape));
    EXPECT_EQ(shape, 9);
}

TEST_F(LoaderImportsTest, APartialTableKeepsTheDefaultsOfItsEmptyEntries) {
    LoaderImports partial;
    partial.restartCurrentLevel = CountRestart;
    partial.findNamedHierarchy = nullptr;
    SetLoaderImports(partial);
    restarts = 0;
    GetLoaderImports().restartCurrentLevel();
    EXPECT_EQ(restarts, 1);
    ASSERT_NE(GetLoaderImports().findNamedHierarchy, nullptr);
    EXPECT_EQ(GetLoaderImports().findNamedHierarchy("file", "model"), nullptr);
}

}  // namespace
}  // namespace kov::world

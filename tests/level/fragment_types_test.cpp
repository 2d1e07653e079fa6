// Named fragment types: one set per name whatever its case, one descriptor per set.
#include "level/fragment_types.h"

#include <gtest/gtest.h>

#include "chunks/fragment.h"
#include "tests/level/level_builder.h"

namespace kov::test {
namespace {

class FragmentTypesTest : public LevelTest {
protected:
    ~FragmentTypesTest() override { level::DeleteAllFragmentTypeSets(); }
};

TEST_F(FragmentTypesTest, ShapesNamingATypeInAnyCaseShareItsDescriptor) {
    world::EngineShape a, b, c;
    level::AddShapeToFragmentTypeSet(&a, "Glass");
    level::AddShapeToFragmentTypeSet(&b, "GLASS");
    level::AddShapeToFragmentTypeSet(&c, "metal");
    EXPECT_EQ(level::FragmentTypeSetCount(), 2);
    level::FragmentTypeSet* glass = level::FindFragmentTypeSet("glass");
    ASSERT_NE(glass, nullptr);

    chunks::FragmentTypeChunk chunk(nullptr);
    auto* piece = new chunks::FragmentTypeShapeChunk(&chunk);
    piece->shapeName = "no such shape";
    piece->count = 3;
    level::LoadFragmentTypeSet(glass, &chunk);
    const world::FragmentDescriptor* descriptor = level::FragmentTypeDescriptor(glass);
    ASSERT_NE(descriptor, nullptr);
    // Its only piece's shape is not loaded: the end entry alone.
    EXPECT_EQ(descriptor->Entries[0].ShapeNumber, -1);
    EXPECT_EQ(descriptor->Entries[0].Count, -1);
    EXPECT_EQ(descriptor->Sound, nullptr);
    EXPECT_EQ(a.Fragments, descriptor);
    EXPECT_EQ(b.Fragments, descriptor);
    EXPECT_EQ(c.Fragments, nullptr);  // its type has no chunk

    // Read again: the first descriptor stays; a shape joining later gets it too.
    level::LoadFragmentTypeSet(glass, &chunk);
    EXPECT_EQ(level::FragmentTypeDescriptor(glass), descriptor);
    world::EngineShape late;
    level::AddShapeToFragmentTypeSet(&late, "glass");
    EXPECT_EQ(late.Fragments, descriptor);
    level::DeleteAllFragmentTypeSets();
    for (world::EngineShape* shape : {&a, &b, &c, &late}) level::ForgetShapeInFragmentTypeSets(shape);
    EXPECT_EQ(level::FragmentTypeSetCount(), 0);
}

// A shape of a file kept across a level change (a HUD or model file) never points at the descriptor
// the old level's teardown deleted; the next level's type of its name is its own again.
TEST_F(FragmentTypesTest, AKeptShapeLosesTheOldLevelsDescriptorAndTakesTheNewOnes) {
    world::EngineShape kept;
    level::AddShapeToFragmentTypeSet(&kept, "glass");
    chunks::FragmentTypeChunk chunk(nullptr);
    (new chunks::FragmentTypeShapeChunk(&chunk))->count = 2;
    level::LoadFragmentTypeSet(level::FindFragmentTypeSet("glass"), &chunk);
    ASSERT_NE(kept.Fragments, nullptr);
    {
        world::EngineShape levelShape;
        level::AddShapeToFragmentTypeSet(&levelShape, "wood");
        level::DeleteAllFragmentTypeSets();
        EXPECT_EQ(kept.Fragments, nullptr);
        EXPECT_EQ(levelShape.Fragments, nullptr);
        level::ForgetShapeInFragmentTypeSets(&levelShape);  // its level's file is unloaded
    }
    EXPECT_EQ(level::FragmentTypeSetCount(), 1);
    EXPECT_EQ(level::FragmentTypeDescriptor(level::FindFragmentTypeSet("glass")), nullptr);
    chunks::FragmentTypeChunk again(nullptr);
    level::LoadFragmentTypeSet(level::FindFragmentTypeSet("GLASS"), &again);
    EXPECT_EQ(kept.Fragments, level::FragmentTypeDescriptor(level::FindFragmentTypeSet("glass")));
    EXPECT_NE(kept.Fragments, nullptr);
    level::DeleteAllFragmentTypeSets();
    level::ForgetShapeInFragmentTypeSets(&kept);
    EXPECT_EQ(level::FragmentTypeSetCount(), 0);
}

}  // namespace
}  // namespace kov::test

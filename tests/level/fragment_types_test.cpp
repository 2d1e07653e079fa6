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
    level::EngineShape a, b, c;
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
    const level::FragmentDescriptor* descriptor = level::FragmentTypeDescriptor(glass);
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
    level::EngineShape late;
    level::AddShapeToFragmentTypeSet(&late, "glass");
    EXPECT_EQ(late.Fragments, descriptor);
    level::DeleteAllFragmentTypeSets();
    EXPECT_EQ(level::FragmentTypeSetCount(), 0);
}

}  // namespace
}  // namespace kov::test

// The shapes' own textures into the image table: texture references rewritten to image numbers in
// polygons and texture-animation frames, references that name no texture refused, and sprite frames
// fitted to the visible part of their images.
#include "render/shape_textures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/d3_func.h"
#include "render/display.h"
#include "render/images.h"
#include "tests/render/image_files.h"
#include "tests/support/test_display.h"
#include "tests/support/test_platform.h"

namespace kov::render {
namespace {

using level::EnginePolygon;
using level::EngineShape;

// A shape owned by the test: polygons of a type, texture words and flags, names, and four points.
struct TestShape {
    explicit TestShape(std::vector<EnginePolygon> polygonList, std::vector<std::string> nameList = {})
        : polygons(std::move(polygonList)), names(std::move(nameList)) {
        for (EnginePolygon& p : polygons) pointers.push_back(&p);
        for (std::string& n : names) namePointers.push_back(n.data());
        namePointers.push_back(nullptr);
        points = {{-8, -8, 0}, {-8, 8, 0}, {8, 8, 0}, {8, -8, 0}};
        pointCell = points.data();
        shape.PointCount = 4;
        shape.PointCell = &pointCell;
        shape.PolygonCount = static_cast<int32_t>(polygons.size());
        shape.Polygons = pointers.data();
        if (!names.empty()) shape.TextureNames = namePointers.data();
    }
    std::vector<EnginePolygon> polygons;
    std::vector<EnginePolygon*> pointers;
    std::vector<std::string> names;
    std::vector<char*> namePointers;
    std::vector<shell::Vector3> points;
    shell::Vector3* pointCell = nullptr;
    EngineShape shape;
};

EnginePolygon Polygon(int32_t type, int32_t word, uint32_t flags = 0) {
    EnginePolygon p;
    p.DrawType = type;
    p.TextureWord = word;
    p.Flags = flags;
    p.Vertices[0] = 0, p.Vertices[1] = 1, p.Vertices[2] = 2, p.Vertices[3] = 3;
    return p;
}

class ShapeTexturesTest : public ::testing::Test {
protected:
    ShapeTexturesTest() {
        ResetImages();
        level::ResetMainShapeList();
        level::InitialiseMainShapeList();
    }
    ~ShapeTexturesTest() override {
        level::ResetMainShapeList();
        ResetImages();
    }
    test::ScopedHeadlessPlatform platform_;
    test::ScopedTestDisplay display_;
};

TEST_F(ShapeTexturesTest, OnlyReferencesToTheTextureInTexturedPolygonsTakeTheImageNumber) {
    const struct {
        int32_t type, word, index, image, expected;
    } rows[] = {
        {5, 0x28003, 3, 7, 0x20007},              // the animation number in the high half stays
        {5, 0x8003, 2, 7, 0x8003},                // another texture of the shape
        {5, 0x0003, 3, 7, 0x0003},                // an image number already
        {19, 0x8003, 3, 7, 0x8003},               // untextured
        {9, 0x8001, 1, 4, 0x0004},                // textured although the renderer draws it otherwise
        {24, 0x10008000, 0, -1, 0x1000FFFF},      // an image that did not load
        {25, static_cast<int32_t>(0xFFFF8000u), 0, 2, static_cast<int32_t>(0xFFFF0002u)},
        {5, -1, 0x7FFF, 5, -1},                   // no texture at all
    };
    for (const auto& row : rows) {
        TestShape t({Polygon(row.type, row.word)});
        ReplaceShapeTextureIndex(&t.shape, row.image, row.index);
        EXPECT_EQ(t.polygons[0].TextureWord, row.expected) << std::hex << row.word;
    }
}

TEST_F(ShapeTexturesTest, LoadingGivesEveryShapeItsImagesOnceAndRefusesReferencesPastItsNames) {
    for (const char* name : {"Graphics/kov/a.bmp", "Graphics/kov/b.bmp"}) {
        const std::vector<uint8_t> bmp = testfiles::MakeBmp(
            {.width = 2, .height = 2, .palette = {}, .rows = {{0, 0, 255, 0, 0, 255}, {0, 0, 255, 0, 0, 255}}});
        platform_.files.AddFile(name, std::string(bmp.begin(), bmp.end()));
    }
    // A header left from before is let go of: numbering starts again at 0.
    AllocateImageHeader();
    TestShape first({Polygon(5, 0x8001), Polygon(24, 0x30008000), Polygon(5, 0x8005), Polygon(19, 0x8000)},
                    {"a.bmp", "b.bmp"});
    TestShape second({Polygon(5, 0x8000), Polygon(5, 0x8001)}, {"B.BMP", "missing.bmp"});
    TestShape nameless({Polygon(5, 0x8000)});
    const int32_t slots[] = {level::AllocateShapeSlot(), level::AllocateShapeSlot(), level::AllocateShapeSlot()};
    level::SetShapeByIndex(slots[0], &first.shape);
    level::SetShapeByIndex(slots[1], &second.shape);
    level::SetShapeByIndex(slots[2], &nameless.shape);

    ASSERT_NE(Direct3DMode(), 0);
    EXPECT_EQ(LoadShapeTextures(), 1);
    EXPECT_EQ(NumImages(), 2);
    EXPECT_NE(GetImageHeader(0)->D3DTexture, nullptr);
    EXPECT_EQ(first.polygons[0].TextureWord, 1);
    EXPECT_EQ(first.polygons[1].TextureWord, 0x30000000);
    EXPECT_EQ(first.polygons[2].TextureWord, 0xFFFF);  // texture 5 of a list of two
    EXPECT_EQ(first.polygons[3].TextureWord, 0x8000);  // untextured
    EXPECT_EQ(second.polygons[0].TextureWord, 1);     // the same image whatever the case of its name
    EXPECT_EQ(second.polygons[1].TextureWord, 0xFFFF);
    EXPECT_EQ(nameless.polygons[0].TextureWord, 0xFFFF);
    EXPECT_EQ(NumRestorableImages(), 2);

    // Without a 3D device each name found takes an empty header and no image.
    for (TestShape* t : {&first, &second}) t->polygons[0].TextureWord = 0x8000;
    SetDirect3DMode(0);
    LoadShapeTextures();
    EXPECT_EQ(NumImages(), 3);
    EXPECT_EQ(NumRestorableImages(), 0);
    EXPECT_EQ(first.polygons[0].TextureWord, 0xFFFF);
    EXPECT_EQ(second.polygons[0].TextureWord, 0xFFFF);
}


}  // namespace
}  // namespace kov::render

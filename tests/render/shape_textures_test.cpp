// The shapes' own textures into the image table: texture references rewritten to image numbers in
// polygons and texture-animation frames, references that name no texture refused, and sprite frames
// fitted to the visible part of their images.
#include "render/shape_textures.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "render/d3_func.h"
#include "render/display.h"
#include "render/images.h"
#include "render/shape_pipeline.h"
#include "level/shape_animation.h"
#include "level/sprites.h"
#include "tests/render/image_files.h"
#include "tests/support/test_display.h"
#include "tests/support/test_platform.h"

namespace kov::render {
namespace {

using world::EnginePolygon;
using world::EngineShape;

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
        world::ResetMainShapeList();
        world::InitialiseMainShapeList();
    }
    ~ShapeTexturesTest() override {
        world::ResetMainShapeList();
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

// An animated polygon's frames that name the shape's texture 3 (0x8003) take the image number whole;
// frames naming another texture, or an image already, stay. A sprite's frames do it per view.
TEST_F(ShapeTexturesTest, AnAnimatedPolygonsFramesTakeTheImageNumberWhole) {
    for (const bool sprite : {false, true}) {
        SCOPED_TRACE(sprite ? "sprite views" : "one picture a frame");
        std::vector<world::TxAnimFrame> frames(3);
        const int32_t references[3] = {0x8003, 0x8002, 0x0003};
        std::vector<std::vector<int32_t>> views(3);
        for (size_t f = 0; f < 3; ++f) {
            frames[f].ImageNumber = references[f];
            views[f] = {references[f], 0x8003};
            if (sprite) frames[f].ViewImages = views[f].data();
        }
        world::TxAnimSequence sequence;
        sequence.FrameCount = 3;
        sequence.Frames = frames.data();
        sequence.ViewCount = 2;
        world::TxAnimSequence* sequences[2] = {&sequence, nullptr};
        world::TxAnimList list;
        list.SequenceCount = 1;
        list.Sequences = sequences;
        int32_t* uvTable[3] = {nullptr, nullptr, world::TxAnimListEntry(&list)};
        // The polygon's own word: animation 2, texture 3.
        TestShape t({Polygon(5, 0x28003, world::kPolygonTextureAnimated)});
        t.shape.UVTable = uvTable;
        if (sprite) t.shape.Flags |= kShapeSpriteSequences;
        ReplaceShapeTextureIndex(&t.shape, 7, 3);
        EXPECT_EQ(t.polygons[0].TextureWord, 0x20007);
        if (sprite) {
            EXPECT_EQ(views[0], (std::vector<int32_t>{7, 7}));
            EXPECT_EQ(views[1], (std::vector<int32_t>{0x8002, 7}));
            EXPECT_EQ(views[2], (std::vector<int32_t>{0x0003, 7}));
            EXPECT_EQ(frames[0].ImageNumber, 0x8003);  // a sprite's frames name their pictures per view
        } else {
            EXPECT_EQ(frames[0].ImageNumber, 7);
            EXPECT_EQ(frames[1].ImageNumber, 0x8002);
            EXPECT_EQ(frames[2].ImageNumber, 0x0003);
        }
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
    const int32_t slots[] = {world::AllocateShapeSlot(), world::AllocateShapeSlot(), world::AllocateShapeSlot()};
    world::SetShapeByIndex(slots[0], &first.shape);
    world::SetShapeByIndex(slots[1], &second.shape);
    world::SetShapeByIndex(slots[2], &nameless.shape);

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

// A sprite's one animation as the level loader builds it: a sequence of two views a frame, mirrored
// views sharing a block, and a last frame sharing the first one's views.
struct TestSprite {
    TestSprite() : shape({Polygon(5, 0, level::kSpritePolygonFlags)}) {
        const int32_t pairs[4][2] = {{0, 0}, {0, 7 << 16}, {7 << 16, 7 << 16}, {7 << 16, 0}};
        for (world::SpriteViewBlock* b : {&opaque, &empty}) {
            std::copy(&pairs[0][0], &pairs[0][0] + 8, &b->Pairs[0][0]);
            for (auto& offset : b->Offsets) offset[0] = offset[1] = 100;
        }
        std::copy(&pairs[0][0], &pairs[0][0] + 8, plainPairs);
        frames[0].Views = views[0], frames[0].ViewImages = images[0];
        frames[1] = frames[0];
        frames[2].Views = views[1], frames[2].ViewImages = images[1];
        frames[3].Pairs = plainPairs, frames[3].PairCount = 4, frames[3].ImageNumber = 0;
        frames[4].Pairs = plainPairs, frames[4].PairCount = 3;  // a triangle: nothing after its pairs
        sequence.FrameCount = 5;
        sequence.Frames = frames;
        sequence.ViewCount = 2;
        list.SequenceCount = 1;
        list.Sequences = sequences;
        uvTable[0] = world::TxAnimListEntry(&list);
        shape.shape.UVTable = uvTable;
        shape.shape.Flags = level::kSpriteShapeFlags;
    }
    world::SpriteViewBlock opaque, empty;
    world::SpriteViewBlock* views[2][2] = {{&opaque, &opaque}, {&empty, nullptr}};
    int32_t images[2][2] = {{0, 0}, {1, -1}};
    int32_t plainPairs[8] = {};
    world::TxAnimFrame frames[5];
    world::TxAnimSequence sequence;
    world::TxAnimSequence* sequences[2] = {&sequence, nullptr};
    world::TxAnimList list;
    int32_t* uvTable[1] = {};
    TestShape shape;
};

TEST_F(ShapeTexturesTest, SpriteFramesAreTrimmedToTheirOpaquePixels) {
    // An 8x8 image whose opaque pixels fill columns 1..3 and rows 1..6, and an empty one.
    std::vector<uint8_t> opaque(64, 0), empty(64, 0);
    for (int y = 1; y <= 6; ++y)
        for (int x = 1; x <= 3; ++x) opaque[static_cast<size_t>(y * 8 + x)] = 5;
    for (std::vector<uint8_t>* pixels : {&opaque, &empty}) {
        ImageHeader* header = AllocateImageHeader();
        header->ImageWidth = header->ImageHeight = 8;
        header->ImagePtr = pixels->data();
    }
    TestSprite sprite;
    FitSpriteFramesToImages(&sprite.shape.shape);
    // The quad runs from -8 to 8; the shared block is fitted once, not again from its own fitted box.
    const int32_t fitted[16] = {1 << 16, 1 << 16, 1 << 16, 6 << 16, 3 << 16, 6 << 16, 3 << 16, 1 << 16,
                                -5, -5, -5, 5, -1, 5, -1, -5};
    const int32_t kept[16] = {0, 0, 0, 7 << 16, 7 << 16, 7 << 16, 7 << 16, 0, -8, -8, -8, 8, 8, 8, 8, -8};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ((&sprite.opaque.Pairs[0][0])[i], fitted[i]) << i;
        EXPECT_EQ((&sprite.opaque.Offsets[0][0])[i], fitted[8 + i]) << i;
        EXPECT_EQ((&sprite.empty.Pairs[0][0])[i], kept[i]) << i;
        EXPECT_EQ((&sprite.empty.Offsets[0][0])[i], kept[8 + i]) << i;
        // A frame without views has only its pairs, and they are trimmed.
        EXPECT_EQ(sprite.plainPairs[i], fitted[i]) << i;
    }
    const int32_t corners[] = {0, 0, 0, 7 << 16, 7 << 16, 7 << 16, 7 << 16, 0};
    EXPECT_EQ(FindOpaqueImageBox(nullptr, corners, 4).right, 7);
    EXPECT_EQ(FindOpaqueImageBox(GetImageHeader(0), nullptr, 4).right, 0);
    EXPECT_EQ(MulDiv64(1 << 30, 8, 1 << 20), 1 << 13);
    EXPECT_EQ(MulDiv64(5, 5, 0), 0);
    EXPECT_EQ(MulDiv64(1 << 30, 1 << 30, 1), std::numeric_limits<int32_t>::max());
    for (int32_t i = 0; i < 2; ++i) GetImageHeader(i)->ImagePtr = nullptr;  // the test owns the pixels
}

TEST_F(ShapeTexturesTest, LoadingFitsOnlySpritesThatAskForIt) {
    for (const uint32_t flags : {level::kSpriteShapeFlags, level::kSpriteShapeFlags & ~0x8000u}) {
        world::ResetMainShapeList();
        world::InitialiseMainShapeList();
        TestSprite sprite;
        sprite.shape.shape.Flags = flags;
        world::SetShapeByIndex(world::AllocateShapeSlot(), &sprite.shape.shape);
        LoadShapeTextures();
        // No image is left to look at, so the corners only take the quad's.
        EXPECT_EQ(sprite.opaque.Offsets[0][0], flags == level::kSpriteShapeFlags ? -8 : 100) << flags;
        EXPECT_EQ(sprite.opaque.Pairs[1][1], 7 << 16);
    }
}

}  // namespace
}  // namespace kov::render

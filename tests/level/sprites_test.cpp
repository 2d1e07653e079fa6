// Sprites into engine shapes: the quadrilateral, its action list and views, and the sprites refused
// without leaving a slot or a name behind.
#include "level/sprites.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <string>

#include "chunks/bitmap_names.h"
#include "chunks/rif_file.h"
#include "chunks/sprite.h"
#include "level/rif_handle.h"
#include "level/rif_load.h"
#include "tests/level/level_builder.h"
#include "world/engine_shape.h"
#include "world/shape_registry.h"

namespace kov::test {
namespace {

using chunks::SpriteActionChunk;
using chunks::SpriteActionFrame;
using world::EngineShape;

// Builds a small chunk tree for one sprite in memory, turns it into an engine shape with
// LoadSpriteShape and checks what came out. The fixture's constructor makes a complete sprite
// without actions; a case then adds actions, changes chunks or deletes them before it loads,
// because the loader reads the tree as it stands at that call. Results are read back through the
// shape registry by number or by name, and the animation data through the shape's first UV table
// entry. The refused cases reuse the same fixture and compare slot numbers before and after a
// failed load.
class SpriteTest : public LevelTest {
protected:
    // The chunks are made with plain new and attach to the parent passed to them; the handle's
    // unique_ptr holds just the root. The raw pointers kept in the fixture are therefore borrowed,
    // and a case may delete a child to take it out of the sprite.
    SpriteTest() {
        handle_.fileChunk = std::make_unique<chunks::RifFileChunk>();
        auto* list = new chunks::SpriteListChunk(handle_.fileChunk.get());
        sprite_ = new chunks::SpriteChunk(list);
        (new chunks::RifNameChunk(sprite_))->name = "flame";
        bitmaps_ = new chunks::ExternalBitmapListChunk(sprite_);
        for (int32_t i = 0; i < 3; ++i) {
            chunks::BitmapNameEntry entry("flame" + std::to_string(i) + ".bmp");
            // The index ties a name to the bitmap number that an action frame stores, so
            // frame.bitmap 0 to 2 can be resolved.
            entry.index = i;
            bitmaps_->entries.AddEntry(entry);
        }
        size_ = new chunks::SpriteSizeChunk(sprite_);
        // The fractions are there to show truncation: 300.7 must become 300 and 450.2 must become
        // 450. The radius is a separate number that the shape takes over unchanged.
        size_->halfWidth = 300.7;
        size_->halfHeight = 450.2;
        size_->radius = 541;
        scales_ = new chunks::SpriteBitmapScaleChunk(sprite_);
        // The chunk holds scales as raw 32-bit words, hence the bit_cast; a numeric conversion
        // would store 2 instead of the bits of 2.0f. The position in the list is the bitmap
        // number: bitmap 0 has scale 2, bitmap 1 has 0.5, bitmap 2 has 1.
        for (float scale : {2.0f, 0.5f, 1.0f}) scales_->scales.push_back(std::bit_cast<uint32_t>(scale));
        pc_ = new chunks::SpritePCDataChunk(sprite_);
    }
    // The shapes go back through the handle first and the main list is reset after that. handle_
    // is still whole here, since members are destroyed after this body has run.
    ~SpriteTest() override {
        level::ReleaseRifShapes(&handle_);
        world::ResetMainShapeList();
    }

    // An action whose frame record of direction d, sub-view s and frame f has bitmap f % 3 and hotspot
    // (10 d + s, f), its corners (100 d + k, 10 k) for k = 0..3.
    SpriteActionChunk* Action(int32_t number, int32_t directions, int32_t subViews, int32_t frames, int32_t flags = 0,
                              int32_t frameTime = 0) {
        // The action hangs under the platform data chunk, not directly under the sprite, so
        // removing that chunk takes the actions out of reach as well.
        auto* action = new SpriteActionChunk(pc_);
        action->action = number;
        action->directions = directions;
        action->subViews = subViews;
        action->frameCount = frames;
        action->flags = flags;
        action->frameTime = frameTime;
        // Frames are stored by direction, then sub-view, then frame, so a record sits at (d *
        // subViews + s) * frames + f. With 8 directions, 1 sub-view and 1 frame, direction 3 is
        // record 3. A count of zero directions or sub-views stores no record, whatever frameCount
        // says.
        for (int32_t d = 0; d < directions; ++d)
            for (int32_t s = 0; s < subViews; ++s)
                for (int32_t f = 0; f < frames; ++f) {
                    SpriteActionFrame frame;
                    frame.bitmap = f % 3;
                    frame.hotspotX = 10 * d + s;
                    frame.hotspotY = f;
                    for (int k = 0; k < 4; ++k) {
                        frame.corners[k][0] = 100 * d + k;
                        frame.corners[k][1] = 10 * k;
                    }
                    action->frames.push_back(frame);
                }
        return action;
    }

    // The first UV table entry of a sprite shape leads to its animation list instead of to plain
    // texture coordinates. The shape must be a loaded sprite; null is not checked, so callers
    // assert the shape first.
    const world::TxAnimList* Actions(const EngineShape* shape) {
        return world::TxAnimListOfEntry(shape->UVTable[0]);
    }

    level::RifHandle handle_;
    chunks::SpriteChunk* sprite_ = nullptr;
    chunks::ExternalBitmapListChunk* bitmaps_ = nullptr;
    chunks::SpriteSizeChunk* size_ = nullptr;
    chunks::SpriteBitmapScaleChunk* scales_ = nullptr;
    chunks::SpritePCDataChunk* pc_ = nullptr;
};

TEST_F(SpriteTest, ASpriteIsOneCameraFacingQuadrilateralFoundByItsName) {
    size_->flags = 3;
    Action(0, 1, 1, 2);
    const int32_t number = level::LoadSpriteShape(&handle_, sprite_, 0);
    ASSERT_GE(number, world::kBuiltInShapeCount);
    // The name was stored as "flame", so finding it as "FLAME" shows that the lookup ignores case.
    EXPECT_EQ(world::FindShapeNumberByName("FLAME"), number);
    EXPECT_EQ(handle_.shapeList.Count(), 1);
    const EngineShape* shape = world::GetShapeByIndex(number);
    EXPECT_EQ(shape->PointCount, 4);
    EXPECT_EQ(shape->PolygonCount, 1);
    EXPECT_EQ(shape->Flags, level::kSpriteShapeFlags | world::kShapeDrawTypesSet);
    EXPECT_EQ(shape->Radius, 541);
    // Without "SPREXTEN": plus and minus the half sizes, truncated; the depth is 501 each way.
    EXPECT_EQ(shape->MaxX, 300);
    EXPECT_EQ(shape->MinX, -300);
    EXPECT_EQ(shape->MaxY, 450);
    EXPECT_EQ(shape->MinY, -450);
    EXPECT_EQ(shape->MaxZ, 501);
    EXPECT_EQ(shape->MinZ, -501);
    // The corners run from right and low y through right and high y to the left side, all at z 0.
    // The depth of 501 belongs to the bounds and not to the points.
    EXPECT_EQ(shape->Points()[0], (shell::Vector3{300, -450, 0}));
    EXPECT_EQ(shape->Points()[1], (shell::Vector3{300, 450, 0}));
    EXPECT_EQ(shape->Points()[2], (shell::Vector3{-300, 450, 0}));
    EXPECT_EQ(shape->Points()[3], (shell::Vector3{-300, -450, 0}));
    EXPECT_EQ(shape->VertexNormals()[3], (shell::Vector3{0, 0, 65536}));
    EXPECT_EQ(shape->PolygonNormals()[0], (shell::Vector3{0, 0, 65536}));
    const world::EnginePolygon& polygon = *shape->Polygon(0);
    EXPECT_TRUE(world::IsTexturedDrawType(polygon.DrawType));
    // Size flag bits 0 and 1 add polygon flags 2 and 0x10.
    EXPECT_EQ(polygon.Flags & ~world::kPolygonDrawFlags, level::kSpritePolygonFlags | 0x2 | 0x10);
    EXPECT_EQ(polygon.VertexCount(), 4);
    const int32_t opcodes[6] = {14, 2, 1, 3, 4, 7};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(shape->Instructions->Items[i].Opcode, opcodes[i]);
    // The registry's way to a polygon's animation and the fixture's way through the UV table must
    // end at the same list.
    EXPECT_EQ(world::GetShapePolygonTxAnim(shape, 0), Actions(shape));
}

// The size chunk is still present with its 300 and 450, so these bounds can only come from the
// extents. Conversion drops the fraction towards zero: -12.9 gives -12, where rounding down would
// give -13, and 50.9 gives 50.
TEST_F(SpriteTest, TheExtentsChunkWinsOverTheSize) {
    auto* extents = new chunks::SpriteExtentsChunk(sprite_);
    extents->minX = -12.9;
    extents->maxX = 30.5;
    extents->minY = -40.1;
    extents->maxY = 50.9;
    const EngineShape* shape = world::GetShapeByIndex(level::LoadSpriteShape(&handle_, sprite_, 0));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->MaxX, 30);
    EXPECT_EQ(shape->MinX, -12);
    EXPECT_EQ(shape->MaxY, 50);
    EXPECT_EQ(shape->MinY, -40);
}

// The actions are added highest first to show that the list is indexed by action number and not by
// order of storage. Numbers 2 and 0 give three sequences; number 1 gets an empty record, so an
// index up to the highest action can be followed without a null check on the sequence.
TEST_F(SpriteTest, EveryActionNumberUpToTheHighestHasARecord) {
    Action(2, 1, 1, 3, 0, 100);
    Action(0, 1, 1, 2, 0, 0);
    const EngineShape* shape = world::GetShapeByIndex(level::LoadSpriteShape(&handle_, sprite_, 0));
    ASSERT_NE(shape, nullptr);
    const world::TxAnimList& list = *Actions(shape);
    ASSERT_EQ(list.SequenceCount, 3);
    // The pointer array has one entry more than SequenceCount, and that entry is null.
    EXPECT_EQ(list.Sequences[3], nullptr);
    const world::TxAnimSequence& missing = *list.Sequences[1];
    EXPECT_EQ(missing.Flags, 0u);
    EXPECT_EQ(missing.FrameCount, 0);
    EXPECT_EQ(missing.Frames, nullptr);
    struct Expected {
        int32_t action, frames, rate;
    };
    // Frame counts are one above what was stored: 2 becomes 3 and 3 becomes 4. Speeds are 16.16
    // values: a frame time of 100 gives 655360, which is 10.0 or 1000 / 100, while a frame time of
    // 0 falls back to 0x80000, which is 8.0, so there is no division by zero.
    for (const Expected& e : {Expected{0, 3, 0x80000}, Expected{2, 4, 655360}}) {
        const world::TxAnimSequence& s = *list.Sequences[e.action];
        EXPECT_EQ(s.Flags, 1u);
        EXPECT_EQ(s.FrameCount, e.frames);
        // The last position is the index of the added frame in 16.16: for 3 frames it is 2 << 16.
        EXPECT_EQ(s.LastFramePosition, (e.frames - 1) << 16);
        EXPECT_EQ(s.Speed, e.rate);
        // The extra last frame shows frame 0 again.
        EXPECT_EQ(s.Frames[e.frames - 1].Views, s.Frames[0].Views);
        // One direction: a view a sub-view, the direction shift 12.
        EXPECT_EQ(s.ViewCount, 1);
        EXPECT_EQ(s.DirectionShift, 12);
        EXPECT_EQ(s.SubViewShift, 11);
    }
}

// Eight directions spread over 16 views: direction d fills view 2d and the one before it, wrapping
// at 0, so direction 0 reaches view 15. The direction shift follows the view count: 4096 >> 8 is
// 16 here, as 4096 >> 12 is 1 for a single view.
TEST_F(SpriteTest, EachStoredDirectionServesTwoViewsAndTheSecondHalfMayBeMirrored) {
    Action(0, 8, 1, 1, SpriteActionChunk::kMirrorFlag);
    const EngineShape* shape = world::GetShapeByIndex(level::LoadSpriteShape(&handle_, sprite_, 0));
    ASSERT_NE(shape, nullptr);
    const world::TxAnimSequence& s = *Actions(shape)->Sequences[0];
    EXPECT_EQ(s.ViewCount, 16);
    EXPECT_EQ(s.DirectionShift, 8);
    const world::TxAnimFrame& frame = s.Frames[0];
    EXPECT_EQ(frame.PairCount, 4);
    // Direction 3 fills views 6 and 5 with one block; direction 0 views 0 and 15.
    EXPECT_EQ(frame.Views[6], frame.Views[5]);
    EXPECT_EQ(frame.Views[0], frame.Views[15]);
    const world::SpriteViewBlock& plain = *frame.Views[6];
    // Bitmap 0 has scale 2: corner k of direction 3 at (300 + k, 10 k), hotspot (30, 0).
    EXPECT_EQ(plain.Pairs[1][0], 301 << 16);
    EXPECT_EQ(plain.Pairs[1][1], 10 << 16);
    EXPECT_EQ(plain.Offsets[1][0], (301 - 30) * 2);
    EXPECT_EQ(plain.Offsets[1][1], 10 * 2);
    // Directions 5, 6 and 7 are stored mirrored: corners in reverse, x offsets from the other side.
    for (int32_t direction = 0; direction < 8; ++direction) {
        const world::SpriteViewBlock& block = *frame.Views[2 * direction];
        // Direction 4 is still plain, the mirrored ones start one past half of 8. Plain direction
        // 4 starts with corner 0: (400 - 40) * 2 = 720. Mirrored direction 5 starts with corner 3
        // and swaps the subtraction: (50 - 503) * 2 = -906.
        const bool mirrored = direction >= 5;
        const int32_t corner = mirrored ? 3 : 0;
        EXPECT_EQ(block.Pairs[0][0], (100 * direction + corner) << 16) << direction;
        EXPECT_EQ(block.Offsets[0][0], (mirrored ? 10 * direction - (100 * direction + 3) : 100 * direction - 10 * direction) * 2)
            << direction;
    }
    // No image of the list was found: every view shows none.
    for (int32_t view = 0; view < 16; ++view) EXPECT_EQ(frame.ViewImages[view], -1);
}

// Sprites that cannot be made give their slot back and leave no name.
struct RefusedCase {
    // Becomes the last part of the generated test name, so it must consist of letters and digits
    // and be unique in the list.
    std::string name;
    // Runs on the finished sprite just before loading, after an action has been added.
    std::function<void(chunks::SpriteChunk&)> damage;
};

class RefusedSpriteTest : public SpriteTest, public ::testing::WithParamInterface<RefusedCase> {};

// Taking a slot and giving it back reveals which number the allocator hands out next. If the
// failed load kept its slot, the last allocation would return another number. This rests on
// nothing else taking a slot between the two allocations.
TEST_P(RefusedSpriteTest, LeavesNoSlotAndNoName) {
    Action(0, 1, 1, 2);
    GetParam().damage(*sprite_);
    const int32_t before = world::AllocateShapeSlot();
    world::FreeShapeSlot(before);
    EXPECT_EQ(level::LoadSpriteShape(&handle_, sprite_, 0), -1);
    EXPECT_EQ(world::FindShapeNumberByName("flame"), -1);
    EXPECT_EQ(handle_.shapeList.Count(), 0);
    EXPECT_EQ(world::AllocateShapeSlot(), before);
}

template <class T>
void Remove(chunks::SpriteChunk& sprite) {
    // FindChild returns a borrowed pointer. Deleting the chunk is what removes it from the sprite
    // that the loader then walks.
    delete sprite.FindChild<T>();
}

// The missing bitmap list is a reason to refuse only because the body added an action with frames
// that name bitmaps; without actions the same sprite loads.
INSTANTIATE_TEST_SUITE_P(
    Damaged, RefusedSpriteTest,
    ::testing::Values(RefusedCase{"NoPlatformData", Remove<chunks::SpritePCDataChunk>},
                      RefusedCase{"NoSize", Remove<chunks::SpriteSizeChunk>},
                      RefusedCase{"NoBitmapScales", Remove<chunks::SpriteBitmapScaleChunk>},
                      RefusedCase{"ActionsWithoutABitmapList", Remove<chunks::ExternalBitmapListChunk>}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(SpriteTest, ASpriteWithoutActionsNeedsNoBitmapList) {
    delete bitmaps_;
    const int32_t number = level::LoadSpriteShape(&handle_, sprite_, 0);
    ASSERT_GE(number, 0);
    // The shape still carries an animation list, an empty one, so code that follows the UV table
    // entry finds a list and not null.
    EXPECT_EQ(Actions(world::GetShapeByIndex(number))->SequenceCount, 0);
}

// Both actions claim 3 frames but store no records, one for lack of sub-views, the other for lack
// of directions. The sequences must report 0 frames, not 3 or the usual 3 + 1, or a reader would
// step into frames that do not exist.
TEST_F(SpriteTest, AnActionWithoutFramesKeepsNone) {
    Action(0, 4, 0, 3);
    Action(1, 0, 2, 3);
    const EngineShape* shape = world::GetShapeByIndex(level::LoadSpriteShape(&handle_, sprite_, 0));
    ASSERT_NE(shape, nullptr);
    for (int32_t a = 0; a < 2; ++a) EXPECT_EQ(Actions(shape)->Sequences[a]->FrameCount, 0) << a;
}

}  // namespace
}  // namespace kov::test

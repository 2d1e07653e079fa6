// The demo level's animated shape, animated surface and sprite as the game loads them from build/data,
// checked against the level's text source, and still whole after the level is left and loaded again.
#include <gtest/gtest.h>

#include <string>

#include "chunks/sprite.h"
#include "level/current_level.h"
#include "level/environment_names.h"
#include "level/rif_load.h"
#include "level/shape_animation.h"
#include "level/sprites.h"
#include "tests/level/demo_level_fixture.h"
#include "world/engine_shape.h"
#include "world/shape_registry.h"

namespace kov::test {
namespace {

// Loads the demo level through the game's own calls and compares the animated shape, the animated
// room surface and the sprite in the engine's tables with the parsed level source. Each check
// finds its shape afresh, by name or through the room's module, so the same three run unchanged
// before and after the level change. A failed ASSERT leaves only the check it stands in, and the
// test goes on to the next one.
class DemoAnimationsTest : public DemoLevelFixture {
protected:
    // The beacon's frames: frame f lifts the box's top by rise x f / frames.
    void CheckBeacon(const levelkit::LevelDescription& source) {
        // With no break in the loop, the last shape of this name is taken. The pointer leads into
        // source, which has to outlive its use.
        const levelkit::ShapeDesc* desc = nullptr;
        for (const levelkit::ShapeDesc& shape : source.shapes)
            if (shape.name == "beacon") desc = &shape;
        ASSERT_NE(desc, nullptr);
        const world::EngineShape* shape = world::GetShapeByIndex(world::FindShapeNumberByName("beacon1"));
        ASSERT_NE(shape, nullptr);
        ASSERT_NE(shape->Animation, nullptr);
        ASSERT_EQ(shape->Animation->SequenceCount, 1);
        const world::ShapeAnimSequence& sequence = shape->Animation->Sequences[0];
        ASSERT_EQ(sequence.FrameCount, desc->animationFrames);
        const double scale = level::LevelScaleFactor();
        for (int32_t f = 0; f < sequence.FrameCount; ++f) {
            // Up is negative y, so the box's top is its smallest y.
            int32_t top = 0;
            for (int32_t i = 0; i < shape->PointCount; ++i) top = std::min(top, sequence.Frames[f].Points[i].y);
            // A rise of 1000 over 4 frames gives 0, 250, 500 and 750: the last frame stops one
            // step short of the full rise. The fraction is dropped before scaling and again after
            // it.
            const double rise = static_cast<double>(desc->animationRise) * f / desc->animationFrames;
            EXPECT_EQ(top, static_cast<int32_t>((-desc->size.y - static_cast<int32_t>(rise)) * scale)) << f;
        }
        // A freshly loaded shape stands in its first frame.
        EXPECT_EQ(shape->Points(), sequence.Frames[0].Points);
        // The sequence's bounds must reach at least as high as the box at rest, which means a MinY
        // no greater than the negated height.
        EXPECT_LE(sequence.MinY, -desc->size.y);
    }

    void CheckSurface(const levelkit::LevelDescription& source) {
        const levelkit::RoomDesc* room = nullptr;
        for (const levelkit::RoomDesc& r : source.rooms)
            if (r.animation) room = &r;
        ASSERT_NE(room, nullptr);
        world::Module* module = FindModule(room->name);
        ASSERT_NE(module, nullptr);
        const world::EngineShape* shape = world::GetShapeByIndex(module->MapBlockPtr->ShapeIndex);
        ASSERT_NE(shape, nullptr);
        EXPECT_NE(shape->Flags & world::kShapeHasTextureAnimations, 0u);
        // Polygons without an animation are skipped, so this count keeps the check from passing
        // when none has one.
        int32_t animated = 0;
        for (int32_t i = 0; i < shape->PolygonCount; ++i) {
            const world::TxAnimList* list = world::GetShapePolygonTxAnim(shape, i);
            if (!list) continue;
            ++animated;
            ASSERT_EQ(list->SequenceCount, 1);
            const world::TxAnimSequence& s = *list->Sequences[0];
            const auto pictures = static_cast<int32_t>(room->animation->textures.size());
            // The sequence may hold more frames than there are pictures; only the first ones, one
            // for each picture, are looked at.
            ASSERT_GE(s.FrameCount, pictures);
            // Every picture is a loaded image, each frame its own.
            for (int32_t f = 0; f < pictures; ++f) {
                EXPECT_NE(s.Frames[f].ImageNumber, -1) << f;
                // Only neighbouring frames are compared, so an image may return later in the
                // sequence.
                if (f > 0) {
                    EXPECT_NE(s.Frames[f].ImageNumber, s.Frames[f - 1].ImageNumber);
                }
            }
        }
        EXPECT_GT(animated, 0);
    }

    void CheckSprite(const levelkit::LevelDescription& source) {
        ASSERT_FALSE(source.sprites.empty());
        const levelkit::SpriteDesc& desc = source.sprites[0];
        const world::EngineShape* shape = world::GetShapeByIndex(world::FindShapeNumberByName(desc.name.c_str()));
        ASSERT_NE(shape, nullptr);
        // The extents are half the size in whole numbers: a width of 101 gives 50.
        EXPECT_EQ(shape->MaxX, desc.width / 2);
        EXPECT_EQ(shape->MaxY, desc.height / 2);
        const world::TxAnimList* actions = world::GetShapePolygonTxAnim(shape, 0);
        ASSERT_NE(actions, nullptr);
        ASSERT_EQ(actions->SequenceCount, 1);
        const world::TxAnimSequence& action = *actions->Sequences[0];
        // The action has one frame more than the source has pictures: 3 pictures make 4 frames.
        // The loop below covers the extra frame too, which must also have an image and a view.
        EXPECT_EQ(action.FrameCount, static_cast<int32_t>(desc.pictures.size()) + 1);
        EXPECT_EQ(action.Speed, chunks::SpriteFrameRate(desc.frameTime));
        ASSERT_EQ(action.ViewCount, 1);
        for (int32_t f = 0; f < action.FrameCount; ++f) {
            EXPECT_NE(action.Frames[f].ViewImages[0], -1) << f;
            ASSERT_NE(action.Frames[f].Views[0], nullptr);
        }
    }
};

TEST_F(DemoAnimationsTest, TheAnimatedShapeSurfaceAndSpriteLoadAndSurviveALevelChange) {
    Start("demo");
    const levelkit::LevelDescription source = ReadSource("demo");
    CheckBeacon(source);
    CheckSurface(source);
    CheckSprite(source);
    // Away and back: the level's shapes go and are made again; nothing may point at the old ones.
    for (const char* next : {"demo_ring", "demo"}) {
        // A list doesn't move its strings as it grows, so pointers from earlier c_str() calls stay
        // good.
        names_.push_back(next);
        level::SetFirstEnvironmentName(names_.back().c_str());
        // Environment 0 is the one just named, so the name must be set before this call.
        level::ChangeToLevel(0);
        level::InitialiseChangedLevel();
    }
    CheckBeacon(source);
    CheckSurface(source);
    CheckSprite(source);
}

}  // namespace
}  // namespace kov::test

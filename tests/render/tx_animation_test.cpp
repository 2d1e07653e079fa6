// Texture animations at draw time: controls stepping, the current picture of a sequence (blended,
// turned, scaled), the sprite view facing the camera, and the demo reactor's animated screen set up
// from its level data and stepped through its frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "level/shape_animation.h"
#include "level/sprites.h"
#include "render/view_transform.h"
#include "render/tx_animation.h"
#include "tests/level/demo_level_fixture.h"
#include "world/display_block.h"
#include "world/engine_shape.h"

namespace kov::test {
namespace {

using render::ComputeTxAnimCoordinates;
using render::StepTxAnimControl;
using render::TxAnimPicture;

// Checks how texture animations move and what they show, first on hand-built data and then on a
// shape from the demo level. Positions, coordinates and scales are 16.16 fixed point, so this
// constant stands for one whole frame, one texel or a scale of one. Stepping moves a control's
// position by the frame time; a sequence's own position then selects or blends its frames into a
// picture of coordinate pairs and an image number. The tables check stepping, pictures and sprite
// views apart from one another, and the last test joins stepping to drawing through a display
// block.
constexpr int32_t kOne = 0x10000;

// ---- Stepping ----

struct StepCase {
    const char* name;
    uint32_t flags;
    // Position and length count 16.16 frames, speed 16.16 frames a second and frame time 16.16
    // seconds. A step is therefore speed times frame time shifted down by 16: 0x20000 * 0x8000 >>
    // 16 = 0x10000, one frame.
    int32_t position, length, speed, frameTime;
    int32_t expected;
};

class StepTxAnimControlTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTxAnimControlTest, MovesThePositionWithinItsLength) {
    const StepCase& c = GetParam();
    world::TxAnimBlock control;
    control.Flags = c.flags;
    control.CurrentPosition = c.position;
    control.Length = c.length;
    control.Speed = c.speed;
    StepTxAnimControl(control, c.frameTime);
    EXPECT_EQ(control.CurrentPosition, c.expected);
}

constexpr uint32_t kRun = world::kTxAnimRunning;
constexpr uint32_t kBack = world::kTxAnimBackwards;
constexpr uint32_t kStop = world::kTxAnimStopAtEnd;

// Wrapping needs a remainder, not a single subtraction: 100 frames on in a length of 3 leaves 1.
// The product needs 64 bits: INT32_MAX squared and shifted down by 16 is 2^30 - 1 whole frames, a
// multiple of 3, so the last case ends at 0. A position below zero is brought back even at speed
// 0, -1 becoming 2. The case names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, StepTxAnimControlTest,
    ::testing::Values(
        // Two frames a second for half a second: one frame on.
        StepCase{"Forwards", kRun, 0, 3 * kOne, 2 * kOne, kOne / 2, kOne},
        StepCase{"NotRunning", 0, kOne, 3 * kOne, 2 * kOne, kOne / 2, kOne},
        StepCase{"WrapsPastTheEnd", kRun, 2 * kOne + kOne / 2, 3 * kOne, 2 * kOne, kOne / 2, kOne / 2},
        StepCase{"WrapsManyTurnsAtOnce", kRun, 0, 3 * kOne, 100 * kOne, kOne, kOne},
        StepCase{"StopsAtTheEnd", kRun | kStop, 2 * kOne + kOne / 2, 3 * kOne, 2 * kOne, kOne / 2, 3 * kOne},
        StepCase{"Backwards", kRun | kBack, 2 * kOne, 3 * kOne, 2 * kOne, kOne / 2, kOne},
        StepCase{"BackwardsWrapsBelowZero", kRun | kBack, kOne / 2, 3 * kOne, 2 * kOne, kOne / 2, 2 * kOne + kOne / 2},
        StepCase{"BackwardsStopsAtZero", kRun | kBack | kStop, kOne / 2, 3 * kOne, 2 * kOne, kOne / 2, 0},
        // Damaged data: nothing loops, nothing leaves the length.
        StepCase{"ZeroSpeedStays", kRun, kOne, 3 * kOne, 0, kOne, kOne},
        StepCase{"NegativeSpeedStays", kRun, kOne, 3 * kOne, -5 * kOne, kOne, kOne},
        StepCase{"NegativeFrameTimeStays", kRun, kOne, 3 * kOne, 2 * kOne, -kOne, kOne},
        StepCase{"ZeroLengthHoldsAtZero", kRun, kOne, 0, 2 * kOne, kOne, 0},
        StepCase{"NegativeLengthHoldsAtZero", kRun, kOne, -kOne, 2 * kOne, kOne, 0},
        StepCase{"PositionBelowZeroComesBack", kRun, -kOne, 3 * kOne, 0, kOne, 2 * kOne},
        StepCase{"HugeSpeedStaysInside", kRun, 0, 3 * kOne, INT32_MAX, INT32_MAX, (int32_t)((((int64_t)INT32_MAX * INT32_MAX) >> 16) % (3 * kOne))}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The current picture ----

// A sequence of frames with three pairs each; the pairs of frame f are (f, 2f), (10 + f, 0), (0, 10 + f)
// texels in 16.16, its image 100 + f.
struct Sequence {
    // The record and its frames hold raw pointers into the two vectors. Both therefore get their
    // full size before the loop and must not grow later, and a copy of a Sequence would still
    // point into the storage of the one it was copied from.
    explicit Sequence(int32_t frames) : frames_(static_cast<size_t>(frames)), pairs_(static_cast<size_t>(frames)) {
        for (int32_t f = 0; f < frames; ++f) {
            // With a PairCount of 3 only the first six numbers count; the last two are room for a
            // fourth pair. The values rise evenly with f, so a blend halfway between two frames is
            // easy to work out by hand.
            pairs_[f] = {f * kOne, 2 * f * kOne, (10 + f) * kOne, 0, 0, (10 + f) * kOne, 0, 0};
            frames_[f].PairCount = 3;
            frames_[f].Pairs = pairs_[f].data();
            frames_[f].ImageNumber = 100 + f;
        }
        record.FrameCount = frames;
        record.Frames = frames_.data();
    }
    std::vector<world::TxAnimFrame> frames_;
    std::vector<std::array<int32_t, 8>> pairs_;
    world::TxAnimSequence record;
};

struct PictureCase {
    const char* name;
    uint32_t flags;
    int32_t position;
    // Frame 0 turned and scaled; frame 1's angle.
    int32_t angle0, angle1, scale0;
    // The point, in 16.16 texels, that turning and scaling leave in place.
    int32_t centreU, centreV;
    int32_t image;
    std::array<int32_t, 6> pairs;  // in 1/256 texel
};

class ComputeTxAnimCoordinatesTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ComputeTxAnimCoordinatesTest, GivesTheFramesPairsAndImage) {
    const PictureCase& c = GetParam();
    Sequence s(3);
    s.record.Flags = c.flags;
    s.record.Position = c.position;
    for (world::TxAnimFrame& f : s.frames_) {
        // Every frame and both pairs of words get the same centre, so a blend does not move it and
        // the expected pairs follow from a turn or scale about one point.
        f.Words[0] = f.Words[2] = c.centreU;
        f.Words[1] = f.Words[3] = c.centreV;
    }
    s.frames_[0].Word0 = c.angle0;
    s.frames_[1].Word0 = c.angle1;
    // Frames 1 and 2 keep the default scale, which the cases from frame 1 on expect to leave the
    // pairs as they are.
    s.frames_[0].Scale = c.scale0;
    TxAnimPicture picture;
    ASSERT_TRUE(ComputeTxAnimCoordinates(s.record, picture));
    EXPECT_EQ(picture.Image, c.image);
    ASSERT_EQ(picture.PairCount, 3);
    // A turn can come out just short: 10 texels times 65535 / 65536 is 655350, and shifted down by
    // 8 that is 2559, not 2560.
    for (int i = 0; i < 3; ++i) {
        // Within a 256th of a texel: the sine table's quarter turn is 65535.
        EXPECT_NEAR(picture.Pairs[i][0] >> 8, c.pairs[2 * i], 1) << i;
        EXPECT_NEAR(picture.Pairs[i][1] >> 8, c.pairs[2 * i + 1], 1) << i;
    }
}

constexpr uint32_t kBlend = render::kTxAnimInterpolate;
constexpr int32_t T = 256;  // a texel in the table's unit

// At position 1.5 the blend takes half each of frames 1 and 2, so the first pair is (1.5, 3)
// texels, while the image stays that of the whole frame, 101. A full turn has 4096 steps. About
// (10, 0) the point (0, 0) lies at (-10, 0), turns to (0, -10) and ends at (10, -10). From 3584 to
// 512 the short way is 1024 steps, so halfway is 4096, the same as 0; a plain average would give
// 2048, half a turn.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComputeTxAnimCoordinatesTest,
    ::testing::Values(
        PictureCase{"FrameOne", 0, kOne, 0, 0, kOne, 0, 0, 101, {1 * T, 2 * T, 11 * T, 0, 0, 11 * T}},
        // Without the blend flag a fraction shows its frame.
        PictureCase{"HalfWayUnblended", 0, kOne + kOne / 2, 0, 0, kOne, 0, 0, 101, {1 * T, 2 * T, 11 * T, 0, 0, 11 * T}},
        PictureCase{"HalfWayBlended", kBlend, kOne + kOne / 2, 0, 0, kOne, 0, 0, 101,
                    {T + T / 2, 3 * T, 11 * T + T / 2, 0, 0, 11 * T + T / 2}},
        // No position lies past the last frame, so nothing blends beyond it.
        PictureCase{"PastTheLastIsHeldThere", kBlend, 2 * kOne + kOne / 2, 0, 0, kOne, 0, 0, 102,
                    {2 * T, 4 * T, 12 * T, 0, 0, 12 * T}},
        PictureCase{"PastTheEndIsTheLast", 0, 50 * kOne, 0, 0, kOne, 0, 0, 102, {2 * T, 4 * T, 12 * T, 0, 0, 12 * T}},
        PictureCase{"BelowZeroIsTheFirst", 0, -kOne, 0, 0, kOne, 0, 0, 100, {0, 0, 10 * T, 0, 0, 10 * T}},
        // A quarter turn about (0, 0): (u, v) -> (-v, u).
        PictureCase{"QuarterTurn", 0, 0, 1024, 0, kOne, 0, 0, 100, {0, 0, 0, 10 * T, -10 * T, 0}},
        // A quarter turn about (10, 0) texels.
        PictureCase{"QuarterTurnAboutACentre", 0, 0, 1024, 0, kOne, 10 * kOne, 0, 100,
                    {10 * T, -10 * T, 10 * T, 0, 0, -10 * T}},
        // Halfway from -45 degrees (3584) to +45 (512) is 0, along the shorter arc.
        PictureCase{"AngleTakesTheShorterArc", kBlend, kOne / 2, 3584, 512, kOne, 0, 0, 100,
                    {T / 2, T, 10 * T + T / 2, 0, 0, 10 * T + T / 2}},
        PictureCase{"HalfScale", 0, 0, 0, 0, kOne / 2, 0, 0, 100, {0, 0, 5 * T, 0, 0, 5 * T}},
        PictureCase{"DoubleScaleAboutACentre", 0, 0, 0, 0, 2 * kOne, 10 * kOne, 10 * kOne, 100,
                    {-10 * T, -10 * T, 10 * T, -10 * T, -10 * T, 10 * T}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComputeTxAnimCoordinates, DrawsNothingOfASequenceWithoutFramesOrAViewOutsideIt) {
    world::TxAnimSequence empty;
    TxAnimPicture picture;
    EXPECT_FALSE(ComputeTxAnimCoordinates(empty, picture));
    Sequence s(2);
    // The frame pointer still leads to real frames here, so the count alone has to refuse the
    // sequence, and a negative count is treated like zero.
    s.record.FrameCount = 0;
    EXPECT_FALSE(ComputeTxAnimCoordinates(s.record, picture));
    s.record.FrameCount = -4;
    EXPECT_FALSE(ComputeTxAnimCoordinates(s.record, picture));
    s.record.FrameCount = 2;
    s.frames_[1].Pairs = nullptr;
    // Position kOne selects frame 1, the one that has just lost its pairs; at position 0 the
    // missing pointer would not be met.
    s.record.Position = kOne;
    EXPECT_FALSE(ComputeTxAnimCoordinates(s.record, picture));
    // A plain polygon's frames have no views.
    s.record.Position = 0;
    EXPECT_FALSE(ComputeTxAnimCoordinates(s.record, picture, 0));
    // View 0 is now within the count, but the frames' view pointers were never filled in, and view
    // 1 lies past the count. Both have to be refused rather than read.
    s.record.ViewCount = 1;
    EXPECT_FALSE(ComputeTxAnimCoordinates(s.record, picture, 0));
    EXPECT_FALSE(ComputeTxAnimCoordinates(s.record, picture, 1));
}

TEST(ComputeTxAnimCoordinates, TurnsAndScalesOfDamagedFramesStayInRange) {
    Sequence s(2);
    for (world::TxAnimFrame& f : s.frames_) {
        f.Word0 = 512;
        f.Scale = INT32_MAX;
        // From a centre of INT32_MIN to a coordinate of INT32_MAX is 4294967295, too much for a
        // signed 32-bit difference, and the scale multiplies it by almost 32768. The sums need
        // wider numbers and the result has to be clamped, not cut down to 32 bits.
        f.Words[0] = f.Words[1] = INT32_MIN;
        f.Words[2] = f.Words[3] = INT32_MIN;
    }
    s.pairs_[0] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, 0, 0};
    TxAnimPicture picture;
    ASSERT_TRUE(ComputeTxAnimCoordinates(s.record, picture));
    // (max, max) about (min, min) turned an eighth: u comes back to the centre, v runs off and is held.
    EXPECT_EQ(picture.Pairs[0][0], INT32_MIN);
    // At an eighth of a turn sine and cosine are equal, so equal offsets cancel out in u whatever
    // the scale, but add up in v.
    EXPECT_EQ(picture.Pairs[0][1], INT32_MAX);
}

TEST(ComputeTxAnimCoordinates, ASpriteTakesTheViewsPairsAndImage) {
    Sequence s(2);
    world::SpriteViewBlock views[2][2];
    world::SpriteViewBlock* pointers[2][2] = {{&views[0][0], &views[0][1]}, {&views[1][0], &views[1][1]}};
    int32_t images[2][2] = {{7, 8}, {9, 10}};
    for (int f = 0; f < 2; ++f) {
        s.frames_[f].Views = pointers[f];
        s.frames_[f].ViewImages = images[f];
        // View 1 holds k texels in frame 0 and k + 4 in frame 1, so a half blend of that view
        // gives k + 2.
        for (int k = 0; k < 4; ++k) views[f][1].Pairs[k][0] = (k + 4 * f) * kOne;
    }
    s.record.ViewCount = 2;
    s.record.Flags = kBlend;
    s.record.Position = kOne / 2;
    TxAnimPicture picture;
    ASSERT_TRUE(ComputeTxAnimCoordinates(s.record, picture, 1));
    // The image is not blended: it comes from frame 0's row, entry 1. The four pairs come from the
    // view and take the place of the frame's own PairCount of 3.
    EXPECT_EQ(picture.Image, 8);
    ASSERT_EQ(picture.PairCount, 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(picture.Pairs[k][0], k * kOne + 2 * kOne) << k;
    EXPECT_FALSE(ComputeTxAnimCoordinates(s.record, picture, 2));
}

// ---- Sprite views ----

struct ViewCase {
    const char* name;
    shell::Vector3 camera;  // the block stands at the origin, unturned
    int32_t expected;
};

class ChooseSpriteViewSlotTest : public ::testing::TestWithParam<ViewCase> {};

// Eight directions of one elevation band each: the slot is the direction.
TEST_P(ChooseSpriteViewSlotTest, TakesTheDirectionTheCameraSeesTheBlockFrom) {
    world::TxAnimSequence sequence;
    // The direction angle has 4096 steps, and a shift of 9 leaves eight slots of 45 degrees: a
    // camera on the right is a quarter turn round, 1024 >> 9 = 2, and one behind is 2048 >> 9 = 4.
    // A SubViewShift of 11 leaves one elevation band, so height adds nothing to the slot.
    sequence.SubViewShift = 11;
    sequence.DirectionShift = 9;
    world::DisplayBlock block;
    block.ObWorld = {0, 0, 0};
    // Zeros with kOne on the diagonal are the unturned matrix in 16.16, so the camera's direction
    // seen from the block is the same as in the world.
    block.ObMatrix = shell::Matrix3{};
    block.ObMatrix.m11 = block.ObMatrix.m22 = block.ObMatrix.m33 = kOne;
    EXPECT_EQ(render::ChooseSpriteViewSlot(sequence, block, GetParam().camera), GetParam().expected);
}

// Negative y is up. Straight above the block or right at it, the camera has no horizontal
// direction, and these cases fix the answer at slot 0.
INSTANTIATE_TEST_SUITE_P(Cases, ChooseSpriteViewSlotTest,
                         ::testing::Values(ViewCase{"FromBehind", {0, 0, -1000}, 4},
                                           ViewCase{"FromTheFront", {0, 0, 1000}, 0},
                                           ViewCase{"FromTheLeft", {-1000, 0, 0}, 6},
                                           ViewCase{"FromTheRight", {1000, 0, 0}, 2},
                                           ViewCase{"FromAbove", {0, -1000, 0}, 0},
                                           ViewCase{"AtTheBlock", {0, 0, 0}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChooseSpriteViewSlot, ElevationBandsFollowTheSubViewShift) {
    world::TxAnimSequence sequence;
    sequence.SubViewShift = 10;  // two bands
    sequence.DirectionShift = 12;  // one direction
    world::DisplayBlock block;
    block.ObMatrix.m11 = block.ObMatrix.m22 = block.ObMatrix.m33 = kOne;
    // The small z offset gives the camera a horizontal direction besides its height. The checks
    // ask that the two bands differ and are numbered 0 and 1, not which of them is the upper one.
    const int32_t above = render::ChooseSpriteViewSlot(sequence, block, {0, -1000, 10});
    const int32_t below = render::ChooseSpriteViewSlot(sequence, block, {0, 1000, 10});
    EXPECT_NE(above, below);
    EXPECT_GE(std::min(above, below), 0);
    EXPECT_LE(std::max(above, below), 1);
    // Shifts of damaged data are held to the angle's bits.
    sequence.SubViewShift = 40;
    sequence.DirectionShift = -3;
    const int32_t slot = render::ChooseSpriteViewSlot(sequence, block, {0, 0, 1000});
    EXPECT_GE(slot, 0);
    EXPECT_LT(slot, 4096);
}

// ---- The demo reactor's screen ----

class DemoTxAnimationTest : public DemoLevelFixture {};

TEST_F(DemoTxAnimationTest, TheReactorsScreenGetsItsControlAndShowsItsFrames) {
    Start("demo");
    world::Module* module = FindModule("reactor");
    ASSERT_NE(module, nullptr);
    const int32_t shapeNumber = module->MapBlockPtr->ShapeIndex;
    const world::EngineShape* shape = world::GetShapeByIndex(shapeNumber);
    ASSERT_NE(shape, nullptr);
    int32_t polygon = -1;
    // The search ends at the first polygon with an animation list; if there is none, polygon stays
    // -1 and the assertion ends the test before it is used as an index.
    for (int32_t i = 0; i < shape->PolygonCount && polygon < 0; ++i)
        if (world::GetShapePolygonTxAnim(shape, i)) polygon = i;
    ASSERT_GE(polygon, 0);
    world::TxAnimList* list = world::GetShapePolygonTxAnim(shape, polygon);
    world::TxAnimSequence* sequence = list->Sequences[0];

    // The control comes back already filled from its sequence, so it can be compared without
    // another setup call. It belongs to this test, which frees it at the end.
    world::TxAnimBlock* control = world::MakeShapeTxAnimBlock(shapeNumber, polygon);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->TxAnimData, world::TxAnimListEntry(list));
    EXPECT_EQ(render::TxAnimSequenceOfControl(*control), sequence);
    EXPECT_EQ(control->Flags, sequence->Flags);
    EXPECT_NE(control->Flags & world::kTxAnimRunning, 0u);
    EXPECT_EQ(control->Length, sequence->LastFramePosition);
    // The length is one less than the frame count, so the position of the last frame is also where
    // the wrap falls: four frames have a length of 3 and show frames 0, 1, 2 and then 0 again.
    EXPECT_EQ(control->Length, (sequence->FrameCount - 1) * kOne);
    EXPECT_EQ(control->Speed, sequence->Speed);
    EXPECT_GT(control->Speed, 0);
    // A polygon that is not animated, and a sequence past the list, get no data.
    EXPECT_EQ(render::GetTxAnimOfShapePolygon(shapeNumber, polygon == 0 ? 1 : 0), nullptr);
    world::TxAnimBlock past;
    past.PolygonIndex = polygon;
    past.SequenceIndex = list->SequenceCount;
    EXPECT_EQ(render::SetupTxAnimControl(&past, shapeNumber), nullptr);
    past.SequenceIndex = -1;
    EXPECT_EQ(render::SetupTxAnimControl(&past, shapeNumber), nullptr);

    // One frame's time at a time, the screen shows each picture in turn and comes back to the first.
    world::DisplayBlock block;
    block.ObTxAnimList = control;
    // The added 1 makes up for the division rounding down. At a speed of 3 * kOne the quotient is
    // 21845, which moves the position by 65535, just short of the next frame; 21846 moves it by
    // 65538.
    const int32_t oneFrame = static_cast<int32_t>((int64_t{kOne} << 16) / control->Speed) + 1;
    std::vector<int32_t> shown;
    for (int32_t f = 0; f < sequence->FrameCount; ++f) {
        TxAnimPicture picture;
        ASSERT_TRUE(ComputeTxAnimCoordinates(*render::TxAnimSequenceOfList(*list, list->SelectedSequence), picture));
        shown.push_back(picture.Image);
        EXPECT_EQ(picture.PairCount >= 3, true);
        render::ApplyTxAnimationsBy(&block, oneFrame);
        // The picture is computed from the sequence's position, not the control's, so each step
        // has to carry the new position over or the screen would stand still.
        EXPECT_EQ(sequence->Position, control->CurrentPosition);
    }
    EXPECT_EQ(shown.front(), sequence->Frames[0].ImageNumber);
    // The last entry is left out because it was taken after the wrap and is not the next picture
    // in the sequence.
    for (size_t i = 1; i + 1 < shown.size(); ++i) EXPECT_NE(shown[i], shown[i - 1]) << i;
    TxAnimPicture again;
    ASSERT_TRUE(ComputeTxAnimCoordinates(*sequence, again));
    // The loop makes FrameCount steps and the wrap falls after FrameCount - 1, so the position now
    // stands one frame past the start.
    EXPECT_EQ(again.Image, shown[1]);
    world::FreeShapeTxAnimList(control);
}

}  // namespace
}  // namespace kov::test

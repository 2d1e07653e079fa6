// The shape-animation controller: how it steps, wraps, ends, chains a queued sequence and switches a
// shape to its frame.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "level/shape_animation.h"
#include "render/render_api.h"
#include "render/shape_animation.h"
#include "shell/core/frametime.h"
#include "shell/shell_test_seam.h"
#include "world/display_block.h"
#include "world/engine_shape.h"

namespace kov::render {
namespace {

// Times are 16.16 seconds, so 65536 is one second and 65536 / 8 = 8192.
constexpr int32_t kEighth = 8192;  // 0.125 s
constexpr int32_t kQuarter = 16384;

// An animation record of sequences with the given frame counts; frame f of sequence s has its points
// at x = 100 s + f, and sequence s has radius 10 (s + 1).
class TestAnimation {
public:
    // The record and the shape keep raw pointers into this object's own members, so a
    // TestAnimation must stay where it was built and outlive each controller or block that uses
    // it. A copy would still point into the original.
    explicit TestAnimation(std::vector<int32_t> frameCounts) {
        for (size_t s = 0; s < frameCounts.size(); ++s) {
            world::ShapeAnimSequence sequence;
            sequence.FrameCount = frameCounts[s];
            sequence.Radius = 10 * static_cast<int32_t>(s + 1);
            sequence.MaxX = sequence.Radius;
            sequence.MinX = -sequence.Radius;
            auto& frames = frames_.emplace_back(static_cast<size_t>(frameCounts[s]));
            for (int32_t f = 0; f < frameCounts[s]; ++f) {
                // All four points carry the same x, which names the sequence and frame: 102 is
                // frame 2 of sequence 1. A test can therefore tell from a single point which frame
                // a shape is showing.
                auto& point = points_.emplace_back(4, shell::Vector3{100 * static_cast<int32_t>(s) + f, 0, 0});
                frames[static_cast<size_t>(f)].Points = point.data();
                frames[static_cast<size_t>(f)].PolygonNormals = point.data();
            }
            // A sequence of no frames gets an explicit null, as data() of an empty vector need not
            // be null.
            sequence.Frames = frames.empty() ? nullptr : frames.data();
            sequence.VertexNormals = vertexNormals_.data();
            sequences_.push_back(sequence);
        }
        record_.SequenceCount = static_cast<int32_t>(sequences_.size());
        // The address is taken after the loop because sequences_ is a plain vector and may move
        // its elements while it grows. The frames and points sit in deques, whose earlier elements
        // stay in place.
        record_.Sequences = sequences_.data();
        record_.ReferenceCount = 1;
        shape_.PointCount = 4;
        shape_.Animation = &record_;
        // The shape reads its points and normals through these cells. They start null, so Points()
        // is null until a frame has been applied to the shape.
        shape_.PointCell = &cells_[0];
        shape_.PolygonNormalCell = &cells_[1];
        shape_.VertexNormalCell = &cells_[2];
    }
    world::EngineShape* Shape() { return &shape_; }

private:
    std::deque<std::vector<world::ShapeAnimSequence::Frame>> frames_;
    std::deque<std::vector<shell::Vector3>> points_;
    std::vector<shell::Vector3> vertexNormals_ = std::vector<shell::Vector3>(4);
    std::vector<world::ShapeAnimSequence> sequences_;
    world::ShapeAnimationRecord record_;
    world::EngineShape shape_;
    shell::Vector3* cells_[3] = {};
};

// The defaults go in first so that fields not set here still hold valid values. With
// kShapeAnimWholeSequence the start and end of 0 are no limit; they count when that flag is left
// out.
ShapeAnimInstruction Instruction(int32_t sequence, int32_t frameTime, uint32_t flags, int32_t start = 0, int32_t end = 0) {
    ShapeAnimInstruction instruction;
    SetDefaultShapeAnimInstruction(&instruction);
    instruction.Sequence = sequence;
    instruction.FrameTime = frameTime;
    instruction.Flags = flags;
    instruction.StartFrame = start;
    instruction.EndFrame = end;
    return instruction;
}

struct SteppingCase {
    // It becomes part of the gtest test name, so it must be unique in the suite and contain no
    // spaces or punctuation.
    std::string name;
    int32_t frames;
    ShapeAnimInstruction instruction;
    uint32_t extraFlags;  // set in the running state after the start (owner-set bits)
    int32_t elapsed;      // the game's frame time of every update
    // Its length also sets how many updates the test runs.
    std::vector<int32_t> shown;  // the frame after each update
    bool runningAtEnd;
    // Not simply the opposite of running: a loop halted by kShapeAnimStopAtEnd is neither running
    // nor finished.
    bool finishedAtEnd;
};

class SteppingTest : public ::testing::TestWithParam<SteppingCase> {
protected:
    // The frame time is shared by the whole program. Resetting it here also covers a test that an
    // ASSERT ends early.
    void TearDown() override { shell::ResetFrameTime(); }
};

TEST_P(SteppingTest, FramesShownUpdateByUpdate) {
    const SteppingCase& c = GetParam();
    TestAnimation animation({c.frames});
    ShapeAnimController controller;
    InitialiseShapeAnimController(&controller, animation.Shape());
    world::DisplayBlock block;
    block.ObShapeAnim = &controller;
    ASSERT_EQ(StartDisplayBlockShapeAnim(&block, &c.instruction), 1);
    // These bits belong to the running state, so they are set once the start has filled it in.
    controller.Current.Flags |= c.extraFlags;
    shell::SetFrameTimeForTesting(c.elapsed);
    std::vector<int32_t> shown;
    for (size_t i = 0; i < c.shown.size(); ++i) {
        // The elapsed time comes off the current frame first, and a remainder of exactly 0 already
        // moves on. With frames of 8192 and updates of 8192, frame 1 is therefore showing after
        // the first update.
        UpdateShapeAnimation(&block);
        shown.push_back(CurrentShapeAnimFrame(&controller));
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(ShapeAnimIsRunning(&controller), c.runningAtEnd);
    EXPECT_EQ(ShapeAnimIsFinished(&controller), c.finishedAtEnd);
}

// In the tiny frame time case the second update starts from frame 4, and (4 + 16384) mod 5 = 3.
// Backwards play over four frames begins at frame 3, so its first update shows 2. When frames are
// held to the sequence, -7 becomes 0 and 99 becomes 3, which gives 1, 2, 3, 3.
INSTANTIATE_TEST_SUITE_P(
    Rules, SteppingTest,
    ::testing::Values(
        // Four frames of 0.125 s: back at frame 0 every half second.
        SteppingCase{"LoopingWrapsEveryHalfSecond", 4, Instruction(0, kEighth, kShapeAnimWholeSequence), 0, kEighth,
                     {1, 2, 3, 0, 1, 2, 3, 0}, true, false},
        // A 0.25 s frame at 1/65536 s a frame passes 16384 frames in one update: 16384 mod 5 = 4.
        SteppingCase{"TinyFrameTimePassesManyFrames", 5, Instruction(0, 1, kShapeAnimWholeSequence), 0, kQuarter,
                     {4, 3}, true, false},
        SteppingCase{"BackwardsWholeSequenceEndsAtFrameZero", 4,
                     Instruction(0, kEighth, kShapeAnimWholeSequence | kShapeAnimBackwards | kShapeAnimPlayOnce), 0,
                     kEighth, {2, 1, 0, 0, 0}, false, true},
        SteppingCase{"PlayOnceHoldsItsLastFrameForItsTime", 3,
                     Instruction(0, kEighth, kShapeAnimWholeSequence | kShapeAnimPlayOnce), 0, kEighth, {1, 2, 2}, false,
                     true},
        // A long frame cannot carry a play-once sequence past its end frame.
        SteppingCase{"PlayOnceStopsAtItsEndWithinOneUpdate", 8,
                     Instruction(0, 1, kShapeAnimWholeSequence | kShapeAnimPlayOnce), 0, kQuarter, {7, 7}, false, true},
        SteppingCase{"StartAndEndFramesOfTheInstruction", 6, Instruction(0, kEighth, kShapeAnimPlayOnce, 1, 3), 0,
                     kEighth, {2, 3, 3}, false, true},
        // Frames outside the sequence are held to it.
        SteppingCase{"FramesOutsideTheSequenceAreHeld", 4, Instruction(0, kEighth, kShapeAnimPlayOnce, -7, 99), 0,
                     kEighth, {1, 2, 3, 3}, false, true},
        // The owner's stop at the end frame: running ends there, the bits are cleared.
        SteppingCase{"StopAtEndStopsALoop", 3, Instruction(0, kEighth, kShapeAnimWholeSequence), kShapeAnimStopAtEnd,
                     kEighth, {1, 2, 2, 2}, false, false},
        // A frame time of 0 or below shows one frame an update and never hangs.
        SteppingCase{"ZeroFrameTimeShowsAFrameAnUpdate", 4, Instruction(0, 0, kShapeAnimWholeSequence), 0, kEighth,
                     {1, 2, 3, 0, 1}, true, false},
        SteppingCase{"NegativeFrameTimeShowsAFrameAnUpdate", 3, Instruction(0, -65536, kShapeAnimWholeSequence), 0,
                     kEighth, {1, 2, 0, 1}, true, false},
        SteppingCase{"ZeroFrameTimePlayOnceEnds", 3, Instruction(0, 0, kShapeAnimWholeSequence | kShapeAnimPlayOnce),
                     0, kEighth, {1, 2, 2}, false, true},
        // A paused controller keeps its frame.
        SteppingCase{"PausedKeepsItsFrame", 4, Instruction(0, kEighth, kShapeAnimWholeSequence), kShapeAnimPaused,
                     kEighth, {0, 0}, true, false}),
    [](const ::testing::TestParamInfo<SteppingCase>& info) { return info.param.name; });

// The frame loop of the step as written: one frame a turn until time is left or the end is reached.
struct Literal {
    int32_t frame, timeLeft;
};
// Serves as the reference for StepShapeAnimFrame. It ends for a looping sequence only if frameTime
// is above 0, so the test passes it positive values.
Literal LiteralStep(int32_t frame, int32_t timeLeft, int32_t frameTime, int32_t count, int32_t end, bool backwards,
                    bool stops) {
    if (timeLeft > 0) return {frame, timeLeft};
    // The end is tested after the move, so a step that starts on the end frame leaves it and can
    // go right round the sequence. With 7 frames, frame 6 and -99 left at 100 a frame, one turn
    // gives frame 0 and 1 left.
    do {
        timeLeft += frameTime;
        frame += backwards ? -1 : 1;
        if (frame >= count) frame = 0;
        if (frame < 0) frame = count - 1;
    } while (!((frame == end && stops) || timeLeft > 0));
    return {frame, timeLeft};
}

TEST(ShapeAnimStep, CountsTheSameFramesAsTheLoopItReplaces) {
    TestAnimation animation({7});
    // The mix covers a single step and many laps. A frame time of 1 with -20000 left takes 20001
    // turns, which over 7 frames is a net move of 2, while 8192 needs just 3 turns.
    for (int32_t frameTime : {1, 3, 100, 8192}) {
        for (int32_t timeLeft : {0, -1, -99, -8192, -20000}) {
            for (int32_t start = 0; start < 7; ++start) {
                for (int flags = 0; flags < 4; ++flags) {
                    const bool backwards = flags & 1;
                    const bool once = flags & 2;
                    ShapeAnimController c;
                    InitialiseShapeAnimController(&c, animation.Shape());
                    // The end frame is 4 while the starts run to 6, so some plays begin beyond the
                    // end and must wrap through frame 0 to reach it. A looping play ignores the
                    // end and wraps at the sequence's 7 frames.
                    const auto instruction = Instruction(0, frameTime, (backwards ? kShapeAnimBackwards : 0u) |
                                                                           (once ? kShapeAnimPlayOnce : 0u),
                                                         start, 4);
                    ASSERT_EQ(StartShapeAnimController(&c, &instruction), 1);
                    // Set after the start, which prepares the running state, so that the step
                    // begins from exactly this remainder.
                    c.Current.TimeLeft = timeLeft;
                    StepShapeAnimFrame(&c);
                    const Literal expected = LiteralStep(start, timeLeft, frameTime, 7, 4, backwards, once);
                    EXPECT_EQ(c.Current.CurrentFrame, expected.frame)
                        << frameTime << " " << timeLeft << " " << start << " " << flags;
                    // The remainder matters as much as the frame, since an error here would shift
                    // the timing of later frames. A play that stops early keeps its debt: from
                    // frame 0 with -99 left at 1 a frame, it reaches frame 4 with -95.
                    EXPECT_EQ(c.Current.TimeLeft, expected.timeLeft);
                }
            }
        }
    }
}

TEST(ShapeAnimStep, AQueuedSequenceFollowsAPlayOnceWithoutAPause) {
    TestAnimation animation({3, 2});
    ShapeAnimController controller;
    InitialiseShapeAnimController(&controller, animation.Shape());
    world::DisplayBlock block;
    block.ObShapeAnim = &controller;
    const auto first = Instruction(0, kEighth, kShapeAnimWholeSequence | kShapeAnimPlayOnce);
    const auto next = Instruction(1, kEighth, kShapeAnimWholeSequence);
    ASSERT_EQ(StartDisplayBlockShapeAnim(&block, &first), 1);
    // Starting through the block also gives it the sequence's radius, here 10 for sequence 0.
    // After the queued sequence takes over, the radius and extents must be those of sequence 1.
    EXPECT_EQ(block.ObRadius, 10);
    // Queued while the first is still playing; it must not disturb that play, which the first two
    // pairs below confirm.
    ASSERT_EQ(QueueShapeAnimInstruction(&controller, &next), 1);
    shell::SetFrameTimeForTesting(kEighth);
    std::vector<std::pair<int32_t, int32_t>> shown;  // sequence, frame
    for (int i = 0; i < 5; ++i) {
        UpdateShapeAnimation(&block);
        shown.push_back({controller.Current.Sequence, CurrentShapeAnimFrame(&controller)});
    }
    // The last frame of the first is shown for one frame time, then the second starts at once.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 0}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(block.ObRadius, 20);
    EXPECT_EQ(block.ObExtents.MinX, -20);
    EXPECT_TRUE(ShapeAnimIsRunning(&controller));
    // Taken once: nothing is queued any more.
    EXPECT_NE(controller.Queued.Flags & kShapeAnimPaused, 0u);
    shell::ResetFrameTime();
}

TEST(ShapeAnimStep, NothingToPlayLeavesTheControllerStopped) {
    TestAnimation animation({4, 0});
    ShapeAnimController controller;
    InitialiseShapeAnimController(&controller, animation.Shape());
    EXPECT_FALSE(ShapeAnimIsRunning(&controller));
    // -1 stands for no frame, so a caller must check it before using the result as an index.
    EXPECT_EQ(CurrentShapeAnimFrame(&controller), -1);
    // Sequence 1 exists but has no frames, 2 is one past the last, and -1 is below the first.
    // Start and queue both refuse them by returning 0.
    for (int32_t sequence : {1, 2, -1}) {
        const auto instruction = Instruction(sequence, kEighth, kShapeAnimWholeSequence);
        EXPECT_EQ(StartShapeAnimController(&controller, &instruction), 0) << sequence;
        EXPECT_EQ(QueueShapeAnimInstruction(&controller, &instruction), 0) << sequence;
        EXPECT_FALSE(ShapeAnimIsRunning(&controller));
    }
    world::DisplayBlock block;
    block.ObShapeAnim = &controller;
    // An update on a controller that never started must leave it without a frame.
    UpdateShapeAnimation(&block);
    EXPECT_EQ(CurrentShapeAnimFrame(&controller), -1);
    // A shape without an animation record.
    world::EngineShape still;
    InitialiseShapeAnimController(&controller, &still);
    const auto instruction = Instruction(0, kEighth, kShapeAnimWholeSequence);
    EXPECT_EQ(StartShapeAnimController(&controller, &instruction), 0);
}

TEST(ShapeAnimStep, TheBlocksShapeTakesTheCurrentFrameOnlyWhenItIsDrawnFromIt) {
    TestAnimation animation({3});
    // It has the same frame counts but its own record, so a match on counts alone would wrongly
    // accept it.
    TestAnimation other({3});
    ShapeAnimController controller;
    InitialiseShapeAnimController(&controller, animation.Shape());
    const auto instruction = Instruction(0, kEighth, kShapeAnimWholeSequence);
    ASSERT_EQ(StartShapeAnimController(&controller, &instruction), 1);
    // With no time left the next step moves on by one, from frame 0 to frame 1, which is the x = 1
    // expected below.
    controller.Current.TimeLeft = 0;
    StepShapeAnimFrame(&controller);
    world::DisplayBlock block;
    block.ObShapeHeader = animation.Shape();
    UpdateDisplayBlockShapeAnimFrame(&controller, &block);
    // An ASSERT, because the next lines would read through a null pointer if no frame had been
    // applied.
    ASSERT_NE(animation.Shape()->Points(), nullptr);
    EXPECT_EQ(animation.Shape()->Points()[0].x, 1);
    EXPECT_EQ(animation.Shape()->PolygonNormals()[0].x, 1);
    // A shape of another record (a detail level, say) is left as it is.
    block.ObShapeHeader = other.Shape();
    UpdateDisplayBlockShapeAnimFrame(&controller, &block);
    EXPECT_EQ(other.Shape()->Points(), nullptr);
}

TEST(ShapeAnimStep, EveryActiveBlockWithAControllerIsStepped) {
    // The pool is shared by the whole program, so it is emptied first and blocks left by another
    // test cannot be stepped here.
    world::InitialiseDisplayBlockPool();
    TestAnimation animation({4});
    ShapeAnimController controllers[2];
    // The third block never gets a controller; the update has to pass over its null ObShapeAnim.
    world::DisplayBlock* blocks[3] = {world::AllocateDisplayBlock(), world::AllocateDisplayBlock(),
                                      world::AllocateDisplayBlock()};
    const auto instruction = Instruction(0, kEighth, kShapeAnimWholeSequence);
    for (int i = 0; i < 2; ++i) {
        InitialiseShapeAnimController(&controllers[i], animation.Shape());
        blocks[i]->ObShapeAnim = &controllers[i];
        ASSERT_EQ(StartShapeAnimController(&controllers[i], &instruction), 1);
    }
    // One update takes 8192 from 24576 and leaves 16384, which is still above 0, so frame 0 stays.
    controllers[1].Current.TimeLeft = kEighth * 3;  // this one is still inside its frame
    shell::SetFrameTimeForTesting(kEighth);
    UpdateAllShapeAnimations();
    EXPECT_EQ(CurrentShapeAnimFrame(&controllers[0]), 1);
    EXPECT_EQ(CurrentShapeAnimFrame(&controllers[1]), 0);
    // The controllers are locals of this test. Clearing the pointers before the pool is reset
    // keeps a block from referring to them after they are gone.
    for (world::DisplayBlock* block : blocks) block->ObShapeAnim = nullptr;
    world::InitialiseDisplayBlockPool();
    shell::ResetFrameTime();
}

}  // namespace
}  // namespace kov::render

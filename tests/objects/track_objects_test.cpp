// Track objects and fans made from set-up records in an empty world: requests that steer the track,
// the requests fired at the points crossed, breaking, the fan's spin and its harm, and save blocks.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "level/setup_records.h"
#include "objects/debris.h"
#include "objects/fans.h"
#include "objects/track_objects.h"
#include "player/player_damage.h"
#include "tests/objects/track_test_support.h"
#include "world/behaviour_kinds.h"

namespace kov::objects::test {
namespace {

using world::StrategyBlock;

// One in 16.16 fixed point: a second as a time, full speed for a fan. The fixture's frame is 65536
// / 20 = 3276 in whole numbers, so twenty frames come to 65520, 16 short of a second, and the
// frame counts below leave room for that.
constexpr int32_t kOne = 65536;
constexpr int32_t kTrackObjectKind = 54;
constexpr int32_t kFanKind = 55;

class TrackObjectsTest : public TrackTest {
protected:
    void SetUp() override {
        // The base resets the block pools, so a recorder made before this call would be lost.
        TrackTest::SetUp();
        target_ = MakeRecorder(Name(99));
        ResetParticlesAndDebris();
    }

    // A track object on a track of `sections` sections of the duration along x, a point list for every
    // point whose entry sends 10 + the point number going forwards and 20 + it going backwards.
    StrategyBlock* MakeTrackObject(int32_t sections, int32_t duration, uint32_t flags, int32_t integrity = 21) {
        TrackShape shape;
        for (int32_t i = 0; i <= sections; ++i) shape.points.push_back({1000 * i, 0, 0});
        shape.duration = duration;
        shape.flags = kTrackFixedOrientation | flags;
        TrackController* track = MakeTrack(shape);
        // MakeTrack gives the controller a block of its own, but here the track object's block
        // carries it. The pointer is cleared too, or it would be left on a freed block.
        world::DeallocateStrategyBlock(track->Owner);
        track->Owner = nullptr;
        // A deque keeps its elements in place when it grows at the end, so the lists of earlier
        // objects stay where their setups point.
        lists_.emplace_back();
        std::vector<level::TrackSequenceRecord>& lists = lists_.back();
        for (int32_t point = 0; point <= sections; ++point) {
            entries_.emplace_back(2);
            std::vector<level::TrackSequenceEntry>& e = entries_.back();
            const world::SBName target = Name(99);
            for (level::TrackSequenceEntry& entry : e) {
                entry.Values01[0] = target.First();
                entry.Values01[1] = target.Second();
            }
            e[0].Values23[0] = 10 + point;
            e[0].Values23[1] = kPointFiresForwards;
            e[1].Values23[0] = 20 + point;
            e[1].Values23[1] = kPointFiresBackwards;
            lists.push_back({point, 2, e.data()});
        }
        level::TrackObjectSetup setup;
        setup.Name = Name(nextName_++);
        setup.Track = track;
        setup.SequenceCount = static_cast<int32_t>(lists.size());
        setup.Sequences = lists.data();
        setup.Values[0] = integrity;
        setup.Values[1] = 77;
        setup.Values[2] = Name(99).First();
        setup.Values[3] = Name(99).Second();
        StrategyBlock* block = world::AllocateStrategyBlock();
        block->ShapeIndex = -1;
        world::InitialiseBehaviour(block, kTrackObjectKind, &setup);
        // The entries and the breaking request name their target; this turns the names into
        // blocks, so it has to follow the set-up and needs the recorder to exist already.
        world::ResolveStrategyBlockLinks();
        return block;
    }
    static TrackController& TrackOf(StrategyBlock* block) { return *GetTrackObjectData(block)->Track; }
    // Bit 0 of the value is on or off and the bits above it are the parameter: 1 | (2 << 1) = 5 is
    // on with parameter 2.
    static void Request(StrategyBlock* block, int32_t value) { world::RequestBehaviourState(block, value, nullptr); }

    StrategyBlock* MakeFan(bool playing, int32_t rate = kOne) {
        // Both points are the origin, so the one section moves nothing while its time still runs,
        // and a fan can be checked without its position changing.
        TrackController* track = MakeTrack(TrackShape{{{0, 0, 0}, {0, 0, 0}}, kOne, kTrackLoops | (playing ? kTrackPlaying : 0u)});
        world::DeallocateStrategyBlock(track->Owner);
        track->Owner = nullptr;
        level::FanSetup setup;
        setup.Name = Name(nextName_++);
        setup.Track = track;
        setup.FirstRate = rate;
        setup.SecondRate = rate;
        setup.SpinAxis = {0, -kOne, 0};
        setup.Speed = kOne * 3 / 2;
        StrategyBlock* block = world::AllocateStrategyBlock();
        world::InitialiseBehaviour(block, kFanKind, &setup);
        return block;
    }

    StrategyBlock* target_ = nullptr;
    int32_t nextName_ = 1;
    std::deque<std::vector<level::TrackSequenceRecord>> lists_;
    // Hides the base's member of the same name, which holds sound cache entries; MakeSound goes on
    // using that one.
    std::deque<std::vector<level::TrackSequenceEntry>> entries_;
};

TEST_F(TrackObjectsTest, AfterStoppingAtItsEndARequestToStartRunsItBackAndParameterTwoRunsBackwards) {
    StrategyBlock* object = MakeTrackObject(1, kOne / 2, 0);
    Request(object, 1);  // start, in the direction the reverse bit gives
    Frames(30);
    EXPECT_EQ(TrackOf(object).Flags & kTrackPlaying, 0u);
    EXPECT_EQ(object->DynPtr->Position, (shell::Vector3{1000, 0, 0}));
    Request(object, 1);
    Frames(30);
    EXPECT_EQ(object->DynPtr->Position, (shell::Vector3{0, 0, 0})) << "ran back";

    // Forwards part of the way, then parameter 2: backwards from where it stands.
    Request(object, 1 | (1 << 1));
    // Five frames are 16380 of the section's 32768, so the object stands between the points with
    // room to go back.
    Frames(5);
    const int32_t reached = object->DynPtr->Position.x;
    EXPECT_GT(reached, 0);
    Request(object, 1 | (2 << 1));
    Frame();
    EXPECT_LT(object->DynPtr->Position.x, reached);
    EXPECT_NE(TrackOf(object).Flags & kTrackReverse, 0u);
    Request(object, 0);  // stop
    Frame();
    EXPECT_EQ(TrackOf(object).Flags & kTrackPlaying, 0u);
    EXPECT_EQ(GetTrackObjectSynchState(object), 3);
}

TEST_F(TrackObjectsTest, ALongFrameFiresEveryPointCrossedInOrderAndALoopFiresTheEndThenPointZero) {
    StrategyBlock* object = MakeTrackObject(6, kOne / 20, kTrackLoops);
    TrackOf(object).CurrentSection = 2;
    Request(object, 1);
    // The frame is 13107 and a section 3276, so four sections take 13104. From the start of
    // section 2 that crosses points 3 to 6, wraps, fires point 0 and leaves 3 over in section 0.
    shell::SetFrameTimeForTesting(kOne / 5);  // four sections of a twentieth in one frame
    Frame();
    EXPECT_EQ(TakeHeard(), (std::vector<int32_t>{13, 14, 15, 16, 10}));
    EXPECT_EQ(TrackOf(object).CurrentSection, 0);
}

TEST_F(TrackObjectsTest, BackwardsItFiresTheBackwardEntriesAndWrapsThroughTheLastPoint) {
    StrategyBlock* object = MakeTrackObject(4, kOne / 20, kTrackLoops);
    TrackOf(object).CurrentSection = 1;
    // Half of a 3276 section, 1638, lies behind the object. The frame of 6553 uses that to reach
    // point 1, then 3276 to reach point 0, and the last 1639 goes into section 3 after the wrap,
    // which fires point 4.
    TrackOf(object).TimeInSection = kOne / 40;
    Request(object, 1 | (2 << 1));
    shell::SetFrameTimeForTesting(kOne / 10);
    Frame();
    EXPECT_EQ(TakeHeard(), (std::vector<int32_t>{21, 20, 24}));
    EXPECT_EQ(TrackOf(object).CurrentSection, 3);
}

TEST_F(TrackObjectsTest, StoppingAtTheEndFiresTheEndPointsForwardEntriesTwice) {
    StrategyBlock* object = MakeTrackObject(2, kOne / 20, 0);
    TrackOf(object).CurrentSection = 1;
    Request(object, 1);
    shell::SetFrameTimeForTesting(kOne / 10);
    Frame();
    // Point 2 is crossed once, yet 12 is heard twice: stopping at the end fires the forward entry
    // again. No 22 comes, although the track is left ready to run back.
    EXPECT_EQ(TakeHeard(), (std::vector<int32_t>{12, 12}));
    EXPECT_EQ(TrackOf(object).Flags & kTrackPlaying, 0u);
}

TEST_F(TrackObjectsTest, IntegrityDecidesWhetherAndWhenItBreaks) {
    StrategyBlock* tough = MakeTrackObject(1, kOne, 0, 21);
    EXPECT_EQ(GetTrackObjectData(tough)->Indestructible, 1);
    EXPECT_EQ(tough->BehaviourWord1, 100);
    // Health is set by hand because the damage call judges the object by what it has left. At zero
    // this one still stays.
    tough->Health = 0;
    TrackObjectIsDamaged(tough, nullptr, kOne, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(tough->Flags & world::kSBDestroyThisFrame, 0u);

    StrategyBlock* frail = MakeTrackObject(1, kOne, 0, 0);
    EXPECT_EQ(frail->Health, 0);
    EXPECT_EQ(frail->BehaviourWord1, 1);

    StrategyBlock* plain = MakeTrackObject(1, kOne, 0, 3);
    EXPECT_EQ(plain->Health, 30 << 16);
    EXPECT_EQ(plain->Armour, 2 << 16);
    EXPECT_EQ(plain->BehaviourWord1, 300);
    TakeHeard();
    // The smallest health above zero, 1/65536 of a point, is enough to keep it whole.
    plain->Health = 1;
    TrackObjectIsDamaged(plain, nullptr, kOne, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(TakeHeard().empty()) << "health left";
    plain->Health = 0;
    TrackObjectIsDamaged(plain, nullptr, kOne, 0, nullptr, nullptr, nullptr);
    // The request goes out within the call, with no frame run. The block is just flagged here and
    // is still there to be read.
    EXPECT_EQ(TakeHeard(), (std::vector<int32_t>{77}));
    EXPECT_NE(plain->Flags & world::kSBDestroyThisFrame, 0u);
}

TEST_F(TrackObjectsTest, TheSaveBlockRestoresTheCommandHealthAndTrack) {
    StrategyBlock* object = MakeTrackObject(2, kOne, 0, 5);
    Request(object, 1);
    // 25 frames are 81900, which is 16364 into the second section, so the load has to restore the
    // section as well as the time in it.
    Frames(25);
    object->Health = 12345;
    SaveTrackObjectBehaviour(object);
    const std::span<const uint8_t> written = world::SaveBufferContents();
    const std::vector<uint8_t> saved(written.begin(), written.end());
    // The object's own 48 bytes come first and its track's 36 follow. The bytes were copied out of
    // the save buffer so that they don't depend on its later use.
    ASSERT_EQ(saved.size(), 48u + 36u);
    const shell::Vector3 at = object->DynPtr->Position;
    Frames(10);
    object->Health = 1;
    ASSERT_NE(object->DynPtr->Position, at);
    // The object's loader fetches the track's block from the open stream, so the stream starts
    // just past the object's 48 bytes.
    world::BeginLoadingSaveBlocks(std::span<const uint8_t>(saved).subspan(48));
    LoadTrackObjectBehaviour(std::span<const uint8_t>(saved.data(), 48));
    world::EndLoadingSaveBlocks();
    EXPECT_EQ(object->Health, 12345);
    EXPECT_EQ(object->DynPtr->Position, at);
    std::vector<uint8_t> badCommand(saved.begin(), saved.begin() + 48);
    badCommand[24] = 9;
    EXPECT_NE(CheckTrackObjectSave(badCommand), nullptr);
}

TEST_F(TrackObjectsTest, AFanSwitchedOnSpinsUpAndStartsItsTrackAndSwitchedOffSpinsDownAndStops) {
    StrategyBlock* fan = MakeFan(false, 2 * kOne);  // half a second to full speed
    FanData* d = GetFanData(fan);
    EXPECT_EQ(d->Off, 1);
    EXPECT_EQ(d->Speed, 0);
    Request(fan, 1);
    Frame();
    EXPECT_NE(d->Track->Flags & kTrackPlaying, 0u);
    // The rate is in full speeds a second: 2 * 3276 = 6552 a frame. Ten frames give 65520 and the
    // eleventh is held at 65536. Harm follows at one and a half times the speed, here 9828.
    EXPECT_EQ(d->Speed, 2 * kFrame);
    EXPECT_EQ(d->Track->Speed, d->Speed);
    EXPECT_EQ(d->DamageLevel, shell::MultiplyFixed(d->Speed, kOne * 3 / 2));
    Frames(20);
    EXPECT_EQ(d->Speed, kOne);
    Request(fan, 0);
    Frames(5);
    EXPECT_GT(d->Speed, 0);
    // The track runs on while the fan slows and stops when the speed reaches zero.
    EXPECT_NE(d->Track->Flags & kTrackPlaying, 0u);
    Frames(10);
    EXPECT_EQ(d->Speed, 0);
    EXPECT_EQ(d->DamageLevel, 0);
    EXPECT_EQ(d->Track->Flags & kTrackPlaying, 0u);

    StrategyBlock* running = MakeFan(true);
    EXPECT_EQ(GetFanData(running)->Speed, kOne);
    EXPECT_EQ(GetFanData(running)->Off, 0);
}

TEST_F(TrackObjectsTest, AFansTouchHurtsByTheSecondAtFullSpeedAndNotAtAQuarter) {
    StrategyBlock* fan = MakeFan(true);
    StrategyBlock* victim = world::AllocateStrategyBlock();
    victim->Kind = static_cast<int32_t>(world::BehaviourKind::Kind11);
    // Runs the fan's behaviour once against a single fresh contact and returns the health lost.
    // Old reports are cleared so that an earlier touch isn't counted again, and 20000 << 16 still
    // fits in 32 bits.
    auto touch = [&](int32_t frameTime) {
        victim->Health = 20000 << 16;
        victim->Armour = 0;
        shell::SetFrameTimeForTesting(frameTime);
        world::ResetCollisionReports();
        world::CollisionReport* report = world::AllocateCollisionReport(fan->DynPtr);
        report->ObstacleSBPtr = victim;
        FanBehaviour(fan);
        return (20000 << 16) - victim->Health;
    };
    const int32_t short_ = touch(kOne / 40);
    const int32_t long_ = touch(kOne / 20);
    EXPECT_GT(short_, 0);
    // The same second of contact does the same harm at any frame rate.
    EXPECT_NEAR(long_, 2 * short_, long_ / 50);
    // Exactly at the threshold there is no harm. Switched off with a spin-down rate of zero, the
    // fan keeps this speed through the call.
    GetFanData(fan)->Speed = kFanHarmfulSpeed;
    GetFanData(fan)->Off = 1;
    GetFanData(fan)->SpinDownRate = 0;
    EXPECT_EQ(touch(kOne / 20), 0);
}

TEST_F(TrackObjectsTest, AFansSaveBlockKeepsItsSpeed) {
    StrategyBlock* fan = MakeFan(false, kOne);
    Request(fan, 1);
    Frames(4);
    SaveFanBehaviour(fan);
    const std::span<const uint8_t> written = world::SaveBufferContents();
    const std::vector<uint8_t> saved(written.begin(), written.end());
    ASSERT_EQ(saved.size(), 32u + 36u);
    const int32_t speed = GetFanData(fan)->Speed;
    // The speed goes on from 4 * 3276 = 13104 to 26208, so a load that did nothing would show.
    Frames(4);
    world::BeginLoadingSaveBlocks(std::span<const uint8_t>(saved).subspan(32));
    LoadFanBehaviour(std::span<const uint8_t>(saved.data(), 32));
    world::EndLoadingSaveBlocks();
    EXPECT_EQ(GetFanData(fan)->Speed, speed);
    EXPECT_EQ(GetFanData(fan)->Track->Speed, speed) << "from the track's own block";
    std::vector<uint8_t> tooFast(saved.begin(), saved.begin() + 32);
    // This byte holds the whole units of the 16.16 speed, so the fan would turn at twice full
    // speed or more, and the check refuses it.
    tooFast[26] = 2;
    EXPECT_NE(CheckFanSave(tooFast), nullptr);
}

}  // namespace
}  // namespace kov::objects::test

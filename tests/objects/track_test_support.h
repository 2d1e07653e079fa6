// The world the track, switch and fan tests run in: a manual clock and a recording sound device in
// force, the block pools and the sound system reset around each test, a fixed frame time, and tracks
// made in code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "objects/track_controller.h"
#include "objects/track_objects.h"
#include "platform/headless/manual_clock.h"
#include "platform/headless/recording_sound.h"
#include "platform/platform.h"
#include "player/player_test_seam.h"
#include "shell/core/frametime.h"
#include "shell/game_console.h"
#include "shell/game_flow.h"
#include "shell/shell_test_seam.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "sound/sound_test_seam.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"
#include "world/world_test_seam.h"

namespace kov::objects::test {

// A twentieth of a second.
inline constexpr int32_t kFrame = 65536 / 20;

// A kind without hooks of its own stands for any target: it records the requests it hears.
inline constexpr int32_t kRecorderKind = 37;

struct Heard {
    int32_t value;
    const world::StrategyBlock* sender;
};
inline std::vector<Heard>& HeardRequests() {
    static std::vector<Heard> heard;
    return heard;
}
// The values heard since the last take, oldest first.
inline std::vector<int32_t> TakeHeard() {
    std::vector<int32_t> values;
    for (const Heard& h : HeardRequests()) values.push_back(h.value);
    HeardRequests().clear();
    return values;
}
inline world::SBName Name(int32_t n) {
    return world::SBName::FromHalves(0x7E57, n);
}

struct TrackShape {
    std::vector<shell::Vector3> points;  // the path's points; a section runs between neighbours
    int32_t duration = 65536;            // of every section
    uint32_t flags = kTrackFixedOrientation;
};

class TrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::Install(platform::Services{.clock = &clock_, .sound = &device_});
        Reset();
        sound::SetSoundPlayEnabled(1);
        sound::StartSoundSystemForTesting();
        RegisterTrackKinds();
        shell::SetFrameTimeForTesting(kFrame);
        sound::TakeSoundsPlayedForTesting();
        world::BehaviourKindHooks recorder;
        recorder.request = [](world::StrategyBlock*, int32_t on, int32_t parameter, world::StrategyBlock* sender) {
            HeardRequests().push_back({on | (parameter << 1), sender});
        };
        world::RegisterBehaviourKindHooks(kRecorderKind, recorder);
        HeardRequests().clear();
    }
    void TearDown() override {
        world::RegisterBehaviourKindHooks(kRecorderKind, {});
        world::DestroyAllStrategyBlocks();
        world::ResetBehaviourKindHooks();
        Reset();
        platform::Install(previous_);
    }
    static void Reset() {
        world::InitialiseStrategyBlocks();
        world::InitialiseDisplayBlockPool();
        sound::ResetSoundServices();
        shell::ResetGameFlow();
        player::ResetPlayerServices();
        shell::ResetFrameTime();
        world::ResetSaveBuffer();
    }

    // A controller whose sections join the points, owned by a new block with a dynamics block.
    TrackController* MakeTrack(const TrackShape& shape) {
        sections_.emplace_back(shape.points.size() - 1);
        std::vector<TrackSection>& sections = sections_.back();
        for (size_t i = 0; i + 1 < shape.points.size(); ++i) {
            TrackSection& s = sections[i];
            s.StartPosition = shape.points[i];
            s.PositionChange = {shape.points[i + 1].x - shape.points[i].x, shape.points[i + 1].y - shape.points[i].y,
                                shape.points[i + 1].z - shape.points[i].z};
            s.StartOrientation = s.EndOrientation = {65536, 0, 0, 0};
            s.Duration = shape.duration;
        }
        TrackController& c = controllers_.emplace_back();
        c.SectionCount = static_cast<int32_t>(sections.size());
        c.Sections = sections.data();
        c.Flags = shape.flags;
        c.Flags |= (c.Flags & (kTrackPlaying | kTrackReverse)) << kTrackInitialStateShift;
        PrepareTrackController(&c);
        c.Owner = OwnerBlock();
        return &c;
    }
    static world::StrategyBlock* OwnerBlock() {
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::StaticObject);
        return block;
    }
    // A track sound of a stand-in sound slot.
    TrackSound* MakeSound(int32_t slot, bool loops) {
        entries_.push_back(sound::SoundCacheEntry{slot, "standin", 1, 0});
        TrackSound& s = sounds_.emplace_back();
        s.Sound = &entries_.back();
        s.OuterRange = 100000;
        s.Volume = 127;
        s.Flags = loops ? kTrackSoundLoops : 0;
        return &s;
    }
    static world::StrategyBlock* MakeRecorder(const world::SBName& name) {
        world::StrategyBlock* block = world::AllocateStrategyBlock();
        block->Kind = kRecorderKind;
        block->Name = name;
        return block;
    }
    static void Frame() {
        world::RunAllBehaviours();
        world::ProcessFlaggedStrategyBlocks();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    static shell::Vector3 PositionOf(const TrackController* c) { return c->Owner->DynPtr->Position; }
    static std::vector<int32_t> SoundsPlayed() {
        std::vector<int32_t> numbers;
        for (const sound::PlayedSound& p : sound::TakeSoundsPlayedForTesting()) numbers.push_back(p.number);
        return numbers;
    }

    platform::ManualClock clock_;
    platform::RecordingSoundDevice device_;
    platform::Services previous_;
    std::deque<std::vector<TrackSection>> sections_;
    std::deque<TrackController> controllers_;
    std::deque<sound::SoundCacheEntry> entries_;
    std::deque<TrackSound> sounds_;
};

}  // namespace kov::objects::test

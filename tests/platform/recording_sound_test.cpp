// The headless sound device and music player, and how the platform starts them: voices advance only
// with time, loops wrap, a lost device loses its voices, and the music's notice reaches the window.
#include "platform/headless/recording_sound.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/manual_clock.h"
#include "platform/headless/recording_music.h"
#include "platform/platform.h"

namespace kov::platform {
namespace {

// One buffer feeds a one-shot and a looping voice, so the same clock steps show both the stop at
// the end and the wrap. The device keeps a pointer to the clock, so the clock is declared first
// and outlives it.
TEST(RecordingSound, VoicesMoveThroughTheirSamplesOnlyAsTimePasses) {
    ManualClock clock;
    RecordingSoundDevice device(&clock);
    ASSERT_TRUE(device.Open());
    const std::vector<uint8_t> samples(2000);  // 1000 frames of 16-bit mono: 0.1 s at 10000 Hz
    const SoundBufferId buffer = device.CreateBuffer({1, 16, 10000}, samples, true);
    const SoundVoiceId once = device.CreateVoice(buffer);
    const SoundVoiceId loop = device.CreateVoice(buffer);
    ASSERT_TRUE(device.Play(once, false));
    ASSERT_TRUE(device.Play(loop, true));
    clock.Advance(60);
    EXPECT_EQ(device.Status(once), VoiceStatus::Playing);
    uint32_t offset = 0;
    ASSERT_TRUE(device.PlayOffset(once, offset));
    // Offsets are in bytes: 60 ms at 10000 Hz is 600 frames, times 2 bytes is 1200.
    EXPECT_EQ(offset, 1200u);
    // Twice as fast: the rest of the one-shot goes in 20 ms.
    ASSERT_TRUE(device.SetFrequency(once, 20000));
    // The 400 frames left take exactly 20 ms at the doubled rate, so reaching the end, not passing
    // it, must stop the voice.
    clock.Advance(20);
    EXPECT_EQ(device.Status(once), VoiceStatus::Stopped);
    clock.Advance(70);
    EXPECT_EQ(device.Status(loop), VoiceStatus::Playing);
    ASSERT_TRUE(device.PlayOffset(loop, offset));
    // 60 + 20 + 70 ms is 1500 frames; less one pass of 1000 leaves 500 frames, or 1000 bytes. The
    // rate change touched only the other voice.
    EXPECT_EQ(offset, 1000u) << "150 ms into a 100 ms loop";
    // 2000 is the buffer's size, one past its last byte, and is refused rather than wrapped to 0.
    EXPECT_FALSE(device.SetPlayOffset(loop, 2000));
    // Queries and the refused SetPlayOffset leave no entry in the log. Buffers and voices draw
    // their ids from one sequence, hence 1, 2, 3.
    EXPECT_EQ(device.Calls(), (std::vector<std::string>{"Open", "CreateBuffer 1 1x16 10000Hz 2000 3d",
                                                        "CreateVoice 2 of 1", "CreateVoice 3 of 1", "Play 2",
                                                        "Play 3 loop", "SetFrequency 2 20000"}));
}

TEST(RecordingSound, ItsCapsCountTheVoicesInUseAndStereoIsNeverPositional) {
    RecordingSoundDevice device;
    device.SetCaps({8, 8, 8, true, false});
    device.Open();
    const std::vector<uint8_t> samples(16);
    const SoundBufferId stereo = device.CreateBuffer({2, 8, 8000}, samples, true);
    const SoundVoiceId voice = device.CreateVoice(stereo);
    // The buffer was asked for as 3D, but its two channels overrule that.
    EXPECT_FALSE(device.IsPositional(voice));
    EXPECT_FALSE(device.SetPosition(voice, {1, 2, 3}));
    // The 8 set above less one: the buffer and its single voice together cost one, not two.
    EXPECT_EQ(device.Caps().freeHardwareBuffers, 7);
    // Three channels are refused, and 0 is the id that means failure.
    EXPECT_EQ(device.CreateBuffer({3, 8, 8000}, samples, false), 0u);
    device.ReleaseBuffer(stereo);
    EXPECT_EQ(device.VoiceCount(), 0u) << "a buffer's voices go with it";
    device.LoseAllVoices();
    // The count is spent by the first CreateVoice below, so the second one succeeds.
    device.FailNextVoices(1);
    const SoundBufferId mono = device.CreateBuffer({1, 8, 8000}, samples, false);
    EXPECT_EQ(device.CreateVoice(mono), 0u);
    const SoundVoiceId lost = device.CreateVoice(mono);
    device.LoseAllVoices();
    EXPECT_EQ(device.Status(lost), VoiceStatus::Lost);
    // A lost voice keeps its id and still answers Status, but it cannot be started again.
    EXPECT_FALSE(device.Play(lost, false));
}

TEST(RecordingMusic, PlaysRangesInsideItsTracksAndTellsWhenAPlayEnds) {
    RecordingMusicPlayer music;
    music.SetTrack(2, 5000);
    music.SetTrack(4, -1);
    std::vector<MusicNotice> notices;
    music.SetNoticeFunction([&](const MusicNotice& n) { notices.push_back(n); });
    // The count follows the highest track number set, not the two tracks given a length.
    EXPECT_EQ(music.TrackCount(), 4);
    EXPECT_EQ(music.TrackLength(4), -1);
    // A track of length -1 exists but cannot be played.
    EXPECT_FALSE(music.Play(4, 0, 0));
    EXPECT_FALSE(music.Play(2, 0, 6000));
    // An empty range is refused, while the end of 0 in the next call is accepted although it lies
    // before the start.
    EXPECT_FALSE(music.Play(2, 3000, 3000));
    EXPECT_TRUE(music.Play(2, 1000, 0));
    EXPECT_TRUE(music.FinishPlay());
    EXPECT_FALSE(music.FinishPlay());
    // Exactly one notice: the refused plays and the second FinishPlay send none.
    EXPECT_EQ(notices, (std::vector<MusicNotice>{{2, false}}));
}

TEST(PlatformAudio, AHeadlessStartGivesTheRecordingPairAndTheNoticeBecomesAWindowEvent) {
    Start(Backend::Headless);
    auto* music = dynamic_cast<RecordingMusicPlayer*>(&GetMusic());
    ASSERT_NE(music, nullptr);
    ASSERT_NE(dynamic_cast<RecordingSoundDevice*>(&GetSound()), nullptr);
    music->SetTrack(3, 1000);
    ASSERT_TRUE(music->Play(3, 0, 0));
    music->FinishPlay(true);
    Window& window = GetWindow();
    window.BeginPump();
    WindowEvent event;
    bool found = false;
    while (window.PollEvent(event)) {
        // Other events may share the queue, so they are passed over; the flag catches the case
        // where no music event comes at all.
        if (event.type != WindowEventType::MusicFinished) continue;
        found = true;
        EXPECT_EQ(event.musicTrack, -3) << "a failed play's notice carries the track negated";
    }
    EXPECT_TRUE(found);
    Stop();
    EXPECT_EQ(dynamic_cast<RecordingMusicPlayer*>(&GetMusic()) == music, false) << "back to the default";
}

}  // namespace
}  // namespace kov::platform

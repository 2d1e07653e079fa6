// CD audio over the music player: the track lists of "CD Tracks.txt", playing, looping, stopping,
// the volume, and the choice of the next track.
#include "frontend/level_names.h"
#include "sound/cd_audio.h"
#include "sound/sound_system.h"
#include "tests/sound/sound_test_support.h"
#include "world/game_state.h"

namespace kov::sound::test {
namespace {

// The player's notices are collected here instead of going through a window, so a play ends only
// when a test says so. FinishPlay then builds the window event from the latest notice and passes
// it to CDDA_HandleNotify.
class CDAudioTest : public SoundTest {
protected:
    void SetUp() override {
        // Tracks 2..9 of a minute each; track 1 is the disc's data.
        for (int32_t track = 2; track <= 9; ++track) music.SetTrack(track, 60000);
        // The function holds a pointer to this fixture and must not be called after the fixture is
        // gone.
        music.SetNoticeFunction([this](const platform::MusicNotice& n) { notices.push_back(n); });
    }
    void Open() {
        // Opening comes after SetUp has put in the tracks, since they are counted then. Clearing
        // the calls afterwards lets a test compare the list with its own plays from the first
        // entry.
        CDDA_Init(0);
        music.ClearCalls();
    }
    // The notice the window would have delivered for the play that just ended.
    void FinishPlay(bool failed = false) {
        // A failed ASSERT leaves this helper only; the test that called it goes on.
        ASSERT_TRUE(music.FinishPlay(failed));
        ASSERT_FALSE(notices.empty());
        platform::WindowEvent event;
        event.type = platform::WindowEventType::MusicFinished;
        // The event has one number for both facts: a failed play is sent as the negative track, so
        // track 3 arrives as 3 after a normal end and as -3 after a failure.
        event.musicTrack = notices.back().failed ? -notices.back().track : notices.back().track;
        CDDA_HandleNotify(event);
    }
    std::vector<platform::MusicNotice> notices;
};

// Lines that do not start with '#' take no list number. In the first list the semicolon cuts off
// the 9. A carriage return before the '#' does no harm, a '#' line without digits still takes up
// list 3, and a second '#' within a line merely separates numbers, so "#8#9" is one list.
TEST_F(CDAudioTest, TheListsAreTheHashLinesInOrderWithTheirDigitRunsUpToASemicolon) {
    files.AddFile(kCDTracksFileName,
                  "Marine\n#3 5, 7;9\nignored line\n#2\n\r#track 4 then 6\n# no numbers here\n#8#9\n");
    LoadCDTrackLists();
    EXPECT_EQ(CDTrackListContents(0), (std::vector<int32_t>{3, 5, 7}));
    EXPECT_EQ(CDTrackListContents(1), (std::vector<int32_t>{2}));
    EXPECT_EQ(CDTrackListContents(2), (std::vector<int32_t>{4, 6}));
    EXPECT_EQ(CDTrackListContents(3), (std::vector<int32_t>{}));
    EXPECT_EQ(CDTrackListContents(4), (std::vector<int32_t>{8, 9}));
    for (int32_t list = 5; list < kSpeciesTrackLists + kLevelTrackLists; ++list)
        EXPECT_TRUE(CDTrackListContents(list).empty()) << list;
}

// A bad number drops out alone: 1, 10 and 99999999999, which does not fit in 32 bits, are skipped
// and the 3 after them is still read. A line that is too long drops out whole.
TEST_F(CDAudioTest, TracksThatDoNotExistAndOverLongLinesAreSkippedWithALogLine) {
    files.AddFile(kCDTracksFileName, "#2 1 10 99999999999 3\n#" + std::string(300, '4') + "\n#5\n#" +
                                         std::string(250, ' ') + "6\n");
    LoadCDTrackLists();
    EXPECT_EQ(CDTrackListContents(0), (std::vector<int32_t>{2, 3}));
    EXPECT_TRUE(CDTrackListContents(1).empty()) << "the long line keeps its list's place";
    // The line above this list's is skipped but keeps number 1, so the 5 lands in list 2.
    EXPECT_EQ(CDTrackListContents(2), (std::vector<int32_t>{5}));
    // This line has 252 characters, a '#', 250 spaces and the 6, so it is under the limit of 255
    // and is read.
    EXPECT_EQ(CDTrackListContents(3), (std::vector<int32_t>{6}));
    const std::string log = DebugLog();
    EXPECT_NE(log.find("CD Tracks.txt line 1: there is no track 1; skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("CD Tracks.txt line 1: there is no track 10; skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("CD Tracks.txt line 2: longer than 255 characters; skipped"), std::string::npos)
        << log;
}

TEST_F(CDAudioTest, AMissingListFileIsLoggedAndLeavesEveryListEmpty) {
    LoadCDTrackLists();
    EXPECT_NE(DebugLog().find("Failed to open CD Tracks.txt"), std::string::npos);
    for (int32_t list = 0; list < kSpeciesTrackLists + kLevelTrackLists; ++list)
        EXPECT_TRUE(CDTrackListContents(list).empty());
}

// The count is the number of the last track, so it includes the data track: 8 music tracks and
// track 1 make 9.
TEST_F(CDAudioTest, OpeningSwitchesOnAtFullVolumeAndCountsTheTracks) {
    Open();
    EXPECT_TRUE(CDDA_IsOn());
    EXPECT_EQ(CDDA_NumberOfTracks(), 9);
    EXPECT_EQ(CDDA_PlayState(), kCDStateStarted);
    EXPECT_EQ(music.Volume(), 127);
}

TEST_F(CDAudioTest, WithoutTracksThereIsNoDiscAndEveryCallDoesNothing) {
    platform::RecordingMusicPlayer empty;
    // The local player has to be taken out again before the test ends, as it is destroyed then.
    // The checks between are EXPECTs, which let the test run on to the line that puts the earlier
    // services back.
    const platform::Services previous = platform::Install(platform::Services{.music = &empty});
    CDDA_Init(0);
    EXPECT_FALSE(CDDA_IsOn());
    CDDA_Play(2);
    CDDA_ChangeVolume(10);
    UpdateCDTrackSelection(frontend::FindCurrentLevelIndex());
    EXPECT_TRUE(empty.Calls().empty());
    platform::Install(previous);
}

// Track 1 is data, so a disc with nothing else counts as 0 tracks and even a play of track 1 is
// refused.
TEST_F(CDAudioTest, ADiscOfOneTrackHoldsNoMusic) {
    platform::RecordingMusicPlayer single;
    single.SetTrack(1, 1000);
    const platform::Services previous = platform::Install(platform::Services{.music = &single});
    CDDA_Init(0);
    EXPECT_EQ(CDDA_NumberOfTracks(), 0);
    EXPECT_EQ(CDDA_PlayTracks(1, 0, 0), 0);
    platform::Install(previous);
}

// A refusal returns 0 and never reaches the player. The tracks last 60 seconds, so an end at 1:01
// is too far, and a range that starts and ends at 0:30 is empty.
TEST_F(CDAudioTest, TracksOutsideTheDiscAndEndsBeyondATrackAreRefusedWithoutAPlay) {
    Open();
    EXPECT_EQ(CDDA_PlayTracks(0, 0, 0), 0);
    EXPECT_EQ(CDDA_PlayTracks(-3, 0, 0), 0);
    EXPECT_EQ(CDDA_PlayTracks(10, 0, 0), 0);
    EXPECT_EQ(CDDA_PlayTracks(2, 0, MakeCDPosition(1, 1)), 0);
    EXPECT_EQ(CDDA_PlayTracks(2, MakeCDPosition(0, 30), MakeCDPosition(0, 30)), 0);
    EXPECT_TRUE(music.Calls().empty());
    EXPECT_EQ(CDDA_PlayTracks(2, MakeCDPosition(0, 10), MakeCDPosition(0, 20, 15)), 1);
    // A CD second has 75 frames, so 15 frames are 200 ms and 20 seconds and 15 frames become
    // 20200.
    EXPECT_EQ(music.Calls(), (std::vector<std::string>{"Play 2 10000-20200"}));
    EXPECT_TRUE(CDDA_IsPlaying());
}

// The player knows nothing of loops: each end notice makes CD audio send the same range again. One
// start and two ends give three plays.
TEST_F(CDAudioTest, ALoopedRangePlaysAgainWhenItEndsUntilItIsStopped) {
    Open();
    CDDA_PlayLoop(4, MakeCDPosition(0, 5), MakeCDPosition(0, 9));
    EXPECT_EQ(CDDA_PlayState(), kCDStatePlayingLoop);
    FinishPlay();
    FinishPlay();
    EXPECT_EQ(music.Calls(),
              (std::vector<std::string>{"Play 4 5000-9000", "Play 4 5000-9000", "Play 4 5000-9000"}));
    EXPECT_TRUE(CDDA_IsPlaying());
    CDDA_Stop();
    EXPECT_EQ(CDDA_PlayState(), kCDStateStopped);
    EXPECT_FALSE(CDDA_IsPlaying());
    EXPECT_FALSE(music.FinishPlay()) << "a stopped play sends no notice";
    // Three plays and the stop.
    EXPECT_EQ(music.Calls().size(), 4u);
}

// Only a loop starts again, and only after a normal end. Restarting after a failure could repeat
// the failure without end, so the two plays here leave just two calls.
TEST_F(CDAudioTest, AOneTrackPlayEndsAndAFailedPlayDoesNotRestart) {
    Open();
    CDDA_Play(3);
    EXPECT_EQ(CDDA_PlayState(), kCDStatePlayingTrack);
    FinishPlay();
    EXPECT_FALSE(CDDA_IsPlaying());
    CDDA_PlayLoop(3, 0, MakeCDPosition(0, 2));
    FinishPlay(true);
    EXPECT_FALSE(CDDA_IsPlaying());
    EXPECT_EQ(music.Calls().size(), 2u);
    // A notice of a track that no longer plays is old news.
    CDDA_Play(5);
    platform::WindowEvent stale;
    stale.type = platform::WindowEventType::MusicFinished;
    // Track 5 is playing by now, so a notice for track 3 must not mark it as finished.
    stale.musicTrack = 3;
    CDDA_HandleNotify(stale);
    EXPECT_TRUE(CDDA_IsPlaying());
}

// Track 6 is set up so that its play fails. That closes CD audio, and switching on does not open
// it again. The volume is moved to 40 first, so that its return to 127 can be seen.
TEST_F(CDAudioTest, APlayerThatFailsClosesCDAudioForGood) {
    music.SetTrack(6, -1);
    Open();
    CDDA_ChangeVolume(40);
    CDDA_Play(6);
    EXPECT_FALSE(CDDA_IsOn());
    EXPECT_EQ(CDDA_PlayState(), kCDStateClosed);
    EXPECT_EQ(music.Volume(), 127) << "the volume found at opening is put back";
    CDDA_SwitchOn();
    EXPECT_FALSE(CDDA_IsOn());
}

// Values outside the range are ignored, not clamped: after 128 and -1 the volume is still 90,
// neither 127 nor 0. A wanted volume is only noted and reaches the player in SoundSys_Update once
// the sound system is running.
TEST_F(CDAudioTest, TheVolumeTakesZeroToOneHundredAndTwentySevenOnly) {
    Open();
    CDDA_ChangeVolume(90);
    EXPECT_EQ(music.Volume(), 90);
    CDDA_ChangeVolume(128);
    CDDA_ChangeVolume(-1);
    EXPECT_EQ(music.Volume(), 90);
    EXPECT_EQ(CDDA_CurrentVolume(), 90);
    CDDA_SetWantedVolume(30);
    SoundSys_Update();  // the system is off: the CD volume waits
    EXPECT_EQ(music.Volume(), 90);
    Init();
    SoundSys_Update();
    EXPECT_EQ(music.Volume(), 30);
    CDDA_CloseDevice();
    EXPECT_EQ(music.Volume(), 127);
}

// The file has no list for the level, so the species list is used, here the third one. Each round
// asks twice: the first call starts a track and the second, with that track still playing, must
// leave it alone. The fourth round wraps from 7 back to 5.
TEST_F(CDAudioTest, NothingPlayingTheLevelOrElseTheSpeciesListPlaysItsNextTrackInRotation) {
    files.AddFile(kCDTracksFileName, "#2 3\n#4\n#5 6 7\n");
    LoadCDTrackLists();
    Open();
    world::GameState().Species = world::kSpeciesVrask;
    std::vector<int32_t> played;
    for (int i = 0; i < 4; ++i) {
        UpdateCDTrackSelection(frontend::FindCurrentLevelIndex());
        played.push_back(music.PlayingTrack());
        UpdateCDTrackSelection(frontend::FindCurrentLevelIndex());  // still playing: nothing changes
        ASSERT_EQ(music.PlayingTrack(), played.back());
        FinishPlay();
    }
    EXPECT_EQ(played, (std::vector<int32_t>{5, 6, 7, 5}));
    ResetCDTrackSelection();
    UpdateCDTrackSelection(frontend::FindCurrentLevelIndex());
    // The last track of the loop was 5, so without the reset the rotation would have gone on to 6.
    EXPECT_EQ(music.PlayingTrack(), 5) << "the rotation restarts at a level start";
}

// No play ends in this test, so a change of track comes from the species alone. A playing track is
// cut short when the new list does not hold it, and kept when it does.
TEST_F(CDAudioTest, InANetworkGameAChangeOfSpeciesChangesTheList) {
    files.AddFile(kCDTracksFileName, "#2 3\n#4\n#3 5\n");
    LoadCDTrackLists();
    Open();
    world::GameState().NetworkMode = world::kNetworkModeHost;
    world::GameState().Species = world::kSpeciesMarine;
    UpdateCDTrackSelection(frontend::FindCurrentLevelIndex());
    EXPECT_EQ(music.PlayingTrack(), 2);
    world::GameState().Species = world::kSpeciesZharkrin;
    UpdateCDTrackSelection(frontend::FindCurrentLevelIndex());
    EXPECT_EQ(music.PlayingTrack(), 4) << "track 2 is not in the Zharkrin list";
    world::GameState().Species = world::kSpeciesVrask;
    UpdateCDTrackSelection(frontend::FindCurrentLevelIndex());
    EXPECT_EQ(music.PlayingTrack(), 3);
    world::GameState().Species = world::kSpeciesMarine;
    UpdateCDTrackSelection(frontend::FindCurrentLevelIndex());
    EXPECT_EQ(music.PlayingTrack(), 3) << "track 3 is in the marine list too: it plays on";
}

// 1:00 is later than 0:59 with 74 frames, though its later fields are smaller. In milliseconds, 25
// frames are 333.3, cut to 333. The other way, 340 ms are 25.5 frames, cut to 25.
TEST(CDPositions, CompareMinutesThenSecondsThenFrames) {
    EXPECT_EQ(CompareCDPositions(MakeCDPosition(1, 0), MakeCDPosition(0, 59, 74)), 1);
    EXPECT_EQ(CompareCDPositions(MakeCDPosition(0, 3, 2), MakeCDPosition(0, 3, 2)), 0);
    EXPECT_EQ(CompareCDPositions(MakeCDPosition(0, 3, 1), MakeCDPosition(0, 3, 2)), -1);
    EXPECT_EQ(CDPositionToMilliseconds(MakeCDPosition(2, 3, 75 / 3)), 123333);
    EXPECT_EQ(MillisecondsToCDPosition(123340), MakeCDPosition(2, 3, 25));
}

}  // namespace
}  // namespace kov::sound::test

/*
 * Plays music through the platform's music player as if it were a CD drive, keeping all its state
 * in one record. CDDA_Init opens the device, switches it on, sets the volume and counts the tracks
 * in that order, because the later steps do nothing until the earlier ones have set their flags.
 * Plays go through CDDA_PlayTracks, which checks and remembers the range so that a finished loop
 * can be started again. The callers here answer a -1 from it by closing, after which plays are
 * refused until CDDA_Init opens the device again.
 */
#include "sound/cd_audio.h"

#include <algorithm>
#include <cstdlib>

#include "platform/platform.h"
#include "shell/core/call_log.h"

namespace kov::sound {
namespace {

struct CDState {
    bool deviceOpen = false;  // the device id is held
    bool opened = false;
    bool on = false;
    // Follows our own plays and the finish notice rather than asking the player; the track
    // selection waits on it.
    bool playing = false;
    int32_t playState = kCDStateStarted;
    // The highest track CDDA_PlayTracks accepts, so nothing plays until the tracks are counted.
    int32_t numberOfTracks = 0;
    int32_t track = 0;
    int32_t start = 0;
    int32_t end = 0;
    int32_t wantedVolume = kCDMaxVolume;
    int32_t currentVolume = kCDMaxVolume;
    int32_t savedMixerVolume = kCDMaxVolume;
};

CDState& State() {
    static CDState state;
    return state;
}

platform::MusicPlayer& Player() {
    return platform::GetMusic();
}

}  // namespace

void StopCDAudio() {
    CDState& s = State();
    if (!s.on || !s.playing) return;
    Player().Stop();
    s.playing = false;
    s.playState = kCDStateStopped;
}

namespace {

void CloseQuietly() {
    CDState& s = State();
    if (!s.opened) return;
    // Stopping needs the on flag and restoring the volume needs deviceOpen, so both come before
    // the flags are cleared.
    StopCDAudio();
    CDDA_SetMixerVolume(kCDRestoreVolume);
    s.deviceOpen = false;
    s.on = false;
    s.opened = false;
    s.playState = kCDStateClosed;
}

// Plays a range and enters the state on success; a failing player closes CD audio.
void PlayInState(int32_t track, int32_t start, int32_t end, int32_t state) {
    const int32_t result = CDDA_PlayTracks(track, start, end);
    // A refusal (0) changes nothing: an earlier play goes on and keeps its state.
    if (result == -1) CloseQuietly();
    if (result == 1) State().playState = state;
}

}  // namespace

// Each part is cut to one byte: 2 min 5 s 30 frames packs to 0x1E0502.
int32_t MakeCDPosition(int32_t minutes, int32_t seconds, int32_t frames) {
    return (minutes & 0xFF) | (seconds & 0xFF) << 8 | (frames & 0xFF) << 16;
}

// Minutes sit in the lowest byte, so a plain integer comparison would be wrong: 1:00 is 0x0001 and
// 0:59 is 0x3B00, yet 1:00 is later.
int CompareCDPositions(int32_t a, int32_t b) {
    for (const int shift : {0, 8, 16}) {
        const int32_t x = a >> shift & 0xFF;
        const int32_t y = b >> shift & 0xFF;
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

int64_t CDPositionToMilliseconds(int32_t position) {
    const int64_t minutes = position & 0xFF;
    const int64_t seconds = position >> 8 & 0xFF;
    const int64_t frames = position >> 16 & 0xFF;
    return (minutes * 60 + seconds) * 1000 + frames * 1000 / kCDFramesPerSecond;
}

// Rounds down to a whole frame: 125400 ms is 2 min 5 s and 400 * 75 / 1000 = 30 frames. Minutes
// stop at 255 to fit their byte.
int32_t MillisecondsToCDPosition(int64_t milliseconds) {
    const int64_t totalSeconds = milliseconds / 1000;
    const int64_t minutes = std::min<int64_t>(totalSeconds / 60, 255);
    const int64_t frames = (milliseconds % 1000) * kCDFramesPerSecond / 1000;
    return MakeCDPosition(static_cast<int32_t>(minutes), static_cast<int32_t>(totalSeconds % 60),
                          static_cast<int32_t>(frames));
}

void CDDA_Init(char driveLetter) {
    shell::LogServiceCall("CDDA_Init");
    CDState& s = State();
    s.wantedVolume = s.currentVolume = kCDMaxVolume;
    s.playing = false;
    s.opened = false;
    if (CDDA_OpenDevice(driveLetter) == 0) {
        // Must precede CDDA_SwitchOn, which does nothing while this is false.
        s.opened = true;
        CDDA_SwitchOn();
        CDDA_ChangeVolume(kCDMaxVolume);
        CDDA_CheckNumberOfTracks();
    }
    s.playState = kCDStateStarted;
}

int32_t CDDA_OpenDevice(char) {
    // The music files stand for the disc: a folder without tracks is a drive without a disc.
    if (Player().TrackCount() <= 0) return -1;
    State().deviceOpen = true;
    // Taken before CDDA_Init sets full volume, so that closing can put back the level found here.
    CDDA_SaveMixerVolume();
    return 0;
}

void CDDA_CloseDevice() {
    shell::LogServiceCall("CDDA_CloseDevice");
    CloseQuietly();
}

void CDDA_SwitchOn() {
    if (State().opened) State().on = true;
}

void CDDA_SwitchOff() {
    // Comes first, because StopCDAudio does nothing once the on flag is false.
    StopCDAudio();
    State().on = false;
}

bool CDDA_IsOn() {
    return State().on;
}

bool CDDA_IsPlaying() {
    return State().playing;
}

int32_t CDDA_PlayTracks(int32_t track, int32_t start, int32_t end) {
    CDState& s = State();
    if (!s.on || track <= 0 || track > s.numberOfTracks) return 0;
    if (!s.deviceOpen) return -1;
    const int64_t length = Player().TrackLength(track);
    if (length < 0) return -1;
    const int32_t trackEnd = MillisecondsToCDPosition(length);
    const int32_t stop = end == 0 ? trackEnd : end;
    // Refuses an end past the track's own end and an empty or backward range. With an end of 0 the
    // start must still lie before the track's end.
    if (CompareCDPositions(stop, trackEnd) > 0 || CompareCDPositions(start, stop) >= 0) return 0;
    // An end of 0 plays to the very end of the file rather than to its last whole frame.
    const int64_t toMilliseconds = end == 0 ? 0 : CDPositionToMilliseconds(end);
    if (!Player().Play(track, CDPositionToMilliseconds(start), toMilliseconds)) return -1;
    // Recorded only after the player has started, for CDDA_HandleNotify to match notices against
    // and to repeat. The end stays 0 if it was given as 0.
    s.track = track;
    s.start = start;
    s.end = end;
    s.playing = true;
    return 1;
}

void CDDA_Play(int32_t track) {
    PlayInState(track, 0, 0, kCDStatePlayingTrack);
}

void CDDA_PlayLoop(int32_t track, int32_t start, int32_t end) {
    PlayInState(track, start, end, kCDStatePlayingLoop);
}

void CDDA_Stop() {
    shell::LogServiceCall("CDDA_Stop");
    StopCDAudio();
}

void CDDA_HandleNotify(const platform::WindowEvent& notice) {
    shell::LogServiceCall("CDDA_HandleNotify");
    CDState& s = State();
    // A notice of a play that another has replaced since, or of nothing we started, is old news.
    if (!s.playing || std::abs(notice.musicTrack) != s.track || Player().IsPlaying()) return;
    // Cleared before a repeat, so if the loop is refused the CD counts as idle and another track
    // can be chosen.
    s.playing = false;
    // A negative track reports a failed play, which is not repeated.
    if (notice.musicTrack > 0 && s.playState == kCDStatePlayingLoop) {
        if (CDDA_PlayTracks(s.track, s.start, s.end) == -1) CloseQuietly();
    }
}

int32_t CDDA_GetNumberOfTracks(int32_t* count) {
    if (!State().deviceOpen || count == nullptr) return -1;
    *count = Player().TrackCount();
    return 0;
}

void CDDA_CheckNumberOfTracks() {
    CDState& s = State();
    if (!s.on) return;
    int32_t count = 0;
    if (CDDA_GetNumberOfTracks(&count) != 0) {
        CloseQuietly();
        s.numberOfTracks = 0;
        return;
    }
    // A single track is the data track: no music.
    s.numberOfTracks = count == 1 ? 0 : count;
}

// A refused change leaves the wanted volume as it was, so CDDA_UpdateVolume tries again on its
// next call. An accepted one sets both values and replaces any volume still waiting.
void CDDA_ChangeVolume(int32_t volume) {
    CDState& s = State();
    if (!s.on || volume < 0 || volume > kCDMaxVolume) return;
    CDDA_SetMixerVolume(volume);
    s.wantedVolume = s.currentVolume = volume;
}

void CDDA_UpdateVolume() {
    const CDState& s = State();
    if (s.wantedVolume != s.currentVolume) CDDA_ChangeVolume(s.wantedVolume);
}

// Leaves the wanted and current volumes alone, so restoring the saved level on closing does not
// alter the game's setting.
int32_t CDDA_SetMixerVolume(int32_t volume) {
    CDState& s = State();
    if (!s.deviceOpen) return -1;
    // The player's volume runs over the same 0..127 as the game's.
    constexpr int64_t kMin = 0;
    constexpr int64_t kMax = kCDMaxVolume;
    int64_t level =
        volume == kCDRestoreVolume ? s.savedMixerVolume : kMin + int64_t{volume} * (kMax - kMin) / 127;
    Player().SetVolume(static_cast<int32_t>(std::clamp(level, kMin, kMax)));
    return 1;
}

void CDDA_SaveMixerVolume() {
    State().savedMixerVolume = Player().Volume();
}

void CDDA_SetWantedVolume(int32_t volume) {
    State().wantedVolume = std::clamp(volume, 0, kCDMaxVolume);
}

int32_t CDDA_WantedVolume() {
    return State().wantedVolume;
}

int32_t CDDA_CurrentVolume() {
    return State().currentVolume;
}

int32_t CDDA_PlayState() {
    return State().playState;
}

int32_t CDDA_NumberOfTracks() {
    return State().numberOfTracks;
}

void ResetCDAudioDevice() {
    State() = CDState{};
}

}  // namespace kov::sound

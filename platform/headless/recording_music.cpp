/*
 * Imitates a music player by checking each play against a table of track lengths and keeping a
 * playing flag that no timer clears. SetTrack fills the table, Play sets the flag, and Stop or
 * FinishPlay clears it. One mutex guards the state.
 */
#include "platform/headless/recording_music.h"

#include <utility>

namespace kov::platform {

// The caller must hold mutex_, which is not recursive, so no lock is taken here.
void RecordingMusicPlayer::Record(std::string line) {
    calls_.push_back(std::move(line));
}

int32_t RecordingMusicPlayer::TrackCount() {
    std::lock_guard lock(mutex_);
    // The highest track number, not the number of entries: tracks 2 and 5 give 5.
    return tracks_.empty() ? 0 : tracks_.rbegin()->first;
}

int64_t RecordingMusicPlayer::TrackLength(int32_t track) {
    std::lock_guard lock(mutex_);
    auto found = tracks_.find(track);
    return found == tracks_.end() || found->second < 0 ? -1 : found->second;
}

bool RecordingMusicPlayer::Play(int32_t track, int64_t fromMilliseconds, int64_t toMilliseconds) {
    std::lock_guard lock(mutex_);
    // Logged before the checks, so refused plays show up too.
    Record("Play " + std::to_string(track) + " " + std::to_string(fromMilliseconds) + "-" +
           std::to_string(toMilliseconds));
    auto found = tracks_.find(track);
    if (found == tracks_.end() || found->second < 0) return false;
    // An end of 0 means the track's end. With a length of 1000, 200-0 plays 200 to 1000, while
    // 1000-0 and 0-1001 are refused and leave a current play going.
    const int64_t end = toMilliseconds == 0 ? found->second : toMilliseconds;
    if (fromMilliseconds < 0 || end > found->second || fromMilliseconds >= end) return false;
    playing_ = true;
    track_ = track;
    return true;
}

void RecordingMusicPlayer::Stop() {
    std::lock_guard lock(mutex_);
    Record("Stop");
    // No notice is sent for a stop; only FinishPlay sends one.
    playing_ = false;
}

bool RecordingMusicPlayer::IsPlaying() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

void RecordingMusicPlayer::SetVolume(int32_t volume) {
    std::lock_guard lock(mutex_);
    Record("SetVolume " + std::to_string(volume));
    // The log keeps the volume asked for, the field the clamped one: 200 is logged as 200 and
    // stored as 127.
    volume_ = volume < 0 ? 0 : volume > 127 ? 127 : volume;
}

int32_t RecordingMusicPlayer::Volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

void RecordingMusicPlayer::SetNoticeFunction(std::function<void(const MusicNotice&)> notice) {
    std::lock_guard lock(mutex_);
    notice_ = std::move(notice);
}

void RecordingMusicPlayer::SetTrack(int32_t track, int64_t milliseconds) {
    std::lock_guard lock(mutex_);
    tracks_[track] = milliseconds;
}

bool RecordingMusicPlayer::FinishPlay(bool failed) {
    std::function<void(const MusicNotice&)> notice;
    MusicNotice finished;
    {
        std::lock_guard lock(mutex_);
        if (!playing_) return false;
        playing_ = false;
        finished = {track_, failed};
        // Copied so it can be called after the lock is gone; a notice function that calls Play or
        // Stop would otherwise deadlock.
        notice = notice_;
    }
    if (notice) notice(finished);
    return true;
}

std::vector<std::string> RecordingMusicPlayer::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void RecordingMusicPlayer::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

int32_t RecordingMusicPlayer::PlayingTrack() const {
    std::lock_guard lock(mutex_);
    return playing_ ? track_ : 0;
}

}  // namespace kov::platform

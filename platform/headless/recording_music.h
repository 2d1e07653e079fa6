// The music player without an output: tracks and their lengths are given to it, it records what it is
// asked, and a play ends only when a test finishes it (with a notice, as a real play's end would).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/music.h"

namespace kov::platform {

class RecordingMusicPlayer final : public MusicPlayer {
public:
    int32_t TrackCount() override;
    int64_t TrackLength(int32_t track) override;
    bool Play(int32_t track, int64_t fromMilliseconds, int64_t toMilliseconds) override;
    void Stop() override;
    bool IsPlaying() const override;
    void SetVolume(int32_t volume) override;
    int32_t Volume() const override;
    void SetNoticeFunction(std::function<void(const MusicNotice&)> notice) override;

    // ---- For tests ----

    // A track of that many milliseconds (a negative length: a file that cannot be read).
    void SetTrack(int32_t track, int64_t milliseconds);
    // Ends the current play: not playing, and a notice (failed or not) for its track. False when
    // nothing plays.
    bool FinishPlay(bool failed = false);
    // "Play 3 0-0", "Stop", "SetVolume 90", in order.
    std::vector<std::string> Calls() const;
    void ClearCalls();
    int32_t PlayingTrack() const;

private:
    void Record(std::string line);

    mutable std::mutex mutex_;
    std::map<int32_t, int64_t> tracks_;
    bool playing_ = false;
    int32_t track_ = 0;
    int32_t volume_ = 127;
    std::function<void(const MusicNotice&)> notice_;
    std::vector<std::string> calls_;
};

}  // namespace kov::platform

// Music: numbered tracks, one file each in a folder of the game data, played whole or from one time to
// another, with a volume and a notice when a play ends.
//
// Track n is "track<nn>" with two digits (track02 ...) and the extension ".ogg" (Ogg Vorbis) or ".wav";
// track 1 is never music, as on the game's disc, whose first track holds its data. The notice of a
// play that came to its end (or failed) is handed to the notice function from the player's own thread;
// the platform layer puts it on the window's event queue. Stopping a play sends no notice.
#pragma once

#include <cstdint>
#include <functional>

namespace kov::platform {

inline constexpr int32_t kMaxMusicTracks = 99;
inline constexpr const char* kMusicFolder = "music";

struct MusicNotice {
    int32_t track = 0;
    bool failed = false;  // the track could not be read to its end
    friend bool operator==(const MusicNotice&, const MusicNotice&) = default;
};

class MusicPlayer {
public:
    virtual ~MusicPlayer() = default;

    // The highest track number that has a file, 0 when there is none.
    virtual int32_t TrackCount() = 0;
    // The track's length in milliseconds, -1 when it has no file or the file cannot be read.
    virtual int64_t TrackLength(int32_t track) = 0;
    // Plays the track from one time to another (milliseconds; an end of 0 means the track's end),
    // replacing any play; false when the track cannot be opened or the times lie outside it.
    virtual bool Play(int32_t track, int64_t fromMilliseconds, int64_t toMilliseconds) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    // 0..127, linear.
    virtual void SetVolume(int32_t volume) = 0;
    virtual int32_t Volume() const = 0;
    // Where notices go; may be called from the player's thread.
    virtual void SetNoticeFunction(std::function<void(const MusicNotice&)> notice) = 0;
};

// The file name of a track without its extension ("track07").
const char* MusicTrackBaseName(int32_t track, char (&buffer)[16]);

}  // namespace kov::platform

// Keyframed tracks that moving level objects (platform lifts, track objects, fans, switches with moving
// parts) follow, with their sounds. The level's set-up fills them from the level file; the track
// behaviours run them.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::sound {
struct SoundCacheEntry;
}

namespace kov::objects {

inline constexpr int32_t kNoTrackSoundHandle = -1;

struct TrackSound {
    int32_t InnerRange = 0;  // world units
    int32_t OuterRange = 0;
    int32_t Volume = 0;
    int32_t Pitch = 0;
    sound::SoundCacheEntry* Sound = nullptr;
    int32_t SoundHandle = kNoTrackSoundHandle;
    int32_t TimeLeft = 0;
    int32_t Flags = 0;  // bit 0 loops, bit 1 playing
};
inline constexpr int32_t kTrackSoundLoops = 0x1;
inline constexpr int32_t kTrackSoundPlaying = 0x2;

struct TrackSection {
    shell::Quaternion StartOrientation;
    shell::Quaternion EndOrientation;
    shell::Vector3 StartPosition;
    shell::Vector3 PositionChange;
    shell::Vector3 ThirdPosition;
    int32_t Duration = 0;  // 16.16 seconds
    // Filled by PrepareTrackController.
    int32_t Angle = 0;
    int32_t ReciprocalSine = 0;
    int32_t ReciprocalDuration = 0;
};

// Flag bits of TrackController::Flags.
inline constexpr uint32_t kTrackPlaying = 0x1;
inline constexpr uint32_t kTrackFixedOrientation = 0x4;
inline constexpr uint32_t kTrackLoops = 0x8;
inline constexpr uint32_t kTrackBackAndForth = 0x10;
inline constexpr uint32_t kTrackSmoothPath = 0x40;
inline constexpr uint32_t kTrackInitialStateShift = 8;

struct TrackController {
    void* Owner = nullptr;  // the owner's creator sets it
    int32_t SectionCount = 0;
    TrackSection* Sections = nullptr;
    int32_t TimeInSection = 0;
    int32_t Speed = 0;
    int32_t CurrentSection = 0;
    TrackSound* MovingSound = nullptr;
    TrackSound* StartSound = nullptr;
    TrackSound* EndSound = nullptr;
    int32_t InitialTime = 0;
    uint32_t Flags = 0;
};

// The per-section values the track behaviour needs from those set-up filled; a section duration of 0
// gives a reciprocal of 0 rather than a division.
void PrepareTrackController(TrackController* controller);

}  // namespace kov::objects

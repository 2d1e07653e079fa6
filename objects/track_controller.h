// Keyframed tracks that moving level objects (switches with moving parts, track objects, fans) follow,
// with their sounds. The level's set-up fills them from the level file; the owning kinds' behaviours
// run them each frame. Platform lifts and particle generators use the track sounds on their own.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"

namespace kov::sound {
struct SoundCacheEntry;
}
namespace kov::world {
struct StrategyBlock;
}

namespace kov::objects {

inline constexpr int32_t kNoTrackSoundHandle = -1;

struct TrackSound {
    int32_t InnerRange = 0;  // world units
    int32_t OuterRange = 0;  // world units; compared unsigned
    int32_t Volume = 0;
    int32_t Pitch = 0;
    sound::SoundCacheEntry* Sound = nullptr;
    int32_t SoundHandle = kNoTrackSoundHandle;
    int32_t TimeLeft = 0;  // 16.16 s; kept for saving only
    int32_t Flags = 0;     // bit 0 loops, bit 1 playing
};
inline constexpr int32_t kTrackSoundLoops = 0x1;
// The sound should be heard: a looped sound keeps it while it is out of range and silent.
inline constexpr int32_t kTrackSoundPlaying = 0x2;

struct TrackSection {
    shell::Quaternion StartOrientation;
    shell::Quaternion EndOrientation;
    shell::Vector3 StartPosition;
    shell::Vector3 PositionChange;
    // The pivot: the object's reference point's offset from the path point, turned with the object.
    shell::Vector3 ThirdPosition;
    int32_t Duration = 0;  // 16.16 seconds
    // Filled by PrepareTrackController.
    int32_t Angle = 0;  // 4096 a turn, the short way
    int32_t ReciprocalSine = 0;
    int32_t ReciprocalDuration = 0;
    // Smooth paths only.
    shell::Quaternion PreviousOrientation;
    shell::Quaternion StartControlOrientation;
    shell::Quaternion EndControlOrientation;
    shell::Vector3 ControlPoints[4];
};

// The flag word of a controller, of the bits below.
using TrackControllerFlags = uint32_t;
inline constexpr TrackControllerFlags kTrackPlaying = 0x1;
// The time runs backwards; stopped at an end it tells which (set at the last section's end).
inline constexpr uint32_t kTrackReverse = 0x2;
// Position only: the orientation is never written.
inline constexpr uint32_t kTrackFixedOrientation = 0x4;
inline constexpr uint32_t kTrackLoops = 0x8;
inline constexpr uint32_t kTrackBackAndForth = 0x10;
// The time advances by the frame time times Speed (fans).
inline constexpr uint32_t kTrackSpeedScaled = 0x20;
inline constexpr uint32_t kTrackSmoothPath = 0x40;
// The start sound plays and the motion waits for it.
inline constexpr uint32_t kTrackStartSoundPhase = 0x80;
// Copies of the playing and reverse bits at set-up, for resets.
inline constexpr uint32_t kTrackInitialStateShift = 8;
inline constexpr uint32_t kTrackPlayingAtSetUp = kTrackPlaying << kTrackInitialStateShift;
inline constexpr uint32_t kTrackReverseAtSetUp = kTrackReverse << kTrackInitialStateShift;

struct TrackController {
    world::StrategyBlock* Owner = nullptr;  // the owner's creator sets it
    int32_t SectionCount = 0;
    TrackSection* Sections = nullptr;
    int32_t TimeInSection = 0;  // 16.16 s
    int32_t Speed = 0;          // 16.16
    int32_t CurrentSection = 0;
    TrackSound* MovingSound = nullptr;  // heard while the track moves
    TrackSound* StartSound = nullptr;   // the motion waits for it
    TrackSound* EndSound = nullptr;     // on arrival at an end
    int32_t InitialTime = 0;
    TrackControllerFlags Flags = 0;
};

inline constexpr int32_t kTrackControllerSaveSize = 36;

// Completes the sections after set-up: reciprocals, angles, smooth-path data. A section of zero (or
// negative) duration gets a reciprocal of 0 rather than a division.
void PrepareTrackController(TrackController* controller);
// The per-frame step of a playing controller, run by its owner's behaviour.
void UpdateTrackController(TrackController* controller);
// Settles the time against the section ends and writes orientation and position into the owner's
// dynamics block.
void EvaluateTrackController(TrackController* controller);
// Starts in the direction the reverse bit gives; nothing when already playing.
void StartTrackController(TrackController* controller);
// Stops and plays the end sound; nothing when not playing.
void StopTrackController(TrackController* controller);
// Stops the three sounds and returns the time, section, playing and reverse bits to their set-up values.
void ResetTrackController(TrackController* controller);

// The sound operations; the position is normally the owner's dynamics-block position.
void StartTrackSound(TrackSound* sound, const shell::Vector3* position);
void StopTrackSound(TrackSound* sound);
void UpdateTrackSound(TrackSound* sound, const shell::Vector3* position);

// The type-3 save block, then a sound block for each present sound (start, loop, end).
void SaveTrackController(const TrackController* controller);
// From the type-3 block the owner read after its own; nothing for a block of the wrong size or one
// naming a section the track does not have.
void LoadTrackController(std::span<const uint8_t> saveBlock, TrackController* controller);
// Null when the block is one LoadTrackController takes for this controller, else why not.
const char* CheckTrackControllerSave(std::span<const uint8_t> saveBlock, const TrackController* controller);
// The owner's common load step: the next block of the stream into the controller when it is type 3.
void LoadNextTrackControllerBlock(TrackController* controller);

}  // namespace kov::objects

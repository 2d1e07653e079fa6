// Afterimage trails of fast objects: each frame such an object adds a segment (a translucent textured
// quad over the frame's movement) and every segment fades out by narrowing. A pool of 500 with the live
// ones packed at the front, drawn once a frame from the effect pass and saved with the game. Also the
// Kurvanth's laser dots. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "shell/core/maths.h"

namespace kov::world {
struct DYNBLOCK;
}

namespace kov::objects {

inline constexpr int32_t kMaxTrailSegments = 500;
inline constexpr int32_t kTrailSegmentRecordSize = 56;
inline constexpr int32_t kTrailSaveHeaderSize = 12;

// Its fields in order are its 56-byte save record.
struct TrailSegment {
    shell::Vector3 EndA;
    shell::Vector3 EndB;
    shell::Vector3 SideA;  // 16.16 unit vectors
    shell::Vector3 SideB;
    int32_t WidthA = 0;  // 16.16; the integer part is the half-width and that end's corner alpha
    int32_t WidthB = 0;
};

// A segment behind the block over its last move, 127 wide at its head.
void AddTrailSegment(const world::DYNBLOCK* dyn);
// As AddTrailSegment, 1024 units down the block's own y axis and 508 wide (the dynamics' trail flag).
void AddOffsetTrailSegment(const world::DYNBLOCK* dyn);
// The dynamics update's name for the flagged blocks' trails.
void AddVelocityTrailSegment(const world::DYNBLOCK* dyn);
// The next free segment (counted live), or null when 500 are live.
TrailSegment* TakeTrailSegment();
// The last live segment is copied over this one.
void RemoveTrailSegment(TrailSegment* segment);
int32_t NumTrailSegments();
std::span<TrailSegment> ActiveTrailSegments();
void ClearTrailSegments();

// Narrows every segment by 255 a second, removes the spent ones and draws the rest.
void UpdateAndDrawTrails();
void DrawTrailSegment(const TrailSegment& segment);
// A corner's alpha from its end's width: the integer part, held to 255 (a 508-wide head would wrap).
uint8_t TrailCornerAlpha(int32_t width);
// The four corners: A - side A wA, A + side A wA, B + side B wB, B - side B wB.
std::array<shell::Vector3, 4> TrailSegmentCorners(const TrailSegment& segment);

// One of a Kurvanth's two laser dots.
struct LaserDot {
    shell::Vector3 Point;
    shell::Vector3 FarPoint;
    uint8_t OnSurface = 0;
    uint8_t On = 0;
};
void DrawLaserDot(const LaserDot& dot);

// Type 14: {14, 12 + 56 n, n}, then n segments; nothing when the pool is empty.
void SaveTrailSegments();
// A block whose size is not 12 + 56 n, or with n <= 0, is ignored; the segments are appended (500 at
// most).
void LoadTrailSegments(std::span<const uint8_t> block);

}  // namespace kov::objects

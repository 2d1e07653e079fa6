// Decals: flat textured quads laid on surfaces. World decals live in a ring whose length follows the
// decal detail level; splat kinds start small and grow; repeated hits at one spot grow the marks there
// instead of adding more. Model sections carry small rings of their own in their own frame. The level's
// hand-placed decals (render/level_decals.h) are drawn with the world decals. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/decal_kinds.h"
#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct HModelSection;
struct ObjectDecal;
}  // namespace kov::world

namespace kov::render {

struct LevelDecal;

// The Zharkrin's triple laser sight as targeting leaves it each frame: where the three beams end, the
// surface normals there, and whether the dots are shown.
struct ZharkrinSightRecord {
    shell::Vector3 EndPoints[3];
    shell::Vector3 Normals[3];
    int32_t Shown = 0;
};
// The local player's sight record, which targeting fills and the decal drawing reads.
ZharkrinSightRecord& ZharkrinSights();

inline constexpr int32_t kMaxDecals = 1024;
inline constexpr int32_t kDecalRecordSize = 128;
inline constexpr int32_t kDecalBlockHeaderSize = 12;
inline constexpr int32_t kObjectDecalHalfSize = 40;
inline constexpr int32_t kDecalKindLaserDot = 7;
// Template flag of a model section that takes no decals.
inline constexpr uint32_t kTemplateRefusesDecals = 0x4000000;

struct Decal {
    int32_t Kind = 0;
    shell::Vector3 Corners[4];
    shell::Vector3 Directions[4];  // unit corner directions of a growing kind
    shell::Vector3 Centre;
    int32_t ModuleIndex = 0;
    int32_t CurrentSize = 0;
    int32_t FullSize = 0;
    int32_t TextureOffset = 0;  // 16.16 texels added to u
    friend bool operator==(const Decal&, const Decal&) = default;
};

// ---- World decals ----

void InitialiseDecalSystem();
// Marks a spot unless DecalAlreadyThere; kinds 1 and 2 also reach the other players when the game
// shares decals.
void AddDecal(int32_t kind, const shell::Vector3& normal, const shell::Vector3& point, int32_t module);
// 1 when four marks of the kind are already at the spot (grown when the kind says so), else 0.
int32_t DecalAlreadyThere(int32_t kind, const shell::Vector3& point);
// A new decal in the next slot of the ring; nothing for a kind outside 0..9.
void MakeDecal(int32_t kind, const shell::Vector3& normal, const shell::Vector3& point, int32_t module);
// The slot at the next index; the oldest decal is overwritten once the ring is full. A next index
// left past the ring by a lowered detail level starts again at 0.
Decal* NewDecalSlot();
// Once a frame: the count held to the detail level, growing decals grown, every world and level decal
// drawn, and the Zharkrin player's laser dots while they are shown.
void UpdateAndDrawDecals();
int32_t NumDecals();
int32_t NextDecalIndex();
Decal* GetDecal(int32_t slot);

// The decal's quad through the view transform, classified, clipped and submitted by the effect
// polygons. A copy of each decal drawn is kept (at most 4096) for tests to read back.
void DrawDecal(const Decal* decal);
// The decals drawn since the last take, oldest first.
std::vector<Decal> TakeDrawnDecals();

// The record a level decal is drawn through.
Decal DecalFromLevelDecal(const LevelDecal& decal);
// The three laser dots of a sight record as laser-dot decals in the player's module; nothing while the
// player is in no module.
void DrawZharkrinSightDots(const ZharkrinSightRecord& record);

// ---- Object decals ----

struct ObjectDecalEntry {
    int32_t Kind = 0;
    shell::Vector3 Corners[4];
    shell::Vector3 Centre;
    friend bool operator==(const ObjectDecalEntry&, const ObjectDecalEntry&) = default;
};
// A section's decal entry as its 64 stored bytes hold it, and back.
ObjectDecalEntry ReadObjectDecal(const world::ObjectDecal& stored);
void WriteObjectDecal(const ObjectDecalEntry& entry, world::ObjectDecal& stored);

// A mark on a model section at a hit point (world), when object decals are on and the section takes
// them.
void AddObjectDecal(const shell::Vector3& normal, const shell::Vector3& hitPoint, world::HModelSection* section);
// Draws the section's decals and its children's, unless a section is hidden or has no shape.
void DrawObjectDecals(const world::DisplayBlock* block, const world::HModelSection* section);

// ---- Saving ----

// Type 13: {13, 12 + 128 * count, count} and the decals in slot order; nothing while there are none.
void SaveDecals();
// A block whose size does not match its count is ignored; records of a kind outside 0..9 are dropped.
void LoadDecals(std::span<const uint8_t> block);

// Everything empty, for tests.
void ResetDecals();

}  // namespace kov::render

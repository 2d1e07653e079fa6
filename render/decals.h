// Decals: flat textured quads laid on surfaces. World decals live in a ring whose length follows the
// decal detail level; splat kinds start small and grow; repeated hits at one spot grow the marks there
// instead of adding more. Model sections carry small rings of their own in their own frame. The level's
// hand-placed decals (render/level_decals.h) are drawn with the world decals. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct HModelSection;
struct ObjectDecal;
}  // namespace kov::world

namespace kov::player {
struct ZharkrinSightRecord;
}

namespace kov::render {

struct LevelDecal;

inline constexpr int32_t kDecalKindCount = 10;
inline constexpr int32_t kMaxDecals = 1024;
inline constexpr int32_t kDecalRecordSize = 128;
inline constexpr int32_t kDecalBlockHeaderSize = 12;
inline constexpr int32_t kObjectDecalHalfSize = 40;
inline constexpr int32_t kDecalKindLaserDot = 7;
// A hit near marks of a kind with this flag grows them; such a mark's full size starts at a quarter.
inline constexpr uint8_t kDecalKindGrowsMarks = 0x2;
// Template flag of a model section that takes no decals.
inline constexpr uint32_t kTemplateRefusesDecals = 0x4000000;
// Decals are drawn this much nearer than the wall they lie on.
inline constexpr int32_t kDecalDepthBias = 50;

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

struct DecalKindDescriptor {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // 16.16 texels
    int32_t StartSize = 0;
    int32_t FullSize = 0;
    int32_t GrowthRate = 0;  // units a second
    int32_t VariantCount = 0;
    int32_t VariantStep = 0;  // 16.16 texels
    int32_t TranslucencyMode = 0;
    uint8_t Alpha = 0;
    uint8_t Colours[3][6] = {};  // the submitter's colour sets
    uint8_t Flags = 0;           // bit 0 lit, kDecalKindGrowsMarks
};
// The row of a kind 0..9; null for any other kind.
const DecalKindDescriptor* GetDecalKind(int32_t kind);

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

// The record a level decal is drawn through.
Decal DecalFromLevelDecal(const LevelDecal& decal);
// The three laser dots of a sight record as laser-dot decals in the player's module; nothing while the
// player is in no module.
void DrawZharkrinSightDots(const player::ZharkrinSightRecord& record);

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

// The depth a decal vertex at view depth z is given, 1 - near / (z - 50), so a decal wins against the
// wall it lies on. Depths nearer than the near distance are held at it, so the divisor is never zero.
float DecalPolygonDepth(int32_t z, int32_t nearDistance);

// Everything empty, for tests.
void ResetDecals();

}  // namespace kov::render

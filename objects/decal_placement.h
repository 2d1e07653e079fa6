// The decal placement editor: a level-design tool inside the game. While placement mode is on a preview
// decal sits on the scenery where the player aims; keys change its kind, size, angle and texture
// variant, place it into the level's hand-placed decals, take the last one back, and save them into the
// level file (with backups, through the file's write-back). The mode is switched by the console command
// DECAL_PLACEMENT.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
}

namespace kov::objects {

inline constexpr uint32_t kDecalPlacementOn = 0x1;
inline constexpr uint32_t kDecalPlacementBackSide = 0x2;
inline constexpr int32_t kFirstPlaceableDecalKind = 1;
inline constexpr int32_t kLastPlaceableDecalKind = 5;
// The preview stands this far off the surface.
inline constexpr int32_t kDecalPlacementLift = 5;

struct DecalPlacementState {
    uint32_t Mode = 0;
    int32_t Kind = kFirstPlaceableDecalKind;
    int32_t Variant = 0;
    int32_t Size = 0;   // world units
    int32_t Angle = 0;  // 0..4095
    shell::Vector3 AimPoint;
    shell::Vector3 AimNormal;
    const world::DisplayBlock* AimedBlock = nullptr;
    // The preview: kind, the four corners, the module word and the texture offset.
    int32_t PreviewKind = 0;
    shell::Vector3 PreviewCorners[4];
    int32_t PreviewModule = 0;
    int32_t PreviewTextureOffset = 0;
    bool PreviewValid = false;
};

// The keys of one frame while the mode is on, as the player's input reading finds them.
struct DecalPlacementKeys {
    bool nextKind = false;      // player function 16, just pressed
    bool previousKind = false;  // 17, just pressed
    bool grow = false;          // 7, held
    bool shrink = false;        // 8, held
    bool spin = false;          // 9, held
    bool nextVariant = false;   // fixed debug keys, just pressed
    bool previousVariant = false;
    bool toggleBackSide = false;
    bool randomise = false;
    bool save = false;
    bool place = false;  // 14, just pressed
    bool undo = false;   // 15, just pressed
};

const DecalPlacementState& DecalPlacement();
bool DecalPlacementKeysActive();
void ToggleDecalPlacementMode();
// Where the player aims: the targeting's point, surface normal and the block it hit.
void SetDecalPlacementAim(const shell::Vector3& point, const shell::Vector3& normal,
                          const world::DisplayBlock* block);
void ApplyDecalPlacementKeys(const DecalPlacementKeys& keys);

// Makes the preview of the aimed spot and draws it; no preview unless the aim is on scenery.
void DrawDecalPlacementCursor();
void CycleDecalPlacementKind(int32_t step);
void ResizeDecalPlacementCursor(int32_t direction);
void SpinDecalPlacementCursor();
void StepDecalPlacementFrame(int32_t step);
void RandomiseDecalPlacementCursor();
void PlaceDecalAtCursor();
void UndoDecalPlacement();
// Writes the level decals into the level file through its write-back.
void SaveDecalPlacements();

// The kind's sizes for placement: the smallest, the largest and the one a kind starts with.
int32_t DecalPlacementMinimumSize(int32_t kind);
int32_t DecalPlacementMaximumSize(int32_t kind);
int32_t DecalPlacementStartSize(int32_t kind);

void ResetDecalPlacement();

}  // namespace kov::objects

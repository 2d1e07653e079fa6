// Dynamic lights: the preset lights gameplay attaches to display blocks (one-frame flashes, fires,
// lamps), the world's table of light elements (flashes and moving lights with their own per-kind step,
// saved with the game), and the list of lights that reach the block about to be drawn, with their
// positions in that block's frame, which the shading reads. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "shell/core/maths.h"
#include "world/display_block.h"

namespace kov::render {

// Bits of a light's flag word (GetLightFlags).
inline constexpr int32_t kLightFlagMadeHere = 0x4;
inline constexpr int32_t kLightFlagOneFrame = 0x8;  // detached at the end of the frame
// Not seen by the image intensifier nor by blocks that ignore such lights; no specular.
inline constexpr int32_t kLightFlagNotIntensified = 0x40;
inline constexpr int32_t kLightFlagModule = 0x80;          // a module's light: never back to the pool
inline constexpr int32_t kLightFlagOwnerPlaced = 0x100;    // its owner sets its position
inline constexpr int32_t kLightFlagNoSpecular = 0x800;
inline constexpr int32_t kLightFlagFlash = 0x1000;
inline constexpr int32_t kLightFlagFire = 0x2000;

// Bit of a display block's third flag word: the block ignores lights with kLightFlagNotIntensified.
inline constexpr uint32_t kObFlagCIgnoresFlaggedLights = 0x100;
// Bit of a display block's flag byte (ObFlagsD): the block is burning.
inline constexpr uint32_t kObFlagDBurning = 0x4;
// Bit of a strategy block's damage flags: it is on fire.
inline constexpr uint32_t kSBDamageOnFire = 0x1;

inline constexpr int32_t kLightTypeDynamic = 2;
inline constexpr int32_t kMaxLightElements = 500;
inline constexpr int32_t kMaxLightsInRange = 100;
inline constexpr int32_t kLightRecordSize = 60;
inline constexpr int32_t kLightElementRecordSize = 68;
inline constexpr int32_t kLightElementBlockHeaderSize = 12;
inline constexpr int32_t kLampRadius = 6000;
inline constexpr int32_t kLampReach = 6000;  // how far ahead of the camera the lamp points

// Light kinds of AttachLightOfKind that are named elsewhere.
inline constexpr int32_t kLightKindFire = 9;
// Light-element kinds.
inline constexpr int32_t kLightElementImpactFlash = 1;
inline constexpr int32_t kLightElementPlayerLight = 3;
inline constexpr int32_t kLightElementExplosion = 4;
inline constexpr int32_t kLightElementBlastFlash = 5;
inline constexpr int32_t kLightElementSparkFlash = 6;
inline constexpr int32_t kLightElementCameraLightA = 7;
inline constexpr int32_t kLightElementCameraLightB = 8;
inline constexpr int32_t kLightElementGenerator = 9;

// The flag word of a light: its four flag bytes, low first.
int32_t GetLightFlags(const world::LightBlock& light);
void SetLightFlags(world::LightBlock& light, int32_t flags);

// The light scale every brightness is multiplied by (16.16, 1.0 from game initialisation).
int32_t LightScale();
void SetLightScale(int32_t scale);
// DivideFixed(MultiplyFixed(brightness, light scale), radius); 0 for a radius of 0 or below, which a
// light of no reach has.
int32_t BrightnessPerRadius(int32_t brightness, int32_t radius);
// Recomputes the light's brightness per radius.
void UpdateBrightnessPerRadius(world::LightBlock& light);

struct LightElement {
    int32_t Kind = 0;
    world::LightBlock Light;
    int32_t Strength = 0;  // 16.16
};

// ---- Attached lights ----

// A new light set up from the kind's presets; nothing when the block has 50 lights or no light block
// is free, or the kind has no presets. 1 when a light was attached, else 0.
int32_t AttachLightOfKind(world::DisplayBlock* block, int32_t kind);
// The lamp light: one frame, placed by its owner; null when none could be attached.
world::LightBlock* AttachLampLight(world::DisplayBlock* block, int32_t kind);
// End of frame: every one-frame light of every active block detached.
void ProcessFrameLights();
// The block's lights moved to it (unless placed by their owner) and their brightness per radius.
void UpdateDisplayBlockLights(world::DisplayBlock* block);
// Per frame: fire lights on burning blocks, every block's lights brought up to date, the elements
// stepped.
void UpdateLightEffects();

// ---- Light elements ----

void InitialiseLightElements();
// A light element of a kind at a world point; nothing when the table is full.
void AddLightElement(int32_t kind, const shell::Vector3& point);
// The next element, or null when all are in use.
LightElement* AllocateLightElement();
// The last element is moved over it.
void RemoveLightElement(LightElement* element);
int32_t NumLightElements();
LightElement* GetLightElement(int32_t index);
void StepLightElements();

// Type 16: {16, 12 + 68 * count, count} and the element records; nothing while the table is empty.
void SaveLightElements();
// A block whose size does not match its count is ignored; records of unknown kinds, of no reach or of
// a strength outside 0..1.0 are dropped; records are added while the table has room.
void LoadLightElements(std::span<const uint8_t> block);

// ---- Lights in range ----

// What of the frame the collection reads: the vision mode, and whether a reflected copy is drawn and
// about which line.
struct LightCollectionFrame {
    int32_t VisionMode = 0;
    bool Mirrored = false;
    int32_t MirrorLineX = 0;
};
// The list of lights (at most 100) that reach the block, their frame positions set.
void CollectLightsInRange(const world::DisplayBlock* block);
// The same with the frame given.
void CollectLightsInRange(const world::DisplayBlock* block, const LightCollectionFrame& frame);
std::span<world::LightBlock* const> LightsInRange();
// Forces the next collection to gather the blocks' lights afresh; attaching or detaching through the
// pools, or a change to the active blocks, is noticed without it.
void InvalidateGatheredLights();

// ---- The shoulder lamp ----

// The point the lamp lights: straight ahead of the camera at 6000; false without a view.
bool GetLampTargetPoint(shell::Vector3& point);
// Console "SHOULDERLAMP".
void ToggleShoulderLamp();
bool ShoulderLampOn();

// Every table and list empty and the scale 1.0, for tests.
void ResetLights();

}  // namespace kov::render

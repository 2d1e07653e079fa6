// The vertex colourings of the vision modes and the special object paths they bring: the heat ramp of
// the Zharkrin's mode 3 markers, the moving blue bands of highlighted objects in modes 4 and 5, the
// shimmer of cloaked objects, and the colour of the Vrask's scent aura round models.
//
// Each colouring is a pure function of the point being lit (object-space position, vertex normal, view
// depth) and the lights in range of its block, so the shape pipeline can cache its result per point.
#pragma once

#include <cstdint>
#include <span>

#include "render/shape_pipeline.h"
#include "shell/core/maths.h"

namespace kov::render {

// Light flags the colourings read.
inline constexpr uint32_t kLightHiddenFromIntensifier = 0x40;  // also gives no specular when lit
inline constexpr uint32_t kLightNoSpecular = 0x800;
inline constexpr uint32_t kLightFlash = 0x1000;
inline constexpr uint32_t kLightFire = 0x2000;

// One light in range of the block being drawn, its position in the block's own frame.
using ShadingLight = ShapeLight;

// The point being lit: object-space position, unit vertex normal (16.16) and view depth.
struct ShadingPoint {
    shell::Vector3 Point;
    shell::Vector3 Normal;
    int32_t ViewZ = 0;
    // The drawn block's third flag word (bit 2: its lights are not weighted by the normal).
    uint32_t BlockFlagsC = 0;
};

// Colour and specular bytes of one vertex.
struct VertexColour {
    uint8_t R = 0, G = 0, B = 0;
    uint8_t SpecR = 0, SpecG = 0, SpecB = 0;
    friend bool operator==(const VertexColour&, const VertexColour&) = default;
};

// The shading functions by vision and bonus mode, as SelectPolygonShadingFunction picks them.
enum class ShadingFunction { VertexLit, VraskVision, IntensifierVision, HeatVision, ElectricVision, TechVision, BonusWaves, BonusFog };
ShadingFunction ChooseShadingFunction(int32_t visionMode, int32_t bonusMode);

// The normal lighting's sums before they become bytes (16.16 per channel): the pre-lit colour, then
// each light's linear fall-off weighted by the normal; specular leaves out lights without it. A burning
// block has its colour halved and its specular quartered.
struct LitSums {
    int64_t Red = 0, Green = 0, Blue = 0;
    int64_t SpecRed = 0, SpecGreen = 0, SpecBlue = 0;
};
// preLit: the point's 0x00RRGGBB colour word when the shape carries pre-lit colours.
LitSums ComputeLitSums(const ShadingPoint& point, std::span<const ShadingLight> lights, const uint32_t* preLit,
                       bool burning);
VertexColour LitSumsColour(const LitSums& sums);
// The bonus modes' colourings over the lit sums: bands of the three channels moving through the world
// (worldPoint: the object-space point plus the block's world position), and fog raising the specular
// blue with depth.
VertexColour BonusWavesColour(const LitSums& sums, const shell::Vector3& worldPoint, int32_t phase);
VertexColour BonusFogColour(LitSums sums, int32_t viewZ);

// X faded with view depth: unchanged up to depth 5000 + k, then X * k / (z - 5000).
int32_t DepthFade(int32_t x, int32_t k, int32_t z);

VertexColour VraskVisionColour(const ShadingPoint& point);
VertexColour IntensifierVisionColour(const ShadingPoint& point, std::span<const ShadingLight> lights);
VertexColour HeatVisionColour(const ShadingPoint& point, std::span<const ShadingLight> lights);
VertexColour ElectricVisionColour(const ShadingPoint& point, std::span<const ShadingLight> lights);
VertexColour TechVisionColour(const ShadingPoint& point, std::span<const ShadingLight> lights);

// ---- Heat markers (vision mode 3) ----

inline constexpr int32_t kMaxHeatMarkers = 10;
// The ramp from hot (c 0: red) through yellow, green and cyan to cold (c 1275: deep blue).
VertexColour HeatRampColour(int32_t c);
// A vertex's heat: 1.0 (cold) unless the block carries the heat flag, else its nearness to the closest
// marker with a slow pulse of the game phase; then the ramp of 1275 x heat squared.
VertexColour HeatMarkedVertexColour(const shell::Vector3& viewPosition, std::span<const shell::Vector3> markers,
                                    bool heatFlag, int32_t phase);

// ---- Highlighted objects (vision modes 4 and 5) ----

// Colour and alpha of a highlighted vertex: blue bands moving with the game phase along the object.
struct HighlightedVertex {
    VertexColour Colour;
    uint8_t Alpha = 0;
    bool Translucent = false;
};
// fade: the block's fade value while it is fading (below 1.0), else 1.0 or more.
HighlightedVertex HighlightVertex(const shell::Vector3& viewPosition, const shell::Vector3& blockViewPosition,
                                  int32_t phase, bool fading, int32_t fade);

// ---- Cloaked objects ----

// Alpha of a cloaked vertex and whether it becomes a light-blue sparkle (table coordinates) or white
// (animated coordinates). cloakValue: 1.25 minus the cloak level.
struct CloakedVertex {
    uint8_t Alpha = 0;
    bool Sparkle = false;
    bool White = false;
};
CloakedVertex CloakVertex(const shell::Vector3& viewPosition, const shell::Vector3& blockViewPosition, int32_t phase,
                          int32_t cloakValue, bool animatedCoordinates);
// Applies a cloaked vertex's alpha and colour change to the vertex's bytes.
void ApplyCloakedVertex(const CloakedVertex& cloak, VertexColour& colour, uint8_t& alpha);

// ---- What the paths know of the object drawn ----

// The facts about a drawn block's strategy block that the highlight, cloak and aura rules read.
struct VisionSubject {
    bool HasStrategyBlock = false;
    bool HasModule = false;
    int32_t Kind = 0;
    bool Android = false;           // marine (9, 10): an android
    int32_t SourceKind = 0;         // model debris (23), corpse (57): the kind it came from
    bool AndroidMark = false;       // model debris, corpse: made from an android
    int32_t StuckObjectKind = 0;    // spear (32): kind of the object it sticks in, 0 none
    int32_t CloakLevel = 0;         // Zharkrin (7), ghost (40): 16.16
    int32_t GhostedKind = 0;        // ghost (40): the ghosted object's kind
    int32_t TypeByte1 = 0;          // inanimate object (39) and ghosts of them: type; ghost corpses: first type byte
    int32_t TypeByte2 = 0;          // sub-type; for a ghost of a corpse its second type byte
    bool PlayerCloaked = false;     // no strategy block (the weapon model): the player's cloak flag or level
    int32_t PlayerCloakLevel = 0;
};

// Whether the block is drawn by the highlighting path in the vision mode (4 or 5).
bool IsHighlightedInVisionMode(int32_t visionMode, const VisionSubject& subject);
// Whether the block is drawn cloaked, and with which cloak value (1.25 - cloak level).
bool IsDrawnCloaked(const VisionSubject& subject, int32_t& cloakValue);
// The colour word of the Vrask's aura round a model, 0 for none; a fading block scales its alpha.
uint32_t VraskAuraColour(const VisionSubject& subject, bool fading, int32_t fade);

}  // namespace kov::render

// Where the vision modes meet the shape pipeline: the choice of shading function for each block, the
// shading functions themselves (over the shape in hand and its lights, cached per point), and the special
// polygon paths: heat-marked models in the Zharkrin's mode 3, highlighted objects in modes 4 and 5 and
// shimmering cloaked objects. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "render/d3d_render.h"
#include "render/shading_variants.h"

namespace kov::world {
struct DisplayBlock;
struct EngineShape;
}

namespace kov::render {

// Bits of a display block's flag byte.
inline constexpr uint8_t kBlockHeatSource = 0x1;
inline constexpr uint8_t kBlockFading = 0x2;
inline constexpr uint8_t kBlockBurning = 0x4;

// Picks the shading function of the next shape by the vision and bonus modes.
void SelectPolygonShadingFunction();

void ShadeVraskVision(int32_t point, ClipVertex& vertex);
void ShadeIntensifierVision(int32_t point, ClipVertex& vertex);
void ShadeHeatVision(int32_t point, ClipVertex& vertex);
void ShadeElectricVision(int32_t point, ClipVertex& vertex);
void ShadeTechVision(int32_t point, ClipVertex& vertex);
void ShadeBonusWaves(int32_t point, ClipVertex& vertex);
void ShadeBonusFog(int32_t point, ClipVertex& vertex);

// Point i of the shape in hand as the colourings read it, and whether its block burns.
ShadingPoint ShapeShadingPoint(int32_t point);
bool BlockIsBurning();
void WriteVertexColour(const VertexColour& colour, ClipVertex& vertex);

// The heat-marker list of the block being drawn: cleared before each block, filled for models in mode 3.
void ClearHeatMarkers();
void CollectHeatMarkers(world::DisplayBlock* block);
std::span<const shell::Vector3> HeatMarkers();
// A test's marker list for the block drawn next.
void SetHeatMarkers(std::span<const shell::Vector3> markers);

// What the paths know of a block's strategy block (its kind, the player's cloak for the weapon model).
VisionSubject DescribeVisionSubject(const world::DisplayBlock& block);

// The special paths, tried in order before the main path once the point flags are computed: true when
// one of them drew the shape.
bool RenderVisionModePaths(const world::EngineShape* shape);
void RenderHeatMarkedShape(const world::EngineShape* shape);
void RenderHighlightedShape(const world::EngineShape* shape);
void RenderCloakedShape(const world::EngineShape* shape, int32_t cloakValue);

// The Vrask's scent aura, in its vision mode 0, before a model is drawn: a glowing particle of the
// aura's colour over every section bigger than the detail threshold, drawn without depth writes.
void DrawVraskModelAura(world::DisplayBlock* block);
// The section radius an aura particle needs to exceed: 0 with full effects.
int32_t AuraSectionThreshold();
void SetAuraSectionThreshold(int32_t radius);

}  // namespace kov::render

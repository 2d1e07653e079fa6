// The once-per-frame passes that turn a model's sequence timer into every section's world position and
// orientation: the draw pass the renderer runs for a display block with a model, the prove passes for
// behaviours that need positions without drawing (near with a display block, far with only a dynamics
// block), and the timers-and-events-only pass for models not drawn. A model is evaluated once per frame
// however many passes reach it: later passes reuse the poses, shifted as a whole when the object moved.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"
#include "world/hmodel.h"


namespace kov::world {

struct EngineShape;

struct DisplayBlock;
struct StrategyBlock;

// A wounded section emits one blood particle per interval (16.16 seconds; twice as long while alive).
inline constexpr int32_t BleedInterval = 10000;
// Bleeding stops while this many particles of kinds 0 to 3 exist.
inline constexpr int32_t kBleedParticleLimit = 500;

// Positions every section at the display block and draws the visible ones (bit 2 of the first flag
// word clear).
void DOHMODEL(HModelController* controller, DisplayBlock* block);
// Positions every section at the display block without drawing.
void PROVEHMODEL(HModelController* controller, DisplayBlock* block);
// Positions every section at the strategy block's dynamics block without drawing.
void PROVEHMODEL_FAR(HModelController* controller, StrategyBlock* block);
// Advances the timers and the sections' keyframes (firing events) without positions. It does not record
// the frame, so a second call in one frame advances the timers again.
void AnimateHModel(HModelController* controller);
void ApplyHModelSequence(HModelController* controller, HModelSection* section, int32_t timer, int32_t type,
                         int32_t subtype);
// The recursive step of the positioning passes.
void PROCESS_SECTION(HModelController* controller, HModelSection* section,
                     const shell::Vector3& parentPosition, const shell::Matrix3& parentOrientation,
                     int32_t timer, int32_t type, int32_t subtype, bool draw);
// The shape to draw by distance from the view, from the shape's level-of-detail table.
world::EngineShape* SelectShapeByDistance(world::EngineShape* shape);
// Adds the vector to every section's world position.
void OffsetHModel(HModelController* controller, const shell::Vector3& offset);
void OffsetSectionTree(HModelSection* section, const shell::Vector3& offset);
// Makes the next pass in the same frame recompute the poses.
void ClearHModelProcessedFlags(HModelController* controller);

}  // namespace kov::world

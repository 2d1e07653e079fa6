// The renderer's services the hierarchical-model code calls: the shape-animation controllers of model
// sections, the drawing of a section and of particles, and the level-of-detail settings. Until the
// renderer exists these are least forms: the ones that would draw or animate write their names to the
// service call log, and the settings keep the values their readers see.
#pragma once

#include <cstdint>

#include "render/d3d_render.h"
#include "shell/core/maths.h"

namespace kov::level {
struct EngineShape;
struct ShapeAnimationRecord;
}  // namespace kov::level
namespace kov::world {
struct DisplayBlock;
}

namespace kov::render {

// ---- Shape animation ----

// Bits of ShapeAnimInstruction::Flags.
inline constexpr uint32_t kShapeAnimLooping = 0x1;
inline constexpr uint32_t kShapeAnimBackwards = 0x2;
inline constexpr uint32_t kShapeAnimStopAtEnd = 0x4;

// What a shape-animation controller is asked to play.
struct ShapeAnimInstruction {
    int32_t Sequence = 0;
    int32_t FrameTime = 8192;  // 16.16 seconds per frame
    uint32_t Flags = kShapeAnimLooping;
};

// The vertex animation of one shape: its sequence table and what it plays.
struct ShapeAnimController {
    const level::ShapeAnimationRecord* Table = nullptr;
    ShapeAnimInstruction Current;
    bool Running = false;
};

// Attaches the shape's sequence table and leaves the controller stopped.
void InitialiseShapeAnimController(ShapeAnimController* controller, const level::EngineShape* shape);
// Sequence 0, 0.125 s a frame, looping, forwards.
void SetDefaultShapeAnimInstruction(ShapeAnimInstruction* instruction);
// Starts the instruction's sequence with its frame time and flags.
void StartShapeAnimController(ShapeAnimController* controller, const ShapeAnimInstruction* instruction);
// Steps the block's ObShapeAnim by the frame time and applies the frame reached.
void UpdateShapeAnimation(world::DisplayBlock* block);

// ---- Drawing ----

// One model section given as a temporary display block.
void DrawHModelSection(world::DisplayBlock* block);

// A particle as the renderer draws it.
struct ParticleDrawRecord {
    int32_t ParticleKind = 0;
    shell::Vector3 Position;
    shell::Vector3 Offset;  // kind 25: the other end of the line
    uint32_t Colour = 0;
    int32_t Size = 0;
};
void DrawParticle(const ParticleDrawRecord& particle);
// DisableZWrites and EnableZWrites are the renderer's (render/d3d_render.h).

// ---- Level of detail ----

// The 16.16 level-of-detail distance scale the detail settings choose (1.0 by default).
int32_t DetailDistanceScale();
void SetDetailDistanceScale(int32_t scale);
// 1.0 normally, less during a zoom effect.
float ViewZoomFactor();
void SetViewZoomFactor(float zoom);

// Sections drawn since the last reset, for tests.
int32_t CountHModelSectionsDrawn();
// Forgets the state above, for tests.
void ResetRenderModelServices();

}  // namespace kov::render

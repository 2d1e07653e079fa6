// Vertex animation of shapes at run time: a controller plays one sequence of a shape's animation
// record (level/shape_animation.h) frame by frame, optionally chaining a queued one after it. Display
// blocks and model sections own controllers; the frame loop steps every active block's controller, and
// before a block is drawn its shape is switched to the controller's current frame.
#pragma once

#include <cstdint>

namespace kov::world {
struct DisplayBlock;
struct EngineShape;
struct ShapeAnimationRecord;
struct ShapeAnimSequence;
}

namespace kov::render {

// Bits of ShapeAnimInstruction::Flags.
inline constexpr uint32_t kShapeAnimWholeSequence = 0x1;  // start and end frames from the direction
inline constexpr uint32_t kShapeAnimBackwards = 0x2;
inline constexpr uint32_t kShapeAnimPlayOnce = 0x4;  // stop at the end frame instead of looping

// What an owner asks a controller to play.
struct ShapeAnimInstruction {
    int32_t FrameTime = 8192;  // 16.16 seconds a frame
    int32_t Sequence = 0;
    int32_t StartFrame = 0;
    int32_t EndFrame = 0;
    uint32_t Flags = kShapeAnimWholeSequence;
};

// Bits of ShapeAnimState::Flags (bits 1 and 2 as in the instruction).
inline constexpr uint32_t kShapeAnimPaused = 0x8;        // in the queued state: nothing queued
inline constexpr uint32_t kShapeAnimSwitchQueued = 0x10;  // take the queued state at the next frame change
inline constexpr uint32_t kShapeAnimStopAtEnd = 0x20;
inline constexpr uint32_t kShapeAnimHasStepped = 0x40;

// Bits of ShapeAnimController::StateFlags.
inline constexpr uint32_t kShapeAnimFinished = 0x1;
inline constexpr uint32_t kShapeAnimRunning = 0x2;

struct ShapeAnimState {
    int32_t FrameTime = 0;  // 16.16
    int32_t Sequence = 0;
    int32_t StartFrame = 0;
    int32_t EndFrame = 0;
    uint32_t Flags = kShapeAnimPaused;
    const world::ShapeAnimSequence* SequenceRecord = nullptr;
    int32_t CurrentFrame = 0;
    int32_t TimeLeft = 0;  // 16.16 left to show the current frame
};

struct ShapeAnimController {
    ShapeAnimState Current;
    ShapeAnimState Queued;   // Flags has kShapeAnimPaused while nothing is queued
    int32_t TimeLeftOver = 0;  // the current time left when the queued state was taken
    uint32_t StateFlags = 0;
    const world::ShapeAnimationRecord* Header = nullptr;
};

// Attaches the shape's animation record; paused, nothing queued, not running.
void InitialiseShapeAnimController(ShapeAnimController* controller, const world::EngineShape* shape);
// Sequence 0, 0.125 s a frame, the whole sequence forwards, looping.
void SetDefaultShapeAnimInstruction(ShapeAnimInstruction* instruction);
// Starts the instruction's sequence from its start frame. Start and end frames outside the sequence are
// held to it. 1, or 0 (the controller left stopped) when the record has no such sequence or the
// sequence has no frames.
int32_t StartShapeAnimController(ShapeAnimController* controller, const ShapeAnimInstruction* instruction);
// Fills the queued state from an instruction, to be played when the current one ends (or at the next
// frame change with kShapeAnimSwitchQueued); 0 when there is nothing to play.
int32_t QueueShapeAnimInstruction(ShapeAnimController* controller, const ShapeAnimInstruction* instruction);
// The same start on the block's controller, then the sequence's extents into the block.
int32_t StartDisplayBlockShapeAnim(world::DisplayBlock* block, const ShapeAnimInstruction* instruction);
// The sequence's radius and box into the block (what frustum tests and light gathering read).
void ApplyShapeAnimExtents(const world::ShapeAnimSequence* sequence, world::DisplayBlock* block);
// Advances the frame while no time is left in it. A frame time of 0 or below shows one frame a step,
// so the step always ends.
void StepShapeAnimFrame(ShapeAnimController* controller);
// The block's controller by the game's frame time.
void UpdateShapeAnimation(world::DisplayBlock* block);
// Before drawing: the block's shape takes the current frame's points and normals.
void UpdateDisplayBlockShapeAnimFrame(const ShapeAnimController* controller, world::DisplayBlock* block);

// The frame being shown, or -1 when nothing is being played.
int32_t CurrentShapeAnimFrame(const ShapeAnimController* controller);
bool ShapeAnimIsRunning(const ShapeAnimController* controller);
bool ShapeAnimIsFinished(const ShapeAnimController* controller);

}  // namespace kov::render

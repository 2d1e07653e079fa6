/*
 * Plays vertex animation by keeping, for each controller, a current state, one queued state and a
 * count of time left in the frame being shown. Starting or queuing goes through MakeState, which
 * turns an instruction into a state with checked frame numbers. Each update takes the frame time
 * off the current state, and once none is left it steps the frame, takes the queued state or
 * stops. UpdateDisplayBlockShapeAnimFrame then puts the chosen frame's arrays into the shape,
 * which has to happen before the shape's points are read for drawing.
 */
#include "render/shape_animation.h"

#include <algorithm>

#include "render/decals.h"
#include "render/render_api.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/engine_shape.h"

namespace kov::render {
namespace {

// Sums of 16.16 times are made in 64 bits and held to the 32-bit range here, so a very long frame
// ends at the limit instead of changing sign.
int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// C++ gives a remainder the sign of the dividend, so a negative result is lifted by count: frame
// -1 of 8 gives -1, then 7. Count must be above 0.
int64_t Wrap(int64_t frame, int64_t count) {
    const int64_t r = frame % count;
    return r < 0 ? r + count : r;
}

// The state an instruction asks for, or false when the record has no frames to play for it.
bool MakeState(const world::ShapeAnimationRecord* header, const ShapeAnimInstruction& in, ShapeAnimState& out) {
    // Sequence is an index into the record, so it is checked before use. A refused instruction
    // leaves out as it was, which lets callers keep their old state.
    if (!header || !header->Sequences || in.Sequence < 0 || in.Sequence >= header->SequenceCount) return false;
    const world::ShapeAnimSequence* sequence = &header->Sequences[in.Sequence];
    if (sequence->FrameCount <= 0 || !sequence->Frames) return false;
    const int32_t last = sequence->FrameCount - 1;
    const bool backwards = (in.Flags & kShapeAnimBackwards) != 0;
    out = ShapeAnimState{};
    out.Sequence = in.Sequence;
    // Only these two bits are carried over. The paused bit of a default state is dropped here,
    // which is what marks a queued state as present, and the stepped bit starts clear.
    out.Flags = in.Flags & (kShapeAnimBackwards | kShapeAnimPlayOnce);
    out.SequenceRecord = sequence;
    if (in.Flags & kShapeAnimWholeSequence) {
        out.StartFrame = backwards ? last : 0;
        out.EndFrame = backwards ? 0 : last;
    } else {
        // Both ends are held to 0..last: with 8 frames, an end frame of 20 becomes 7.
        out.StartFrame = std::clamp(in.StartFrame, 0, last);
        out.EndFrame = std::clamp(in.EndFrame, 0, last);
    }
    out.FrameTime = in.FrameTime;
    out.CurrentFrame = out.StartFrame;
    out.TimeLeft = in.FrameTime;
    return true;
}

// Being on the end frame is not enough, since a play may also start there. Without the stepped
// bit, a one-frame sequence or one with equal start and end would finish before its first step.
bool AtEndFrame(const ShapeAnimState& s) {
    return s.CurrentFrame == s.EndFrame && (s.Flags & kShapeAnimHasStepped);
}

// A play-once end: finished when nothing is queued, else the queued state goes on from the time the
// current one overran, so no frame is shown for longer than its time.
void FinishOrTakeQueued(ShapeAnimController& c, world::DisplayBlock* block) {
    // With nothing queued the current state is left in place, so its last frame can still be shown
    // and asked for.
    if (c.Queued.Flags & kShapeAnimPaused) {
        c.StateFlags = (c.StateFlags | kShapeAnimFinished) & ~kShapeAnimRunning;
        return;
    }
    c.TimeLeftOver = c.Current.TimeLeft;
    // The copy comes before the queued state is marked as taken. In the other order the current
    // state would inherit the paused bit and UpdateShapeAnimation would pass over it.
    c.Current = c.Queued;
    // Taken: it is played once, not again at the end of every play.
    c.Queued.Flags |= kShapeAnimPaused;
    ApplyShapeAnimExtents(c.Current.SequenceRecord, block);
    // The time left is 0 or below here, so the overrun shortens the new first frame: -1000 with a
    // frame time of 8192 leaves 7192. If the sum is still not above 0, the step that follows moves
    // on at once; otherwise it does nothing.
    c.Current.TimeLeft = Saturate(int64_t{c.TimeLeftOver} + c.Current.FrameTime);
    StepShapeAnimFrame(&c);
}

// Unlike a play-once end, this does not set kShapeAnimFinished. Clearing the stepped bit means
// AtEndFrame is false again until another step is made.
void StopAtEndFrame(ShapeAnimController& c) {
    c.StateFlags &= ~kShapeAnimRunning;
    c.Current.Flags &= ~(kShapeAnimStopAtEnd | kShapeAnimHasStepped);
}

}  // namespace

void InitialiseShapeAnimController(ShapeAnimController* controller, const world::EngineShape* shape) {
    if (!controller) return;
    *controller = ShapeAnimController{};
    // With no shape the record is null, and MakeState then refuses each start or queue request.
    controller->Header = shape ? shape->Animation : nullptr;
}

void SetDefaultShapeAnimInstruction(ShapeAnimInstruction* instruction) {
    if (instruction) *instruction = ShapeAnimInstruction{};
}

int32_t StartShapeAnimController(ShapeAnimController* controller, const ShapeAnimInstruction* instruction) {
    if (!controller || !instruction) return 0;
    // Anything queued earlier is dropped before the instruction is checked, so a failed start also
    // leaves nothing waiting.
    controller->Queued.Flags = kShapeAnimPaused;
    ShapeAnimState state;
    if (!MakeState(controller->Header, *instruction, state)) {
        controller->StateFlags &= ~kShapeAnimRunning;
        return 0;
    }
    controller->Current = state;
    // Assigned, not combined, so a finished bit from an earlier play is cleared.
    controller->StateFlags = kShapeAnimRunning;
    return 1;
}

// There is one queued slot: a good instruction replaces what was waiting, a refused one leaves it.
// Queuing does not start a stopped controller.
int32_t QueueShapeAnimInstruction(ShapeAnimController* controller, const ShapeAnimInstruction* instruction) {
    if (!controller || !instruction) return 0;
    ShapeAnimState state;
    if (!MakeState(controller->Header, *instruction, state)) return 0;
    controller->Queued = state;
    return 1;
}

int32_t StartDisplayBlockShapeAnim(world::DisplayBlock* block, const ShapeAnimInstruction* instruction) {
    if (!block || !StartShapeAnimController(block->ObShapeAnim, instruction)) return 0;
    ApplyShapeAnimExtents(block->ObShapeAnim->Current.SequenceRecord, block);
    return 1;
}

void ApplyShapeAnimExtents(const world::ShapeAnimSequence* sequence, world::DisplayBlock* block) {
    if (!sequence || !block) return;
    block->ObRadius = sequence->Radius;
    block->ObExtents = {sequence->MaxX, sequence->MinX, sequence->MaxY, sequence->MinY, sequence->MaxZ, sequence->MinZ};
}

void StepShapeAnimFrame(ShapeAnimController* controller) {
    if (!controller) return;
    ShapeAnimState& s = controller->Current;
    const int64_t count = s.SequenceRecord ? s.SequenceRecord->FrameCount : 0;
    if (s.TimeLeft > 0 || count <= 0) return;
    // The frames a step passes are counted, not walked one by one: a tiny frame time after a long
    // frame would otherwise take as many turns of a loop, and one of 0 or below would never end.
    int64_t steps = s.FrameTime > 0 ? -int64_t{s.TimeLeft} / s.FrameTime + 1 : 1;
    const bool backwards = (s.Flags & kShapeAnimBackwards) != 0;
    if (s.Flags & (kShapeAnimPlayOnce | kShapeAnimStopAtEnd)) {
        // The distance to the end frame in the direction of play, across the wrap if need be:
        // forwards from 6 to 1 of 8 frames, -5 wraps to 3. A distance of 0 counts as a full round.
        int64_t toEnd = Wrap(backwards ? int64_t{s.CurrentFrame} - s.EndFrame : int64_t{s.EndFrame} - s.CurrentFrame, count);
        if (toEnd == 0) toEnd = count;
        // Held so that a long frame cannot jump past the end. The steps not taken leave the time
        // at 0 or below, which tells UpdateShapeAnimation that the end frame's own time has run
        // out as well.
        steps = std::min(steps, toEnd);
    }
    // Frames wrap at the sequence's full count. EndFrame matters only to a state that plays once
    // or stops at its end.
    s.CurrentFrame = static_cast<int32_t>(Wrap(s.CurrentFrame + (backwards ? -steps : steps), count));
    s.Flags |= kShapeAnimHasStepped;
    s.TimeLeft = s.FrameTime > 0 ? Saturate(s.TimeLeft + steps * s.FrameTime) : 0;
}

void UpdateShapeAnimation(world::DisplayBlock* block) {
    ShapeAnimController* c = block ? block->ObShapeAnim : nullptr;
    if (!c || !(c->StateFlags & kShapeAnimRunning) || (c->Current.Flags & kShapeAnimPaused)) return;
    ShapeAnimState& s = c->Current;
    s.TimeLeft = Saturate(int64_t{s.TimeLeft} - shell::FrameTime());
    if (s.TimeLeft > 0) return;
    // This catches an end frame reached by an earlier update whose time has now run out. It must
    // come before the step, which would carry the state past its end. A switch request is met on
    // whatever frame is showing.
    if ((AtEndFrame(s) && (s.Flags & kShapeAnimPlayOnce)) || (s.Flags & kShapeAnimSwitchQueued)) {
        FinishOrTakeQueued(*c, block);
        return;
    }
    if (AtEndFrame(s) && (s.Flags & kShapeAnimStopAtEnd)) {
        StopAtEndFrame(*c);
        return;
    }
    StepShapeAnimFrame(c);
    // With time left, the frame just reached is shown first and a later update deals with the end.
    // With none left, the step was cut short at the end or the frame time is 0 or below, so the
    // end is handled now.
    if (c->Current.TimeLeft > 0 || !AtEndFrame(c->Current)) return;
    if (c->Current.Flags & kShapeAnimPlayOnce) {
        FinishOrTakeQueued(*c, block);
    } else if (c->Current.Flags & kShapeAnimStopAtEnd) {
        StopAtEndFrame(*c);
    }
}

void UpdateAllShapeAnimations() {
    shell::LogServiceCall("UpdateAllShapeAnimations");
    for (int32_t i = 0; i < world::NumActiveDisplayBlocks(); ++i) {
        world::DisplayBlock* block = world::ActiveDisplayBlock(i);
        if (block && block->ObShapeAnim) UpdateShapeAnimation(block);
    }
}

// The arrays are set in the shape and not in the block, so blocks sharing a shape each need this
// call just before their own drawing.
void UpdateDisplayBlockShapeAnimFrame(const ShapeAnimController* controller, world::DisplayBlock* block) {
    world::EngineShape* shape = block ? block->ObShapeHeader : nullptr;
    if (!controller || !shape || !controller->Current.SequenceRecord) return;
    // Only a shape drawn from this record's frames may take them (a detail level may hold more points).
    if (shape->Animation != controller->Header || !shape->PointCell || !shape->PolygonNormalCell ||
        !shape->VertexNormalCell)
        return;
    const world::ShapeAnimSequence& sequence = *controller->Current.SequenceRecord;
    const int32_t frame = controller->Current.CurrentFrame;
    if (frame < 0 || frame >= sequence.FrameCount) return;
    *shape->PointCell = sequence.Frames[frame].Points;
    *shape->PolygonNormalCell = sequence.Frames[frame].PolygonNormals;
    *shape->VertexNormalCell = sequence.VertexNormals;
}

int32_t CurrentShapeAnimFrame(const ShapeAnimController* controller) {
    return controller && controller->Current.SequenceRecord ? controller->Current.CurrentFrame : -1;
}

// A paused controller still counts as running, as the paused bit belongs to the state and not to
// StateFlags.
bool ShapeAnimIsRunning(const ShapeAnimController* controller) {
    return controller && (controller->StateFlags & kShapeAnimRunning);
}

bool ShapeAnimIsFinished(const ShapeAnimController* controller) {
    return controller && (controller->StateFlags & kShapeAnimFinished);
}

}  // namespace kov::render

/*
 * Moves texture animations along and works out what an animated polygon draws from them.
 * ApplyTxAnimationsBy steps the controls of a block and copies each position into the control's
 * sequence; ComputeTxAnimCoordinates reads that position and blends, rotates and scales the
 * frame's pairs. The two halves meet only in the sequence, so stepping has to come first for a
 * frame's movement to show. Positions are 16.16 with the frame index in the upper half.
 */
#include "render/tx_animation.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "shell/core/call_log.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/engine_shape.h"

namespace kov::render {
namespace {

// Controls are chained through level data; a damaged chain must not hold the frame.
constexpr int kMaxControlChain = 4096;

// Weight f is 16.16, so Lerp(0, 10, 32768) is 5. The products are formed in 64 bits, and the shift
// rounds down, below zero too.
int32_t Lerp(int32_t a, int32_t b, int32_t f) {
    return static_cast<int32_t>((int64_t{b} * f + int64_t{a} * (65536 - f)) >> 16);
}

// Frames of damaged data may turn and scale coordinates far out; they are held to 32 bits at each step
// so the next product stays within 64.
int64_t Held(int64_t v) {
    return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

int32_t SignedAngle(int32_t a) {
    a &= 4095;
    return a >= 2048 ? a - 4096 : a;
}

// Along the shorter arc.
int32_t BlendAngle(int32_t a, int32_t b, int32_t f) {
    a &= 4095;
    b &= 4095;
    // More than half a turn apart, the plain values would blend the long way round. 4000 and 100
    // become -96 and 100, whose midpoint is 2 and not 2050.
    if (std::abs(a - b) > 2048) {
        a = SignedAngle(a);
        b = SignedAngle(b);
    }
    return Lerp(a, b, f) & 4095;
}

// The pairs of a frame, or of one of its sprite views; null when it has none.
const int32_t* PairsOf(const world::TxAnimFrame& frame, int32_t viewSlot) {
    if (viewSlot < 0) return frame.Pairs;
    if (frame.Views == nullptr || frame.Views[viewSlot] == nullptr) return nullptr;
    return &frame.Views[viewSlot]->Pairs[0][0];
}

int32_t PairCountOf(const world::TxAnimFrame& frame, int32_t viewSlot) {
    return viewSlot >= 0 ? 4 : std::clamp(frame.PairCount, 0, 4);
}

}  // namespace

world::TxAnimSequence* TxAnimSequenceOfControl(const world::TxAnimBlock& control) {
    return reinterpret_cast<world::TxAnimSequence*>(control.CurrentSequence);
}

void StepTxAnimControl(world::TxAnimBlock& control, int32_t frameTime) {
    if (!(control.Flags & world::kTxAnimRunning)) return;
    const int64_t length = control.Length;
    if (length <= 0) {
        control.CurrentPosition = 0;
        return;
    }
    // Time and speed are both 16.16: half a second (32768) at two frames a second (131072)
    // advances 65536, one frame. A negative product counts as 0, so only the backwards flag sets
    // the direction.
    const int64_t advance = std::max<int64_t>(0, (int64_t{frameTime} * control.Speed) >> 16);
    const bool clamp = (control.Flags & world::kTxAnimStopAtEnd) != 0;
    int64_t p = control.CurrentPosition;
    if (control.Flags & world::kTxAnimBackwards) {
        p -= advance;
        // The remainder of a negative number is negative in C++, hence the added length: at length
        // 10, -3 wraps to 7.
        if (p < 0) p = clamp ? 0 : ((p % length) + length) % length;
    } else {
        p += advance;
        if (p >= length) p = clamp ? length : p % length;
        if (p < 0) p = ((p % length) + length) % length;
    }
    control.CurrentPosition = static_cast<int32_t>(p);
}

bool ComputeTxAnimCoordinates(const world::TxAnimSequence& sequence, TxAnimPicture& out, int32_t viewSlot) {
    out = TxAnimPicture{};
    if (sequence.FrameCount <= 0 || sequence.Frames == nullptr) return false;
    if (viewSlot >= 0 && viewSlot >= sequence.ViewCount) return false;
    // The position is held to the start of the last frame, where f is 0, so the wrap of next to
    // frame 0 only keeps the index valid and adds nothing to the blend. With three frames,
    // position 0x18000 gives n 1 and f 0x8000, halfway to frame 2.
    const int64_t last = int64_t{sequence.FrameCount - 1} << 16;
    const auto position = static_cast<int32_t>(std::clamp<int64_t>(sequence.Position, 0, last));
    const int32_t n = position >> 16;
    const int32_t next = n + 1 < sequence.FrameCount ? n + 1 : 0;
    const int32_t f = position & 0xFFFF;
    const world::TxAnimFrame& a = sequence.Frames[n];
    const world::TxAnimFrame& b = sequence.Frames[next];
    const int32_t* pa = PairsOf(a, viewSlot);
    const int32_t* pb = PairsOf(b, viewSlot);
    if (pa == nullptr) return false;
    out.Image = viewSlot >= 0 ? (a.ViewImages ? a.ViewImages[viewSlot] : -1) : a.ImageNumber;
    out.PairCount = PairCountOf(a, viewSlot);
    // The next frame needs at least as many pairs, or the loop would read past them. The flag
    // governs the pairs alone; the angle, centres and scale below are blended by f without it.
    const bool blend = (sequence.Flags & kTxAnimInterpolate) != 0 && pb != nullptr && PairCountOf(b, viewSlot) >= out.PairCount;
    for (int32_t i = 0; i < out.PairCount; ++i)
        for (int k = 0; k < 2; ++k)
            out.Pairs[i][k] = blend ? Lerp(pa[2 * i + k], pb[2 * i + k], f) : pa[2 * i + k];
    const int32_t angle = BlendAngle(a.Word0, b.Word0, f);
    const int32_t cu = Lerp(a.Words[0], b.Words[0], f), cv = Lerp(a.Words[1], b.Words[1], f);
    const int32_t su = Lerp(a.Words[2], b.Words[2], f), sv = Lerp(a.Words[3], b.Words[3], f);
    const auto scale = static_cast<int32_t>((int64_t{a.Scale} * (65536 - f) + int64_t{b.Scale} * f) / 65536);
    for (int32_t i = 0; i < out.PairCount; ++i) {
        int64_t u = out.Pairs[i][0], v = out.Pairs[i][1];
        if (angle != 0) {
            const int64_t c = shell::CosineTable[angle], s = shell::SineTable[angle];
            const int64_t du = u - cu, dv = v - cv;
            u = Held(cu + ((du * c - dv * s) >> 16));
            v = Held(cv + ((dv * c + du * s) >> 16));
        }
        if (scale != 65536) {
            // Scaling follows the rotation, so its centre applies to the turned coordinates: at
            // scale 131072 and su 100, a u of 110 becomes 120.
            u = Held(su + (((u - su) * scale) >> 16));
            v = Held(sv + (((v - sv) * scale) >> 16));
        }
        out.Pairs[i][0] = static_cast<int32_t>(u);
        out.Pairs[i][1] = static_cast<int32_t>(v);
    }
    return true;
}

int32_t ChooseSpriteViewSlot(const world::TxAnimSequence& sequence, const world::DisplayBlock& block,
                             const shell::Vector3& viewPosition) {
    shell::Vector3 d;
    shell::TransformToLocalFrame(block.ObWorld, d, viewPosition, block.ObMatrix);
    shell::Normalise(d);
    // Elevation is taken while d still has its height; the direction then needs d flattened and
    // normalised again. A camera straight above or below keeps b at 0.
    const int32_t e = shell::ArcSin(d.y);
    int32_t b = 0;
    if (d.x != 0 || d.z != 0) {
        d.y = 0;
        shell::Normalise(d);
        if (std::abs(d.z) > 46341) {
            b = shell::ArcSin(-d.x);
            b = d.z < 0 ? b & 4095 : (-b - 2048) & 4095;
        } else {
            const int32_t c = shell::ArcCos(d.z);
            b = ((d.x < 0 ? -c : c) - 2048) & 4095;
        }
    }
    // Straight down, 3072, would give 2048, one past the 11 bits the slot has for elevation. Level
    // gives 1024 and straight up 0.
    const int32_t elevation = e == 3072 ? 2047 : (1024 - e) & 4095;
    const int32_t s1 = std::clamp(sequence.SubViewShift, 0, 11);
    const int32_t s2 = std::clamp(sequence.DirectionShift, 0, 12);
    // Direction steps select a row and elevation steps a place in it: with both shifts 9, b 1024
    // and elevation 1024 give (2 << 2) + 2, slot 10.
    return ((b >> s2) << (11 - s1)) + (elevation >> s1);
}

void ApplyTxAnimationsBy(world::DisplayBlock* block, int32_t frameTime) {
    if (block == nullptr) return;
    world::TxAnimBlock* control = block->ObTxAnimList;
    for (int n = 0; control != nullptr && n < kMaxControlChain; ++n, control = control->Next) {
        StepTxAnimControl(*control, frameTime);
        // Copied for stopped controls too, although stepping leaves them alone. When two controls
        // share a sequence, the later one in the chain decides.
        if (world::TxAnimSequence* sequence = TxAnimSequenceOfControl(*control)) sequence->Position = control->CurrentPosition;
        if (control->TxAnimData != nullptr) *control->TxAnimData = control->SequenceIndex;
    }
}

void ApplyTxAnimations(world::DisplayBlock* block) {
    ApplyTxAnimationsBy(block, shell::FrameTime());
}

world::TxAnimSequence* TxAnimSequenceOfList(const world::TxAnimList& list, int32_t number) {
    if (list.Sequences == nullptr || number < 0 || number >= list.SequenceCount) return nullptr;
    return list.Sequences[number];
}

int32_t* GetTxAnimOfShapePolygon(int32_t shapeNumber, int32_t polygonIndex) {
    shell::LogServiceCall("GetTxAnimOfShapePolygon");
    world::TxAnimList* list = world::GetShapePolygonTxAnim(world::GetShapeByIndex(shapeNumber), polygonIndex);
    return list ? world::TxAnimListEntry(list) : nullptr;
}

// PolygonIndex and SequenceIndex must be filled in beforehand. A failed lookup leaves the record
// untouched; a successful one overwrites its flags, position, length and speed, so a caller's own
// changes to those belong after the call.
int32_t* SetupTxAnimControl(world::TxAnimBlock* record, int32_t shapeNumber) {
    shell::LogServiceCall("SetupTxAnimControl");
    if (record == nullptr) return nullptr;
    const world::TxAnimList* list =
        world::GetShapePolygonTxAnim(world::GetShapeByIndex(shapeNumber), record->PolygonIndex);
    world::TxAnimSequence* sequence = list ? TxAnimSequenceOfList(*list, record->SequenceIndex) : nullptr;
    if (sequence == nullptr) return nullptr;
    record->Flags = sequence->Flags;
    record->ControlWords[0] = sequence->CurrentFrame;
    record->ControlWords[1] = sequence->FrameCount;
    record->ControlWords[2] = 0;
    record->CurrentPosition = sequence->Position;
    record->Length = sequence->LastFramePosition;
    record->Speed = sequence->Speed;
    return reinterpret_cast<int32_t*>(sequence);
}

}  // namespace kov::render

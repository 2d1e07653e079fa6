// The walk along a sequence's keyframe ring shared by evaluation, delta sequences and tweening, and the
// other small steps the model code's files share. Inside the model code only.
#pragma once

#include <cstdint>

#include "world/hmodel.h"

namespace kov::world::detail {

// A hard stop for rings made from damaged data; a sound ring is walked in far fewer steps.
inline constexpr int32_t kMaxKeyframeSteps = 1 << 20;

// The keyframe after k on the walk: the first after the last (whatever the last's own link says), and
// the first again where a link is missing.
inline const KeyframeData* WalkSuccessor(const KeyframeData* k, const KeyframeData* first) {
    if (k->IsLast() || k->Next == nullptr) return first;
    return k->Next;
}

// From k, steps while remaining is at least the keyframe's duration, subtracting it, and calls
// boundary(reached keyframe, duration passed) for every step. A keyframe of duration 0 is taken as
// reached. A whole lap that consumes nothing (every duration 0) ends the walk with remaining 0.
template <typename Boundary>
const KeyframeData* WalkKeyframes(const KeyframeData* first, const KeyframeData* k, int32_t& remaining,
                                  Boundary&& boundary) {
    if (k == nullptr) k = first;
    if (k == nullptr) return nullptr;
    int32_t remainingAtLap = -1;
    for (int32_t steps = 0; remaining >= k->Duration; ++steps) {
        const KeyframeData* n = WalkSuccessor(k, first);
        if (n == first) {
            if (remaining == remainingAtLap || steps >= kMaxKeyframeSteps) {
                remaining = 0;
                break;
            }
            remainingAtLap = remaining;
        }
        remaining -= k->Duration;
        boundary(n, static_cast<int32_t>(k->Duration));
        k = n;
    }
    return k;
}

// The interpolation partner of k: its own link, itself when the link is missing.
inline const KeyframeData* InterpolationPartner(const KeyframeData* k) {
    return k->Next != nullptr ? k->Next : k;
}

// o_k + (o_n - o_k) * fraction, per component.
inline shell::Vector3 InterpolateOffset(const KeyframeData& k, const KeyframeData& n, int32_t fraction) {
    const shell::Vector3 a = GetKeyframeOffset(k);
    const shell::Vector3 b = GetKeyframeOffset(n);
    auto lerp = [fraction](int32_t from, int32_t to) {
        return static_cast<int32_t>(from +
                                    static_cast<int64_t>(shell::MultiplyFixed(
                                        static_cast<int32_t>(static_cast<int64_t>(to) - from), fraction)));
    };
    return {lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z)};
}

// Points the section at a sequence's first keyframe with its timers and bleeding restarted.
inline void PointSectionAtSequence(HModelSection* s, const SequenceTemplate* seq) {
    s->Sequence = seq;
    s->Keyframe = seq ? seq->FirstKeyframe : nullptr;
    s->KeyframeStart = 0;
    s->TimerOverride = -1;
    s->PreviousTimer = 0;
    s->BleedAccumulator = 0;
}

}  // namespace kov::world::detail

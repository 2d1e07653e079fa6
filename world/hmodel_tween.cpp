// Tweening from a model's current pose into another sequence, and the delta sequence list.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "shell/core/memory.h"
#include "world/hmodel.h"
#include "world/hmodel_keyframe_walk.h"

namespace kov::world {
namespace {

using detail::InterpolateOffset;
using detail::InterpolationPartner;

// Blends a model from the pose it holds into a pose of another sequence, and keeps the list of
// delta sequences layered on a controller. Starting a tween puts the controller into its tweening
// state, then walks the section tree so that each section reached stores its current pose as the
// start and the new sequence's pose as the target. TweenSectionPose later turns a timer into an
// offset and orientation between the two, rebuilding the target first while the controller has
// deltas. Setup must come first, because that step reads the start, difference and slerp angle
// kept in the section. Delta nodes belong to the list and are released through FreeDelta.
constexpr int32_t kIdentityW = shell::kFixedOne;

// The default rotation is the identity, so a default Pose turns nothing.
struct Pose {
    shell::Vector3 offset;
    shell::Quaternion q{kIdentityW, 0, 0, 0};
};

// A missing keyframe gives the default pose, so a section whose template lacks the sequence still
// receives a valid target.
Pose KeyframePose(const KeyframeData* k) {
    if (k == nullptr) return {};
    return {GetKeyframeOffset(*k), UnpackQuaternion(*k)};
}

// Adds up the durations in 64 bits, so a long ring cannot overflow. The step cap ends the loop on
// a ring where no keyframe is marked last.
int64_t RingDuration(const KeyframeData* first) {
    int64_t total = 0;
    int32_t steps = 0;
    for (const KeyframeData* k = first; k != nullptr && steps < detail::kMaxKeyframeSteps;
         k = k->Next, ++steps) {
        total += k->Duration;
        // Tested after the addition, so the last keyframe's own duration counts towards the total.
        if (k->IsLast()) break;
    }
    return total;
}

// The pose of a sequence at timer position p; positions past the ring's end wrap around it.
Pose PoseAtTimer(const SequenceTemplate* seq, int32_t p) {
    const KeyframeData* first = seq ? seq->FirstKeyframe : nullptr;
    if (first == nullptr) return {};
    if (p < 0) p = 0;
    const int64_t total = RingDuration(first);
    // With a total of 60000, timer 65000 becomes 5000. A ring of zero duration skips the modulo,
    // which would divide by zero.
    if (total > 0 && p >= total) p = static_cast<int32_t>(p % total);
    // The callback does nothing: this is only a lookup, and passing a keyframe has no effect here.
    const KeyframeData* k = detail::WalkKeyframes(first, first, p, [](const KeyframeData*, int32_t) {});
    const int32_t f = shell::MultiplyFixed(p, k->Multiplier);
    // Offset and rotation use the same fraction f, so they stay in step between the two keyframes.
    return {InterpolateOffset(*k, *InterpolationPartner(k), f), SlerpKeyframe(*k, f)};
}

shell::Vector3 Difference(const shell::Vector3& to, const shell::Vector3& from) {
    shell::Vector3 d;
    shell::MakeVectorDifference(to, from, d);
    return d;
}

// The slerp angle between start and target, the target turned to the near side.
void SetupTweenSlerp(SectionTween& tw) {
    int32_t h = QuaternionDotProduct(tw.StartQuat, tw.TargetQuat);
    // A quaternion and its negative are the same rotation, but a negative dot product means the
    // blend would go the long way round. Negating the target keeps the pose and shortens the path:
    // a dot product of -40000 becomes 40000.
    if (h < 0) {
        tw.TargetQuat = {-tw.TargetQuat.w, -tw.TargetQuat.x, -tw.TargetQuat.y, -tw.TargetQuat.z};
        h = -h;
    }
    tw.Omega = shell::ArcCos(h);
    // With a sine of zero the reciprocal would divide by zero, so both values are stored as 0.
    if (shell::SineTable[tw.Omega] == 0) {
        tw.Omega = 0;
        tw.OneOverSinOmega = 0;
    } else {
        tw.OneOverSinOmega = shell::GetOneOverSin(tw.Omega);
    }
}

// Takes the start from the section's local pose as it stands, so a tween can begin while another
// is under way. The tween time must not be zero; callers pass it through UsableTweenTime.
void BeginSectionTween(HModelSection* s, const SequenceTemplate* seq, const Pose& target, int32_t tweenTime) {
    SectionTween& tw = s->Tween;
    tw.StartOffset = s->LocalOffset;
    tw.StartQuat = MatrixToQuaternion(s->LocalOrientation);
    tw.TargetOffset = target.offset;
    tw.TargetQuat = target.q;
    tw.OffsetDifference = Difference(tw.TargetOffset, tw.StartOffset);
    // Needs both quaternions in place, and may negate the target just stored.
    SetupTweenSlerp(tw);
    tw.OneOverTweenTime = shell::DivideFixed(shell::kFixedOne, tweenTime);
    detail::PointSectionAtSequence(s, seq);
    // The target is now the plain sequence pose, so a delta mark from an earlier tween no longer
    // holds. TweenSectionPose sets it again if the controller has deltas.
    tw.TweenFlags = (tw.TweenFlags | kSectionTweening) & ~kSectionTweenTargetHasDeltas;
}

// A tween time of 0 or less would divide by zero: such a tween finishes at the next update.
int32_t UsableTweenTime(int32_t tweenTime) {
    return tweenTime > 0 ? tweenTime : 1;
}

// While the tween runs, SequenceLength and its reciprocal describe the tween itself. The length of
// the sequence being entered waits in TweenTargetLength.
void StartControllerTween(HModelController* c, int32_t tweenTime, int32_t type, int32_t subtype,
                          int32_t length, int32_t loop, bool reversed) {
    c->SequenceType = type;
    c->SequenceSubtype = subtype;
    c->SequenceLength = tweenTime;
    c->OneOverSequenceLength = shell::DivideFixed(shell::kFixedOne, tweenTime);
    c->SequenceTimer = 0;
    c->TweenTargetType = type;
    c->TweenTargetSubtype = subtype;
    c->TweenTargetLength = length;
    uint32_t& flags = c->ControllerFlags;
    // The looped flag is set whatever the caller asked for; the caller's choice is kept in
    // kHModelLoopAfterTween.
    flags |= kHModelPlaying | kHModelLooped | kHModelTweening;
    // Clears what an earlier tween left behind. It must precede the two conditional flags below,
    // or it would wipe them.
    flags &= ~(kHModelTweenFinished | kHModelStopAfterTween | kHModelTweenTargetHasDeltas | kHModelReversed |
               kHModelLoopAfterTween);
    if (loop != 0) flags |= kHModelLoopAfterTween;
    if (reversed) flags |= kHModelReversed;
}

template <typename Setup>
void ForEachTweenSection(HModelSection* s, Setup&& setup) {
    if (s == nullptr) return;
    setup(s);
    // A severed section is set up itself, but nothing beneath it is visited.
    if ((s->SectionFlags & kSectionSevered) != 0) return;
    for (HModelSection* child = s->FirstChild; child != nullptr; child = child->NextSibling)
        ForEachTweenSection(child, setup);
}

// A null name becomes an empty string, so a null result means only that the allocation failed.
char* CopyName(const char* name) {
    const size_t length = name ? std::strlen(name) : 0;
    auto* copy = static_cast<char*>(shell::AllocateMem(length + 1));
    if (copy == nullptr) return nullptr;
    if (length != 0) std::memcpy(copy, name, length);
    copy[length] = '\0';
    return copy;
}

// The node was built by placement new, so its destructor is called by hand before the memory goes
// back to the same allocator. It does not unlink the node; callers do that.
void FreeDelta(DeltaSequence* delta) {
    if (delta->Name != nullptr) shell::DeallocateMem(delta->Name);
    delta->~DeltaSequence();
    shell::DeallocateMem(delta);
}

// A length of 0 or more is used as given. A negative one asks for the sequence's own time from the
// root template, or kFixedOne if there is no positive time.
int32_t DeltaLength(const HModelController* c, int32_t type, int32_t subtype, int32_t length) {
    if (length >= 0) return length;
    const SequenceTemplate* seq = FindSequenceTemplate(type, subtype, c ? c->RootTemplate : nullptr);
    return seq && seq->SequenceTime > 0 ? seq->SequenceTime : shell::kFixedOne;
}

// Sets the length and its reciprocal together so they cannot disagree. Twice kFixedOne stores a
// reciprocal of half kFixedOne; a length of 0 stores 0 instead of dividing.
void SetDeltaLength(DeltaSequence* delta, int32_t length) {
    delta->Length = length;
    delta->OneOverLength = length != 0 ? shell::DivideFixed(shell::kFixedOne, length) : 0;
}

}  // namespace

// ---- Tweening -----------------------------------------------------------------------------------------

void TweenHModelToSequence(HModelController* c, int32_t tweenTime, int32_t type, int32_t subtype,
                           int32_t length, int32_t loop) {
    if (c == nullptr) return;
    tweenTime = UsableTweenTime(tweenTime);
    // Here 0 means the sequence's own time, looked up in the root template.
    if (length == 0) {
        const SequenceTemplate* seq = FindSequenceTemplate(type, subtype, c->RootTemplate);
        length = seq ? seq->SequenceTime : 0;
    }
    StartControllerTween(c, tweenTime, type, subtype, length, loop, false);
    // UpdateSectionTweenTarget reads 0 as the first keyframe, matching the target set up below.
    c->TweenTargetTimer = 0;
    ForEachTweenSection(c->RootSection,
                        [&](HModelSection* s) { SetupSectionTween(s, type, subtype, tweenTime, false); });
}

void TweenHModelToSequenceReversed(HModelController* c, int32_t tweenTime, int32_t type, int32_t subtype,
                                   int32_t length, int32_t loop) {
    if (c == nullptr) return;
    tweenTime = UsableTweenTime(tweenTime);
    StartControllerTween(c, tweenTime, type, subtype, length, loop, true);
    // Marks the last keyframe as the target, so a later rebuild picks the same pose as the setup
    // below.
    c->TweenTargetTimer = kSequenceTimerLast;
    ForEachTweenSection(c->RootSection,
                        [&](HModelSection* s) { SetupSectionTween(s, type, subtype, tweenTime, true); });
}

void TweenHModelToSequenceAtTimer(HModelController* c, int32_t tweenTime, int32_t type, int32_t subtype,
                                  int32_t length, int32_t startTimer, int32_t loop) {
    if (c == nullptr) return;
    tweenTime = UsableTweenTime(tweenTime);
    if (startTimer < 0) startTimer = 0;
    StartControllerTween(c, tweenTime, type, subtype, length, loop, false);
    // The wrapped value is always below kSequenceTimerEnd. The sections get the unwrapped timer,
    // since PoseAtTimer wraps it by the length of each section's own ring.
    c->TweenTargetTimer = startTimer > kSequenceTimerLast ? startTimer % kSequenceTimerEnd : startTimer;
    ForEachTweenSection(c->RootSection, [&](HModelSection* s) {
        SetupSectionTweenAtTimer(s, type, subtype, tweenTime, startTimer);
    });
}

void SetupSectionTween(HModelSection* s, int32_t type, int32_t subtype, int32_t tweenTime, bool useLast) {
    if (s == nullptr) return;
    // Looked up in the section's own template, as each section has its own keyframes for the
    // sequence.
    const SequenceTemplate* seq = FindSequenceTemplate(type, subtype, s->Template);
    const KeyframeData* target = seq ? (useLast ? seq->LastKeyframe : seq->FirstKeyframe) : nullptr;
    BeginSectionTween(s, seq, KeyframePose(target), UsableTweenTime(tweenTime));
}

void SetupSectionTweenAtTimer(HModelSection* s, int32_t type, int32_t subtype, int32_t tweenTime,
                              int32_t timer) {
    if (s == nullptr) return;
    const SequenceTemplate* seq = FindSequenceTemplate(type, subtype, s->Template);
    BeginSectionTween(s, seq, PoseAtTimer(seq, timer), UsableTweenTime(tweenTime));
}

// Recomputes the target from the controller's stored sequence and timer, leaving the start alone,
// so the blend goes on from the same pose towards a moved goal.
void UpdateSectionTweenTarget(HModelController* c, HModelSection* s, bool withDeltas) {
    if (c == nullptr || s == nullptr) return;
    const SequenceTemplate* seq =
        FindSequenceTemplate(c->TweenTargetType, c->TweenTargetSubtype, s->Template);
    const int32_t p = c->TweenTargetTimer;
    Pose target;
    // The last timer value stands for the last keyframe exactly, not for a point interpolated on
    // the ring.
    if (p == kSequenceTimerLast) {
        target = KeyframePose(seq ? seq->LastKeyframe : nullptr);
    } else if (p != 0) {
        target = PoseAtTimer(seq, p);
    } else {
        target = KeyframePose(seq ? seq->FirstKeyframe : nullptr);
    }
    if (withDeltas) {
        // Deltas add up in list order, newest first. Rotations do not commute, so reordering the
        // list can change the pose.
        for (DeltaSequence* delta = c->DeltaSequences; delta != nullptr; delta = delta->Next) {
            if ((delta->Flags & kDeltaActive) == 0) continue;
            shell::Vector3 od;
            shell::Quaternion qd;
            EvaluateDeltaSequence(s, delta, od, qd);
            shell::AddVector(od, target.offset);
            MultiplyQuaternions(qd, target.q, target.q);
        }
    }
    SectionTween& tw = s->Tween;
    tw.TargetOffset = target.offset;
    tw.TargetQuat = target.q;
    // The target has moved, so the difference and slerp angle derived from it must be renewed.
    tw.OffsetDifference = Difference(tw.TargetOffset, tw.StartOffset);
    SetupTweenSlerp(tw);
}

void TweenSectionPose(HModelController* c, HModelSection* s, int32_t timer, shell::Vector3& offset) {
    const int32_t t = std::clamp(timer, 0, kSequenceTimerLast);
    SectionTween& tw = s->Tween;
    // Rebuilt on each call while the list has nodes, since the pose a delta adds can change
    // between calls.
    if (c != nullptr && c->DeltaSequences != nullptr) {
        UpdateSectionTweenTarget(c, s, true);
        tw.TweenFlags |= kSectionTweenTargetHasDeltas;
        c->ControllerFlags |= kHModelTweenTargetHasDeltas;
    } else if ((tw.TweenFlags & kSectionTweenTargetHasDeltas) != 0) {
        // The deltas are gone: every section that blended towards them drops them from its target.
        UpdateSectionTweenTarget(c, s, false);
        tw.TweenFlags &= ~kSectionTweenTargetHasDeltas;
        if (c != nullptr) c->ControllerFlags &= ~kHModelTweenTargetHasDeltas;
    }
    // Start 1000 and difference 400 at half of kFixedOne give 1200. The sum is made in 64 bits to
    // avoid signed overflow.
    auto lerp = [t](int32_t start, int32_t diff) {
        return static_cast<int32_t>(static_cast<int64_t>(start) + shell::MultiplyFixed(diff, t));
    };
    offset = {lerp(tw.StartOffset.x, tw.OffsetDifference.x), lerp(tw.StartOffset.y, tw.OffsetDifference.y),
              lerp(tw.StartOffset.z, tw.OffsetDifference.z)};
    shell::QuaternionToMatrix(SlerpSectionTween(*s, t), s->LocalOrientation);
    // Removes the rounding error of the fixed-point conversion, which would otherwise skew or
    // scale the section.
    shell::OrthonormaliseMatrix(s->LocalOrientation);
}

// ---- Delta sequences ----------------------------------------------------------------------------------

DeltaSequence* AddDeltaSequence(HModelController* c, const char* name, int32_t type, int32_t subtype,
                                int32_t length) {
    if (c == nullptr) return nullptr;
    void* memory = shell::AllocateMem(sizeof(DeltaSequence));
    if (memory == nullptr) return nullptr;
    auto* delta = new (memory) DeltaSequence{};
    delta->Name = CopyName(name);
    if (delta->Name == nullptr) {
        // Nothing is linked yet, so freeing the node is all the undoing needed.
        FreeDelta(delta);
        return nullptr;
    }
    delta->Timer = 0;
    delta->PreviousTimer = -1;
    delta->SequenceType = type;
    delta->SequenceSubtype = subtype;
    SetDeltaLength(delta, DeltaLength(c, type, subtype, length));
    // Active but not yet playing, so DeltaSequenceComplete reports true until kDeltaPlaying is
    // set.
    delta->Flags = kDeltaActive;
    delta->Controller = c;
    // Goes in at the head without checking for the same name; a newer delta hides an older
    // namesake from FindDeltaSequence.
    delta->Next = c->DeltaSequences;
    c->DeltaSequences = delta;
    return delta;
}

// Reuses the node in place: its name, list position and active flag stay, while playing and
// looping must be requested again.
void RestartDeltaSequence(DeltaSequence* delta, int32_t type, int32_t subtype, int32_t length) {
    if (delta == nullptr) return;
    delta->SequenceType = type;
    delta->SequenceSubtype = subtype;
    delta->Timer = 0;
    SetDeltaLength(delta, DeltaLength(delta->Controller, type, subtype, length));
    delta->Flags &= ~(kDeltaPlaying | kDeltaLooped);
}

// Stores the length as given; a negative value does not select the sequence's own time here.
void SetDeltaSequenceTime(DeltaSequence* delta, int32_t length) {
    if (delta != nullptr) SetDeltaLength(delta, length);
}

// Only the lowest bit of on counts: 3 switches the delta on, 2 switches it off.
void SetDeltaSequenceActive(DeltaSequence* delta, int32_t on) {
    if (delta == nullptr) return;
    delta->Flags = (on & 1) != 0 ? delta->Flags | kDeltaActive : delta->Flags & ~kDeltaActive;
}

void SetDeltaSequenceLooped(DeltaSequence* delta, int32_t on) {
    if (delta == nullptr) return;
    delta->Flags = (on & 1) != 0 ? delta->Flags | kDeltaLooped : delta->Flags & ~kDeltaLooped;
}

DeltaSequence* FindDeltaSequence(const HModelController* c, const char* name) {
    if (c == nullptr || name == nullptr) return nullptr;
    for (DeltaSequence* delta = c->DeltaSequences; delta != nullptr; delta = delta->Next)
        if (delta->Name != nullptr && std::strcmp(delta->Name, name) == 0) return delta;
    return nullptr;
}

void RemoveDeltaSequence(HModelController* c, const char* name) {
    if (c == nullptr || name == nullptr) return;
    // link points at the pointer that leads to the node, so the head and later nodes are unlinked
    // in the same way. Only the first match goes; an older namesake stays.
    for (DeltaSequence** link = &c->DeltaSequences; *link != nullptr; link = &(*link)->Next) {
        DeltaSequence* delta = *link;
        if (delta->Name == nullptr || std::strcmp(delta->Name, name) != 0) continue;
        *link = delta->Next;
        FreeDelta(delta);
        return;
    }
}

// Next is read before its node is freed. The caller's own head pointer is not cleared and must not
// be used afterwards.
void DeleteDeltaSequenceList(DeltaSequence* head) {
    while (head != nullptr) {
        DeltaSequence* next = head->Next;
        FreeDelta(head);
        head = next;
    }
}

// A null delta counts as complete and a looped one never does, even when inactive. Otherwise it is
// complete if it is not both playing and active, or if its timer rests exactly on the last value.
bool DeltaSequenceComplete(const DeltaSequence* delta) {
    if (delta == nullptr) return true;
    if ((delta->Flags & kDeltaLooped) != 0) return false;
    const uint32_t running = kDeltaPlaying | kDeltaActive;
    if ((delta->Flags & running) != running) return true;
    return delta->Timer == kSequenceTimerLast;
}

}  // namespace kov::world

// Keyframes: packing, quaternion helpers, precomputation, the walk that fires keyframe events, and the
// evaluation of a section's pose with its delta sequences.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "render/view_transform.h"
#include "shell/core/maths.h"
#include "sound/sound_system.h"
#include "world/hmodel.h"
#include "world/hmodel_diagnostics.h"
#include "world/hmodel_keyframe_walk.h"

namespace kov::world {
namespace {

using detail::InterpolateOffset;
using detail::InterpolationPartner;
using detail::WalkKeyframes;

constexpr int32_t kShortMin = std::numeric_limits<int16_t>::min();
constexpr int32_t kShortMax = std::numeric_limits<int16_t>::max();

// NaN reads as 0 and values out of range are held at its ends. The upper test uses 2147483648
// because a float cannot hold 2147483647 exactly.
int32_t Round(float f) {
    if (!(f == f)) return 0;
    if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::lrint(f));
}

int32_t Round(double d) {
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::lround(d));
}

// Keeps the low 32 bits, so a sum made in 64 bits wraps on overflow instead of being undefined
// signed arithmetic.
int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(v);
}

int32_t Twice(int32_t v) {
    return Wrap(static_cast<int64_t>(v) * 2);
}

// The event of keyframe x: its flags into the controller's, and its sound at the given position.
void FireKeyframeEvent(HModelController* controller, const KeyframeData* x, const shell::Vector3& position) {
    if (controller == nullptr || x == nullptr || !x->IsExtended()) return;
    const auto* extended = static_cast<const KeyframeDataExtended*>(x);
    // Flags are ORed in, so several keyframes passed in one update are all reported; silencing the
    // sounds does not hide the flags.
    controller->KeyframeFlags |= extended->EventFlags;
    if (extended->Sound != nullptr && (controller->ControllerFlags & kHModelNoKeyframeSounds) == 0)
        PlayKeyframeSound(extended->Sound, position);
}

// In reverse play the events fired are those of the keyframes whose start the timer crossed going
// backwards since the previous evaluation: starts in (t, previous], or across the end of a looped
// sequence, starts above t or at or below previous. Each fires once.
void FireReversedEvents(HModelController* controller, HModelSection* section, const KeyframeData* first,
                        int32_t t, int32_t previous) {
    if (previous == t) return;
    // Playing backwards lowers the timer, so a previous value below t means it ran past the start
    // and came in at the end. With previous 1000 and t 60000, starts from 0 to 1000 and those
    // above 60000 were crossed. With previous 30000 and t 20000, a start at 30000 fires and one at
    // 20000 waits for a later step.
    const bool wrapped = previous < t;
    if (wrapped && (controller->ControllerFlags & kHModelLooped) == 0) return;
    int64_t start = 0;
    const KeyframeData* k = first;
    for (int32_t steps = 0; k != nullptr && steps < detail::kMaxKeyframeSteps; ++steps) {
        const bool crossed = wrapped ? (start > t || start <= previous) : (start > t && start <= previous);
        if (crossed) FireKeyframeEvent(controller, k, section->WorldPosition);
        if (k->IsLast()) break;
        start += k->Duration;
        k = k->Next;
    }
}

// Holds a timer to 0..65535. A timer of 65536 would equal the full length of a sequence whose
// durations add up to that, and the walk would step off the last keyframe onto the first.
int32_t ClampTimer(int32_t t) {
    if (t < 0) return 0;
    if (t > kSequenceTimerLast) return kSequenceTimerLast;
    return t;
}

void ReportMisplacedOffset(int line, bool oneKeyframe, const HModelController* controller,
                           const HModelSection* section, const KeyframeData* keyframe,
                           const shell::Vector3& offset) {
    std::string text = oneKeyframe ? "Second Tests in NEW_ANALYSE_KEYFRAME_DATA.\n"
                                   : "Third Tests in NEW_ANALYSE_KEYFRAME_DATA.\n";
    AppendObjectLines(text, true);
    AppendSectionLines(text, controller, section);
    if (section->Parent != nullptr) {
        const shell::Vector3& p = section->Parent->WorldPosition;
        AppendReportLine(text, "Parent Position %d,%d,%d\n", p.x, p.y, p.z);
    } else {
        text += "No parent.\n";
    }
    const shell::Vector3& w = section->WorldPosition;
    AppendReportLine(text, "This Position %d,%d,%d\n", w.x, w.y, w.z);
    const shell::Vector3 k = keyframe ? GetKeyframeOffset(*keyframe) : shell::Vector3{};
    AppendReportLine(text, "This Keyframe Position %d,%d,%d\n", k.x, k.y, k.z);
    AppendReportLine(text, "Output Offset %d,%d,%d\n", offset.x, offset.y, offset.z);
    WriteHModelReport(line, text);
}

}  // namespace

// ---- Packing ------------------------------------------------------------------------------------------

shell::Vector3 GetKeyframeOffset(const KeyframeData& k) {
    const int32_t scale = (k.OmegaFlags & kKeyframeBigOffset) != 0 ? 16 : 1;
    return {k.OffsetX * scale, k.OffsetY * scale, k.OffsetZ * scale};
}

void SetKeyframeOffset(KeyframeData& k, const shell::Vector3& o) {
    auto fits = [](int32_t c) { return c >= kShortMin && c <= kShortMax; };
    // One flag covers all three components, so a single large one makes the others lose their low
    // four bits too.
    if (fits(o.x) && fits(o.y) && fits(o.z)) {
        k.OffsetX = static_cast<int16_t>(o.x);
        k.OffsetY = static_cast<int16_t>(o.y);
        k.OffsetZ = static_cast<int16_t>(o.z);
        k.OmegaFlags &= static_cast<uint16_t>(~kKeyframeBigOffset);
        return;
    }
    // The shift rounds towards minus infinity: 40001 is stored as 2500 and reads back as 40000,
    // while -40001 is stored as -2501 and reads back as -40016.
    k.OffsetX = static_cast<int16_t>(o.x >> 4);
    k.OffsetY = static_cast<int16_t>(o.y >> 4);
    k.OffsetZ = static_cast<int16_t>(o.z >> 4);
    k.OmegaFlags |= kKeyframeBigOffset;
}

shell::Quaternion UnpackQuaternion(const KeyframeData& k) {
    return {2 * k.QuatW, 2 * k.QuatX, 2 * k.QuatY, 2 * k.QuatZ};
}

void PackQuaternion(const shell::Quaternion& q, KeyframeData& k) {
    // Halving 65536 gives 32768, one more than 16 bits hold, so it is stored as 32767 and unpacks
    // to 65534. Halving -65536 gives -32768, which fits.
    auto pack = [](int32_t c) -> int16_t {
        if (c >= shell::kFixedOne) return static_cast<int16_t>(kShortMax);
        if (c < -shell::kFixedOne) return static_cast<int16_t>(kShortMin);
        return static_cast<int16_t>(c >> 1);
    };
    k.QuatW = pack(q.w);
    k.QuatX = pack(q.x);
    k.QuatY = pack(q.y);
    k.QuatZ = pack(q.z);
}

void NormaliseQuaternion(shell::Quaternion& q) {
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double length = std::sqrt(w * w + x * x + y * y + z * z);
    if (!(length > 0.0)) return;
    const float scale = static_cast<float>(65536.0 / length);
    q = {Round(static_cast<float>(q.w) * scale), Round(static_cast<float>(q.x) * scale),
         Round(static_cast<float>(q.y) * scale), Round(static_cast<float>(q.z) * scale)};
}

int32_t QuaternionDotProduct(const shell::Quaternion& a, const shell::Quaternion& b) {
    return Wrap(static_cast<int64_t>(shell::MultiplyFixed(a.w, b.w)) + shell::MultiplyFixed(a.x, b.x) +
                shell::MultiplyFixed(a.y, b.y) + shell::MultiplyFixed(a.z, b.z));
}

void MultiplyQuaternions(const shell::Quaternion& a, const shell::Quaternion& b, shell::Quaternion& out) {
    const shell::Vector3 av{a.x, a.y, a.z};
    const shell::Vector3 bv{b.x, b.y, b.z};
    shell::Vector3 cross;
    shell::CrossProduct(av, bv, cross);
    // The product is built in r because out may be one of the inputs: the pose evaluation passes q
    // both as the right factor and as the result.
    shell::Quaternion r;
    r.w = Wrap(static_cast<int64_t>(shell::MultiplyFixed(a.w, b.w)) - shell::DotProduct(av, bv));
    r.x =
        Wrap(static_cast<int64_t>(cross.x) + shell::MultiplyFixed(a.w, b.x) + shell::MultiplyFixed(b.w, a.x));
    r.y =
        Wrap(static_cast<int64_t>(cross.y) + shell::MultiplyFixed(a.w, b.y) + shell::MultiplyFixed(b.w, a.y));
    r.z =
        Wrap(static_cast<int64_t>(cross.z) + shell::MultiplyFixed(a.w, b.z) + shell::MultiplyFixed(b.w, a.z));
    NormaliseQuaternion(r);
    out = r;
}

shell::Quaternion MatrixToQuaternion(const shell::Matrix3& matrix) {
    const double m[3][3] = {{matrix.m11 / 65536.0, matrix.m12 / 65536.0, matrix.m13 / 65536.0},
                            {matrix.m21 / 65536.0, matrix.m22 / 65536.0, matrix.m23 / 65536.0},
                            {matrix.m31 / 65536.0, matrix.m32 / 65536.0, matrix.m33 / 65536.0}};
    double q[3] = {};
    double w = 0.0;
    const double trace = m[0][0] + m[1][1] + m[2][2];
    // For a rotation the trace is four times w squared, minus 1, so a positive one means w is
    // large enough to divide by. The identity has trace 3, which gives s = 2 and w = 1.
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0);
        w = s / 2.0;
        const double t = 0.5 / s;
        q[0] = (m[1][2] - m[2][1]) * t;
        q[1] = (m[2][0] - m[0][2]) * t;
        q[2] = (m[0][1] - m[1][0]) * t;
    } else {
        // With w small, the largest diagonal element picks the largest vector component, which
        // keeps s at about 1 or more for a rotation. A half turn about x has the diagonal 1, -1,
        // -1: i is 0, s is 2 and q[0] is 1.
        int i = m[1][1] > m[0][0] ? 1 : 0;
        if (m[2][2] > m[i][i]) i = 2;
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        const double s = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0);
        q[i] = s / 2.0;
        const double t = 0.5 / s;
        w = (m[j][k] - m[k][j]) * t;
        q[j] = (m[i][j] + m[j][i]) * t;
        q[k] = (m[i][k] + m[k][i]) * t;
    }
    // w alone changes sign, which gives the conjugate up to an overall sign. The identity comes
    // out with w at -65536, the same rotation as 65536, so a comparison must accept both.
    shell::Quaternion r{Round(w * -65536.0), Round(q[0] * 65536.0), Round(q[1] * 65536.0),
                        Round(q[2] * 65536.0)};
    NormaliseQuaternion(r);
    return r;
}

int32_t SineOfAngle(int32_t angle) {
    return shell::SineTable[angle & shell::kAngleMask];
}

// ---- Preparation --------------------------------------------------------------------------------------

void PreprocessKeyframe(KeyframeData& k, const KeyframeData& n, int32_t totalDuration) {
    int32_t e = Twice(Wrap(static_cast<int64_t>(shell::MultiplyFixed(k.QuatX, n.QuatX)) +
                           shell::MultiplyFixed(k.QuatY, n.QuatY) + shell::MultiplyFixed(k.QuatZ, n.QuatZ) +
                           shell::MultiplyFixed(k.QuatW, n.QuatW)));
    // A quaternion and its negative are the same rotation. A negative product means the negated
    // next one is nearer, so the bit tells SlerpKeyframe to negate the second weight, and the
    // angle is taken from the positive value.
    if (e < 0) {
        k.OmegaFlags |= kKeyframeOtherWay;
        e = -e;
    } else {
        k.OmegaFlags &= static_cast<uint16_t>(~kKeyframeOtherWay);
    }
    const int32_t omega = shell::ArcCos(e);
    k.OmegaFlags = static_cast<uint16_t>((k.OmegaFlags & ~kKeyframeOmegaMask) | (omega & kKeyframeOmegaMask));
    // A keyframe of no duration is passed at once; it never turns time into a fraction.
    k.Multiplier = k.Duration != 0 ? shell::DivideFixed(totalDuration, k.Duration) : 0;
}

void PreprocessSequenceKeyframes(SequenceTemplate* seq) {
    if (seq == nullptr || seq->FirstKeyframe == nullptr) return;
    int64_t total = 0;
    int32_t steps = 0;
    for (KeyframeData* k = seq->FirstKeyframe; k != nullptr && steps < detail::kMaxKeyframeSteps; ++steps) {
        total += k->Duration;
        if (k->IsLast()) break;
        k = k->Next;
    }
    const int32_t clampedTotal =
        static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
    steps = 0;
    for (KeyframeData* k = seq->FirstKeyframe; k != nullptr && steps < detail::kMaxKeyframeSteps; ++steps) {
        // A keyframe without a link is paired with itself, as InterpolationPartner does at
        // evaluation, so angle and pose use the same pair. The last keyframe is still prepared
        // before the walk stops.
        PreprocessKeyframe(*k, k->Next ? *k->Next : *k, clampedTotal);
        if (k->IsLast()) break;
        k = k->Next;
    }
}

// ---- Evaluation ---------------------------------------------------------------------------------------

int32_t AdvanceSectionKeyframe(HModelController* controller, HModelSection* section,
                               const KeyframeData* first, int32_t timer) {
    if (section == nullptr || first == nullptr) return 0;
    // An override read from a save is held to the timer's range like the controller's own timer.
    const int32_t t = ClampTimer(section->TimerOverride != -1 ? section->TimerOverride : timer);
    const bool reversed = controller != nullptr && (controller->ControllerFlags & kHModelReversed) != 0;
    const shell::Vector3 position = section->WorldPosition;

    // The walk goes forwards, so a timer before the current keyframe, after a loop or in reverse
    // play, starts again from the first. That reaches the first keyframe, so its event fires in
    // forward play.
    if (t < section->KeyframeStart || section->Keyframe == nullptr) {
        section->KeyframeStart = 0;
        section->Keyframe = first;
        if (!reversed) FireKeyframeEvent(controller, first, position);
    }
    // With durations 20000 and 30000 and a timer of 25000, the walk from 0 passes the first
    // keyframe, moves KeyframeStart to 20000 and leaves r at 5000. The saved start lets the next
    // call go on from there.
    int32_t r = t - section->KeyframeStart;
    section->Keyframe =
        WalkKeyframes(first, section->Keyframe, r, [&](const KeyframeData* n, int32_t duration) {
            section->KeyframeStart += duration;
            if (!reversed) FireKeyframeEvent(controller, n, position);
        });
    // Reverse play may walk again from the first keyframe, so events are muted in the walk above
    // and found from the interval the timer covered instead. This must come before PreviousTimer
    // is overwritten.
    if (reversed) FireReversedEvents(controller, section, first, t, ClampTimer(section->PreviousTimer));
    const bool looped = controller != nullptr && (controller->ControllerFlags & kHModelLooped) != 0;
    // At the end of a sequence that does not loop, time 0 holds the last pose instead of blending
    // on to its partner.
    if (section->Keyframe->IsLast() && !looped) r = 0;
    section->PreviousTimer = timer;
    return r;
}

shell::Quaternion SlerpKeyframe(const KeyframeData& k, int32_t f) {
    const KeyframeData& n = *InterpolationPartner(&k);
    const int32_t omega = k.Omega();
    int32_t a;
    int32_t b;
    // At angle 0 the sine has no reciprocal, so the weights are linear: a fraction of 16384 gives
    // 49152 and 16384.
    if (omega == 0) {
        a = shell::kFixedOne - f;
        b = f;
    } else {
        const int32_t inv = shell::GetOneOverSin(omega);
        a = shell::MultiplyFixed(SineOfAngle(shell::MultiplyFixed(shell::kFixedOne - f, omega)), inv);
        b = shell::MultiplyFixed(SineOfAngle(shell::MultiplyFixed(f, omega)), inv);
    }
    // Keyframe components are stored halved; doubling the weights brings the result back to a unit
    // of 65536.
    a = Twice(a);
    b = Twice(b);
    if ((k.OmegaFlags & kKeyframeOtherWay) != 0) b = -b;
    auto blend = [a, b](int16_t sk, int16_t sn) {
        return Wrap(static_cast<int64_t>(shell::MultiplyFixed(sn, b)) + shell::MultiplyFixed(sk, a));
    };
    shell::Quaternion q{blend(k.QuatW, n.QuatW), blend(k.QuatX, n.QuatX), blend(k.QuatY, n.QuatY),
                        blend(k.QuatZ, n.QuatZ)};
    NormaliseQuaternion(q);
    return q;
}

shell::Quaternion SlerpSectionTween(const HModelSection& section, int32_t f) {
    const SectionTween& tw = section.Tween;
    // A saved angle is taken into the table's range before it indexes anything.
    const int32_t omega = tw.Omega & shell::kAngleMask;
    const int32_t inv = tw.OneOverSinOmega;
    int32_t a;
    int32_t b;
    // The tween's quaternions are full size, so the weights are not doubled as in SlerpKeyframe.
    // There is no other-way bit either: the target's sign is used as stored.
    if (omega != 0 || inv != 0) {
        a = shell::MultiplyFixed(SineOfAngle(shell::MultiplyFixed(shell::kFixedOne - f, omega)), inv);
        b = shell::MultiplyFixed(SineOfAngle(shell::MultiplyFixed(f, omega)), inv);
    } else {
        a = shell::kFixedOne - f;
        b = f;
    }
    auto blend = [a, b](int32_t start, int32_t target) {
        return Wrap(static_cast<int64_t>(shell::MultiplyFixed(target, b)) + shell::MultiplyFixed(start, a));
    };
    shell::Quaternion q{blend(tw.StartQuat.w, tw.TargetQuat.w), blend(tw.StartQuat.x, tw.TargetQuat.x),
                        blend(tw.StartQuat.y, tw.TargetQuat.y), blend(tw.StartQuat.z, tw.TargetQuat.z)};
    NormaliseQuaternion(q);
    return q;
}

void NEW_ANALYSE_KEYFRAME_DATA(HModelController* controller, HModelSection* section,
                               const KeyframeData* first, int32_t timer, shell::Vector3& offset,
                               shell::Matrix3& orientation) {
    shell::Quaternion q{shell::kFixedOne, 0, 0, 0};
    offset = {};
    const KeyframeData* reported = first;
    bool oneKeyframe = true;
    // A first keyframe that is also the last is the whole sequence. Its pose is read directly,
    // without the walk, so the section's current keyframe stays as it was and no event fires for
    // it.
    if (first != nullptr && first->IsLast()) {
        offset = GetKeyframeOffset(*first);
        q = UnpackQuaternion(*first);
    } else if (first != nullptr) {
        oneKeyframe = false;
        const int32_t r = AdvanceSectionKeyframe(controller, section, first, timer);
        const KeyframeData* k = section->Keyframe;
        const KeyframeData* n = InterpolationPartner(k);
        // The multiplier turns time into a fraction of the keyframe. With a total of 65536 and a
        // duration of 16384 it is 4.0, so 8192 units in gives 32768, half way.
        const int32_t f = shell::MultiplyFixed(r, k->Multiplier);
        offset = InterpolateOffset(*k, *n, f);
        q = SlerpKeyframe(*k, f);
        reported = k;
    }
    if (controller != nullptr) {
        // Deltas apply in list order, each as the left factor. Rotations do not commute in
        // general, so reordering the list can change the pose.
        for (DeltaSequence* delta = controller->DeltaSequences; delta != nullptr; delta = delta->Next) {
            if ((delta->Flags & kDeltaActive) == 0) continue;
            shell::Vector3 od;
            shell::Quaternion qd;
            EvaluateDeltaSequence(section, delta, od, qd);
            shell::AddVector(od, offset);
            MultiplyQuaternions(qd, q, q);
        }
    }
    shell::QuaternionToMatrix(q, orientation);
    // Checked after the deltas, so one of them can be the cause although the report shows the main
    // sequence's keyframe.
    if (IsMisplacedPosition(offset))
        ReportMisplacedOffset(__LINE__, oneKeyframe, controller, section, reported, offset);
}

void PlayKeyframeSound(KeyframeSoundRecord* sound, const shell::Vector3& position) {
    if (sound == nullptr) return;
    sound->Position = position;
    if (render::ActiveVDB() == nullptr) return;
    sound::Sound_Play(sound->SoundIndex, "nvpm", sound, sound->Volume, sound->Pitch);
}

// ---- Delta sequences ----------------------------------------------------------------------------------

void EvaluateDeltaSequence(HModelSection* section, DeltaSequence* delta, shell::Vector3& offset,
                           shell::Quaternion& q) {
    offset = {};
    q = {shell::kFixedOne, 0, 0, 0};
    if (section == nullptr || delta == nullptr) return;
    // A template that lacks this sequence yields its first one, so such a section still gets a
    // delta pose.
    const SequenceTemplate* seq =
        FindSequenceTemplate(delta->SequenceType, delta->SequenceSubtype, section->Template);
    const KeyframeData* first = seq ? seq->FirstKeyframe : nullptr;
    if (first == nullptr) return;
    // The last keyframe's duration is left out, so the timer spreads from the first keyframe to
    // the start of the last and does not blend back round. With durations 30000, 20000 and a last
    // of 15536, d is 50000 and a timer of 32768 gives b = 25000.
    int64_t spanned = 0;
    int32_t steps = 0;
    for (const KeyframeData* k = first;
         !k->IsLast() && k->Next != nullptr && steps < detail::kMaxKeyframeSteps; k = k->Next, ++steps)
        spanned += k->Duration;
    const int32_t d = static_cast<int32_t>(std::min<int64_t>(spanned, std::numeric_limits<int32_t>::max()));

    int32_t b = shell::MultiplyFixed(delta->Timer, d);
    // c is the previous position, counted down along with the walk; at 0 or below, the reached
    // keyframe lies at or past it. Going from 20000 to 35000 with durations 10000 and 20000, c is
    // 10000 at the first boundary, which stays silent, and -10000 at the second, which fires.
    int32_t c = shell::MultiplyFixed(delta->PreviousTimer, d);
    HModelController* controller = delta->Controller ? delta->Controller : section->Controller;
    const shell::Vector3 position = section->PreviousWorldPosition;
    const KeyframeData* k =
        WalkKeyframes(first, first, b, [&](const KeyframeData* reached, int32_t duration) {
            c -= duration;
            if (c <= 0) FireKeyframeEvent(controller, reached, position);
        });
    const KeyframeData* n = detail::WalkSuccessor(k, first);
    const int32_t f = shell::MultiplyFixed(b, k->Multiplier);
    offset = InterpolateOffset(*k, *n, f);
    q = SlerpKeyframe(*k, f);
    delta->PreviousTimer = delta->Timer;
}

}  // namespace kov::world

/*
 * Moves an owner along a list of timed sections and keeps its sounds in step.
 * PrepareTrackController must run once the sections are filled, because evaluation relies on its
 * reciprocals, angles and control points. Each frame UpdateTrackController waits out the start
 * sound, adds a signed step to TimeInSection and calls EvaluateTrackController, which settles that
 * time into a section and writes the pose to the owner's dynamics block. Settling may flip the
 * direction bit or clear the playing bit in Flags, and the update reads the result to switch
 * sounds. Loading restores time and section, then evaluates again to rebuild the pose.
 */
#include "objects/track_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "player/player_status.h"
#include "shell/core/bytes.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "sound/sound_loading.h"
#include "sound/sound_system.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"

namespace kov::objects {
namespace {

using shell::kFixedOne;
using shell::MultiplyFixed;
using shell::Quaternion;
using shell::Vector3;

constexpr double kPi = 3.14159265358979323846;

// Saved flag bits, which are not the controller's own bit numbers.
constexpr uint32_t kSavedPlaying = 1u << 0;
constexpr uint32_t kSavedReverse = 1u << 1;
constexpr uint32_t kSavedPositionOnly = 1u << 2;
constexpr uint32_t kSavedSpeedScaled = 1u << 3;
constexpr uint32_t kSavedStartSound = 1u << 4;
constexpr uint32_t kSavedLoopSound = 1u << 5;
constexpr uint32_t kSavedEndSound = 1u << 6;

// The mask wraps the angle into one turn of the table, so negative angles and angles beyond a turn
// are valid here.
int32_t Sine(int32_t angle) {
    return shell::SineTable[angle & shell::kAngleMask];
}
int32_t Cosine(int32_t angle) {
    return shell::CosineTable[angle & shell::kAngleMask];
}

// Scaling and summing leave a quaternion that is no longer of unit length, so the interpolators
// normalise before they use the result as a rotation.
Quaternion Scale(const Quaternion& q, int32_t k) {
    return {MultiplyFixed(q.w, k), MultiplyFixed(q.x, k), MultiplyFixed(q.y, k), MultiplyFixed(q.z, k)};
}
Quaternion Sum(const Quaternion& a, const Quaternion& b) {
    return {a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z};
}
Quaternion Negated(const Quaternion& q) {
    return {-q.w, -q.x, -q.y, -q.z};
}

int32_t ClampUnit(int32_t t) {
    return std::clamp(t, 0, kFixedOne);
}

// ---- Orientation helpers ----

void InterpolateTrackOrientation(const TrackSection& section, int32_t t, shell::Matrix3& out) {
    t = ClampUnit(t);
    int32_t k0 = kFixedOne - t;
    int32_t k1 = t;
    // Both fields are 0 when the ends coincide or no angle was prepared, and the linear weights
    // above then stand. Otherwise the weights are sin((1-t)*angle)/sin(angle) and
    // sin(t*angle)/sin(angle). With Angle 1024, a quarter turn, and t 32768, both sines are taken
    // at 512 and both weights come to about 46341, or 0.707.
    if (section.Angle != 0 || section.ReciprocalSine != 0) {
        k0 = MultiplyFixed(Sine(MultiplyFixed(kFixedOne - t, section.Angle)), section.ReciprocalSine);
        k1 = MultiplyFixed(Sine(MultiplyFixed(t, section.Angle)), section.ReciprocalSine);
    }
    Quaternion q = Sum(Scale(section.StartOrientation, k0), Scale(section.EndOrientation, k1));
    world::NormaliseQuaternion(q);
    shell::QuaternionToMatrix(q, out);
}

Quaternion SlerpQuaternions(const Quaternion& a, Quaternion b, int32_t t) {
    int32_t d = world::QuaternionDotProduct(a, b);
    // A quaternion and its negative are the same rotation, so flipping one of them when the dot
    // product is not positive makes the blend take the shorter way round.
    if (d <= 0) {
        b = Negated(b);
        d = -d;
    }
    int32_t k0 = kFixedOne - t;
    int32_t k1 = t;
    // Under 1.9 degrees apart the sine is too small to divide by.
    if (d < 65500) {
        const int32_t theta = shell::ArcCos(d);
        const int32_t s = Sine(theta);
        if (s != 0) {
            k0 = shell::DivideFixed(Sine(MultiplyFixed(kFixedOne - t, theta)), s);
            k1 = shell::DivideFixed(Sine(MultiplyFixed(t, theta)), s);
        }
    }
    Quaternion q = Sum(Scale(a, k0), Scale(b, k1));
    world::NormaliseQuaternion(q);
    return q;
}

// Turns a unit quaternion (cos theta, n sin theta) into the vector theta * n, in 16.16 radians. A
// zero vector part has no axis and would divide by zero below, hence the early return. For w 0 and
// x 65536, theta is pi/2 and the result's x is 102943.
Quaternion QuaternionLog(const Quaternion& q) {
    if (q.x == 0 && q.y == 0 && q.z == 0) return {};
    const double w = std::clamp(q.w / 65536.0, -1.0, 1.0);
    const double theta = std::acos(w);
    const double x = q.x, y = q.y, z = q.z;
    const double n = std::sqrt(x * x + y * y + z * z);
    return {0, static_cast<int32_t>(theta * x / n * 65536.0), static_cast<int32_t>(theta * y / n * 65536.0),
            static_cast<int32_t>(theta * z / n * 65536.0)};
}

// The inverse of QuaternionLog: the vector's length is the angle and its direction the axis. The
// angle is truncated to a table step of 1/4096 turn, so a length of 102943 (just under pi/2) gives
// index 1023, and normalising removes the error in length that the table values leave.
Quaternion QuaternionExp(const Quaternion& v) {
    if (v.x == 0 && v.y == 0 && v.z == 0) return {kFixedOne, 0, 0, 0};
    const double x = v.x, y = v.y, z = v.z;
    const double d = std::sqrt(x * x + y * y + z * z);
    const int32_t index = static_cast<int32_t>(static_cast<int64_t>(d / 65536.0 * 4096.0 / (2.0 * kPi)) & 4095);
    const double s = Sine(index);
    Quaternion q{Cosine(index), static_cast<int32_t>(x / d * s), static_cast<int32_t>(y / d * s),
                 static_cast<int32_t>(z / d * s)};
    world::NormaliseQuaternion(q);
    return q;
}

// Finds the inner control point of a spherical cubic: q turned by minus a quarter of the sum of
// the logs towards both neighbours. When the neighbours lie equally far on opposite sides the logs
// cancel and the result is q itself. The conjugate serves as the inverse, which holds only for
// unit quaternions.
Quaternion ComputeSquadControlQuaternion(const Quaternion& previous, const Quaternion& q, const Quaternion& next) {
    const Quaternion inverse{q.w, -q.x, -q.y, -q.z};
    Quaternion toNext, toPrevious;
    world::MultiplyQuaternions(inverse, next, toNext);
    world::MultiplyQuaternions(inverse, previous, toPrevious);
    const Quaternion a = QuaternionLog(toNext);
    const Quaternion b = QuaternionLog(toPrevious);
    const Quaternion e{0, -(a.x + b.x) / 4, -(a.y + b.y) / 4, -(a.z + b.z) / 4};
    Quaternion out;
    world::MultiplyQuaternions(q, QuaternionExp(e), out);
    return out;
}

// Needs at least three sections, because the first one reads the starts of sections 1 and 2;
// PrepareTrackController checks this through IsSmooth.
void PrepareSmoothTrackPath(TrackController& c) {
    const int32_t n = c.SectionCount;
    TrackSection* s = c.Sections;
    auto end = [&](int32_t i) {
        Vector3 e = s[i].StartPosition;
        shell::AddVector(s[i].PositionChange, e);
        return e;
    };
    for (int32_t i = 0; i < n; ++i) {
        TrackSection& section = s[i];
        section.ReciprocalDuration = section.Duration > 0 ? shell::DivideFixed(kFixedOne, section.Duration) : 0;
        section.PreviousOrientation = i == 0 ? section.StartOrientation : s[i - 1].StartOrientation;
        // The curve of a section runs from p[1] to p[2], while p[0] and p[3] only shape its
        // tangents. At the ends of the track the missing neighbour is replaced by repeating the
        // end point. With three sections starting at A, B and C and ending at D, the sets are A A
        // B C, A B C D and B C D D.
        Vector3* p = section.ControlPoints;
        if (i == 0) {
            p[0] = p[1] = section.StartPosition;
            p[2] = s[1].StartPosition;
            p[3] = s[2].StartPosition;
        } else if (i == n - 1) {
            p[0] = s[i - 1].StartPosition;
            p[1] = section.StartPosition;
            p[2] = p[3] = end(i);
        } else if (i == n - 2) {
            p[0] = s[i - 1].StartPosition;
            p[1] = section.StartPosition;
            p[2] = s[n - 1].StartPosition;
            p[3] = end(n - 1);
        } else {
            p[0] = s[i - 1].StartPosition;
            p[1] = section.StartPosition;
            p[2] = s[i + 1].StartPosition;
            p[3] = s[i + 2].StartPosition;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        TrackSection& section = s[i];
        // The signs are settled before the control quaternion is computed, as the log of a
        // quaternion with negative w would describe the long way round. The start is matched to
        // the previous orientation first, then the end to the start.
        if (world::QuaternionDotProduct(section.PreviousOrientation, section.StartOrientation) < 0)
            section.StartOrientation = Negated(section.StartOrientation);
        if (world::QuaternionDotProduct(section.StartOrientation, section.EndOrientation) < 0)
            section.EndOrientation = Negated(section.EndOrientation);
        section.StartControlOrientation = ComputeSquadControlQuaternion(
            section.PreviousOrientation, section.StartOrientation, section.EndOrientation);
    }
    // This needs a pass of its own, because each section borrows the start control of the one
    // after it, which the loop above has only just filled. The last section has no successor and
    // uses its own end orientation.
    for (int32_t i = 0; i < n; ++i)
        s[i].EndControlOrientation = i + 1 < n ? s[i + 1].StartControlOrientation : s[i].EndOrientation;
}

// A Catmull-Rom cubic per axis: the t terms are summed at twice their size and halved at the end.
// At t 0 it gives p1 and at t 1 it gives p2, so neighbouring sections meet. For points 0, 0, 100,
// 200 at half time the terms are -12.5, 50 and 50, which puts the axis at about 43.
Vector3 InterpolateSmoothTrackPosition(const TrackSection& section, int32_t t) {
    const int32_t t2 = MultiplyFixed(t, t);
    const int32_t t3 = MultiplyFixed(t2, t);
    auto axis = [&](int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
        const int32_t h = MultiplyFixed(3 * p1 + p3 - 3 * p2 - p0, t3);
        const int32_t l = MultiplyFixed(2 * (p0 + 2 * p2) - 5 * p1 - p3, t2);
        const int32_t m = MultiplyFixed(p2 - p0, t);
        return p1 + (h + l + m) / 2;
    };
    const Vector3* p = section.ControlPoints;
    return {axis(p[0].x, p[1].x, p[2].x, p[3].x), axis(p[0].y, p[1].y, p[2].y, p[3].y),
            axis(p[0].z, p[1].z, p[2].z, p[3].z)};
}

void InterpolateSmoothTrackOrientation(const TrackSection& section, int32_t t, shell::Matrix3& out) {
    t = ClampUnit(t);
    const Quaternion a = SlerpQuaternions(section.StartOrientation, section.EndOrientation, t);
    const Quaternion b = SlerpQuaternions(section.StartControlOrientation, section.EndControlOrientation, t);
    // The weight is 2t(1-t): 0 at both ends, so the section starts and finishes exactly on its own
    // orientations, and at most one half, at mid-section, where the control quaternions pull
    // hardest.
    const int32_t u = ClampUnit(MultiplyFixed(kFixedOne - t, 2 * t));
    shell::QuaternionToMatrix(SlerpQuaternions(a, b, u), out);
}

// Both preparation and evaluation ask this, so a section is interpolated with the data that was
// prepared for it. A track with fewer than three sections falls back to straight movement even
// with the smooth bit set.
bool IsSmooth(const TrackController& c) {
    return (c.Flags & kTrackSmoothPath) && c.SectionCount >= 3;
}

// ---- Settling the time ----

int64_t TrackLength(const TrackController& c) {
    // The sum is 64-bit because several long sections together can exceed a 32-bit time.
    int64_t total = 0;
    for (int32_t i = 0; i < c.SectionCount; ++i) total += std::max(0, c.Sections[i].Duration);
    return total;
}

// A looping track comes back to where it was after its whole length, a ping-pong track after twice it:
// whole rounds are taken off first so that the walk over the sections stays short, and a track whose
// sections all last 0 stands still rather than walking round for ever.
bool TakeOffWholeRounds(TrackController& c) {
    const bool loops = (c.Flags & kTrackLoops) != 0;
    if (!loops && !(c.Flags & kTrackBackAndForth)) return true;
    const int64_t total = TrackLength(c);
    if (total == 0) {
        c.TimeInSection = 0;
        return false;
    }
    const int64_t period = loops ? total : 2 * total;
    const int64_t time = c.TimeInSection;
    // Subtracting 1 before the remainder and adding it back keeps an exact multiple at the full
    // period instead of 0. With a period of 100, a time of 250 becomes 50 but 200 becomes 100; the
    // next line mirrors this, so -250 becomes -50.
    if (time > period) c.TimeInSection = static_cast<int32_t>((time - 1) % period + 1);
    if (time < -period) c.TimeInSection = static_cast<int32_t>(-((-time - 1) % period + 1));
    return true;
}

// Carries TimeInSection over section borders until it lies between 0 and the current duration,
// both included. A time equal to the duration stays put, so a one-way track stops only once it has
// run past its end. If both the loop and back-and-forth bits are set, looping wins.
void SettleTime(TrackController& c) {
    if (!TakeOffWholeRounds(c)) return;
    const int32_t last = c.SectionCount - 1;
    const bool loops = (c.Flags & kTrackLoops) != 0;
    const bool pingPong = (c.Flags & kTrackBackAndForth) != 0;
    // After the rounds are off, the walk crosses each section at most a few times; the bound only
    // guards against a track changed under it.
    for (int32_t steps = 4 * c.SectionCount + 8; steps > 0; --steps) {
        const int32_t duration = c.Sections[c.CurrentSection].Duration;
        if (c.TimeInSection > duration) {
            c.TimeInSection -= duration;
            if (c.CurrentSection == last && !loops) {
                if (pingPong) {
                    c.Flags |= kTrackReverse;
                    // The overshoot is reflected back into the section: with a duration of 100, a
                    // time of 130 leaves 30 over and becomes 70, now running backwards. An
                    // overshoot longer than the section gives a negative time, which the next step
                    // carries into the section before.
                    c.TimeInSection = duration - c.TimeInSection;
                } else {
                    c.TimeInSection = duration;
                    // Leaving the reverse bit set at the far end makes the next
                    // StartTrackController run the track back; the stop at the near end clears it,
                    // so the start after that runs forwards.
                    c.Flags = (c.Flags & ~kTrackPlaying) | kTrackReverse;
                    return;
                }
            } else {
                c.CurrentSection = c.CurrentSection == last ? 0 : c.CurrentSection + 1;
            }
        } else if (c.TimeInSection < 0) {
            if (c.CurrentSection == 0 && !loops) {
                if (pingPong) {
                    c.Flags &= ~kTrackReverse;
                    c.TimeInSection = -c.TimeInSection;
                } else {
                    c.TimeInSection = 0;
                    c.Flags &= ~(kTrackPlaying | kTrackReverse);
                    return;
                }
            } else {
                c.CurrentSection = c.CurrentSection == 0 ? last : c.CurrentSection - 1;
                // The negative remainder is counted back from the end of the section being
                // entered, so -20 becomes 80 in a section of 100.
                c.TimeInSection += c.Sections[c.CurrentSection].Duration;
            }
        } else {
            return;
        }
    }
    // Reached only when the step bound runs out; the clamp still leaves a time that the current
    // section can be evaluated at.
    c.TimeInSection = std::clamp(c.TimeInSection, 0, std::max(0, c.Sections[c.CurrentSection].Duration));
}

// Points into the live dynamics block instead of copying, and is null when the owner or its block
// is absent, which the sound functions accept.
shell::Vector3* OwnerPosition(const TrackController& c) {
    return c.Owner != nullptr && c.Owner->DynPtr != nullptr ? &c.Owner->DynPtr->Position : nullptr;
}

// ---- Sounds ----

bool IsBeyondOuterRange(const TrackSound& sound, const Vector3* position) {
    const world::StrategyBlock* player = player::PlayerStrategyBlock();
    // Without a position or a player to measure from, the sound counts as in range, so a looped
    // sound is still started.
    if (position == nullptr || player == nullptr || player->DisplayPtr == nullptr) return false;
    const int32_t distance = shell::VectorDistance(player->DisplayPtr->ObWorld, *position);
    return static_cast<uint32_t>(distance) > static_cast<uint32_t>(sound.OuterRange);
}

// Follows sound.Sound without a check, so the caller must have ruled out null, as StartTrackSound
// does.
int32_t LoadedLength(const TrackSound& sound) {
    const sound::LoadedSound* loaded = sound::GetLoadedSound(sound.Sound->slot);
    return loaded != nullptr ? loaded->length : 0;
}

}  // namespace

// ---- Set-up ----

void PrepareTrackController(TrackController* controller) {
    if (controller == nullptr || controller->Sections == nullptr || controller->SectionCount <= 0) return;
    // A negative duration from the file would never hold the time: it counts as 0.
    for (int32_t i = 0; i < controller->SectionCount; ++i)
        controller->Sections[i].Duration = std::max(0, controller->Sections[i].Duration);
    if (IsSmooth(*controller)) {
        PrepareSmoothTrackPath(*controller);
        return;
    }
    for (int32_t i = 0; i < controller->SectionCount; ++i) {
        TrackSection& section = controller->Sections[i];
        // Lets evaluation multiply instead of divide each frame: a section of 2 s (131072) gets
        // 32768, so a time of 1 s (65536) becomes t 32768, halfway.
        section.ReciprocalDuration = section.Duration > 0 ? shell::DivideFixed(kFixedOne, section.Duration) : 0;
        if (controller->Flags & kTrackFixedOrientation) continue;
        int32_t d = world::QuaternionDotProduct(section.StartOrientation, section.EndOrientation);
        if (d < 0) {
            section.EndOrientation = Negated(section.EndOrientation);
            d = -d;
        }
        const int32_t angle = shell::ArcCos(d);
        const int32_t s = Sine(angle);
        // A sine of 0 cannot be inverted. Angle is zeroed along with the reciprocal because
        // InterpolateTrackOrientation takes the pair of zeros as its sign to blend linearly.
        section.Angle = s != 0 ? angle : 0;
        section.ReciprocalSine = s != 0 ? shell::DivideFixed(kFixedOne, s) : 0;
    }
}

// ---- Per frame ----

void EvaluateTrackController(TrackController* controller) {
    if (controller == nullptr || controller->Sections == nullptr || controller->SectionCount <= 0) return;
    TrackController& c = *controller;
    // SettleTime indexes Sections with this value straight away, so it has to be in range first.
    c.CurrentSection = std::clamp(c.CurrentSection, 0, c.SectionCount - 1);
    SettleTime(c);
    const TrackSection& section = c.Sections[c.CurrentSection];
    const int32_t t = MultiplyFixed(c.TimeInSection, section.ReciprocalDuration);
    world::DYNBLOCK* dyn = c.Owner != nullptr ? c.Owner->DynPtr : nullptr;
    // This comes after the settling, so a track whose owner has no dynamics block still advances
    // and can still reach its end.
    if (dyn == nullptr) return;
    if (IsSmooth(c)) {
        InterpolateSmoothTrackOrientation(section, t, dyn->OrientMat);
        dyn->Position = InterpolateSmoothTrackPosition(section, t);
        return;
    }
    Vector3 position{section.StartPosition.x + MultiplyFixed(section.PositionChange.x, t),
                     section.StartPosition.y + MultiplyFixed(section.PositionChange.y, t),
                     section.StartPosition.z + MultiplyFixed(section.PositionChange.z, t)};
    if (c.Flags & kTrackFixedOrientation) {
        dyn->Position = position;
        return;
    }
    shell::Matrix3 m;
    InterpolateTrackOrientation(section, t, m);
    // The path gives the point the object turns about, not the object's own reference point. The
    // offset is therefore turned by the new orientation before it is added; adding it unturned
    // would make the object swing round the wrong point.
    Vector3 pivot = section.ThirdPosition;
    shell::RotateVector(pivot, m);
    shell::AddVector(pivot, position);
    dyn->Position = position;
    dyn->OrientMat = m;
}

void UpdateTrackController(TrackController* controller) {
    if (controller == nullptr || !(controller->Flags & kTrackPlaying)) return;
    TrackController& c = *controller;
    const Vector3* position = OwnerPosition(c);
    if (c.Flags & kTrackStartSoundPhase) {
        UpdateTrackSound(c.StartSound, position);
        // The start sound loses its playing bit in UpdateTrackSound once its handle is gone, and
        // that ends the wait. A looped sound never loses the bit there, so a looped start sound
        // would hold the track still until something stops it. On the frame the wait ends, control
        // falls through and the track already moves.
        if (c.StartSound != nullptr && (c.StartSound->Flags & kTrackSoundPlaying)) return;
        c.Flags &= ~kTrackStartSoundPhase;
        if (c.MovingSound != nullptr) StartTrackSound(c.MovingSound, position);
    }
    int32_t step = shell::FrameTime();
    if (c.Flags & kTrackSpeedScaled) step = MultiplyFixed(step, c.Speed);
    // The sum is made in 64 bits and clamped, because a long step added to a time near the 32-bit
    // limit would otherwise wrap and throw the track to the other end.
    const int64_t time = int64_t{c.TimeInSection} + ((c.Flags & kTrackReverse) ? -int64_t{step} : int64_t{step});
    c.TimeInSection = static_cast<int32_t>(std::clamp<int64_t>(time, INT32_MIN, INT32_MAX));
    EvaluateTrackController(controller);
    if (c.MovingSound == nullptr) return;
    // EvaluateTrackController may just have cleared this bit on reaching an end, so it is tested
    // again: still set means the sound follows the owner, clear means arrival. The position is
    // fetched anew for the place just written.
    if (c.Flags & kTrackPlaying) {
        UpdateTrackSound(c.MovingSound, OwnerPosition(c));
        return;
    }
    StopTrackSound(c.MovingSound);
    if (c.EndSound != nullptr) StartTrackSound(c.EndSound, OwnerPosition(c));
}

// Time and section are left alone, so a stopped track goes on from where it stands. With a start
// sound present, the moving sound is left to UpdateTrackController, which starts it when the wait
// is over.
void StartTrackController(TrackController* controller) {
    if (controller == nullptr || (controller->Flags & kTrackPlaying)) return;
    TrackController& c = *controller;
    c.Flags |= kTrackPlaying;
    const Vector3* position = OwnerPosition(c);
    if (c.StartSound != nullptr) {
        c.Flags |= kTrackStartSoundPhase;
        StartTrackSound(c.StartSound, position);
    } else if (c.MovingSound != nullptr) {
        StartTrackSound(c.MovingSound, position);
    }
}

void StopTrackController(TrackController* controller) {
    if (controller == nullptr || !(controller->Flags & kTrackPlaying)) return;
    TrackController& c = *controller;
    // The waiting bit goes too, since a track can be stopped while its start sound is still
    // playing and has not moved yet.
    c.Flags &= ~(kTrackPlaying | kTrackStartSoundPhase);
    StopTrackSound(c.MovingSound);
    StopTrackSound(c.StartSound);
    if (c.EndSound != nullptr) StartTrackSound(c.EndSound, OwnerPosition(c));
}

// Only the controller's state goes back; the owner keeps its present pose until the next
// evaluation.
void ResetTrackController(TrackController* controller) {
    if (controller == nullptr) return;
    TrackController& c = *controller;
    StopTrackSound(c.MovingSound);
    StopTrackSound(c.StartSound);
    StopTrackSound(c.EndSound);
    c.TimeInSection = c.InitialTime;
    c.CurrentSection = 0;
    c.Flags &= ~(kTrackPlaying | kTrackReverse | kTrackStartSoundPhase);
    // The set-up copies sit 8 bits above the live ones: Flags of 0x308 shifted down gives 3 under
    // the mask, so both playing and reverse come back on, making 0x30B.
    c.Flags |= (c.Flags >> kTrackInitialStateShift) & (kTrackPlaying | kTrackReverse);
    // Only the bit is set here. UpdateTrackSound starts a looped sound that has the bit but no
    // handle, provided the player is in range.
    if ((c.Flags & kTrackPlaying) && c.MovingSound != nullptr) c.MovingSound->Flags |= kTrackSoundPlaying;
}

// ---- Sounds ----

void StartTrackSound(TrackSound* sound, const Vector3* position) {
    if (sound == nullptr) return;
    // Set before the early returns, so that a looped sound refused for distance is still marked as
    // wanted and UpdateTrackSound can start it when the player comes near. One-shot sounds are not
    // tested for distance.
    sound->Flags |= kTrackSoundPlaying;
    if (sound->SoundHandle != kNoTrackSoundHandle || sound->Sound == nullptr) return;
    const bool loops = (sound->Flags & kTrackSoundLoops) != 0;
    if (loops && IsBeyondOuterRange(*sound, position)) return;
    sound::Sound3DRecord record;
    if (position != nullptr) record.position = *position;
    record.inner_range = sound->InnerRange;
    record.outer_range = sound->OuterRange;
    sound::Sound_Play(sound->Sound->slot, loops ? "nvpel" : "nvpe", &record, sound->Volume, sound->Pitch,
                      &sound->SoundHandle);
    sound->TimeLeft = LoadedLength(*sound);
}

void UpdateTrackSound(TrackSound* sound, const Vector3* position) {
    if (sound == nullptr || !(sound->Flags & kTrackSoundPlaying)) return;
    sound->TimeLeft -= shell::FrameTime();
    if (sound->Flags & kTrackSoundLoops) {
        if (IsBeyondOuterRange(*sound, position)) {
            // The voice is stopped but the playing bit stays, which is what lets the branch below
            // start the loop again once the player is back in range.
            if (sound->SoundHandle != kNoTrackSoundHandle) sound::Sound_Stop(sound->SoundHandle);
        } else if (sound->SoundHandle == kNoTrackSoundHandle) {
            StartTrackSound(sound, position);
        } else {
            sound::Sound3DRecord record;
            if (position != nullptr) record.position = *position;
            record.inner_range = sound->InnerRange;
            record.outer_range = sound->OuterRange;
            sound::Sound_Update3DData(sound->SoundHandle, &record);
        }
        return;
    }
    // A one-shot sound is over when its handle reads as none; TimeLeft may fall below 0 and
    // decides nothing here.
    if (sound->SoundHandle == kNoTrackSoundHandle) sound->Flags &= ~kTrackSoundPlaying;
}

void StopTrackSound(TrackSound* sound) {
    if (sound == nullptr) return;
    // Cleared before the handle is looked at, because a looped sound that is out of range has no
    // handle and would otherwise start again when the player returned.
    sound->Flags &= ~kTrackSoundPlaying;
    if (sound->SoundHandle == kNoTrackSoundHandle) return;
    sound::Sound_Stop(sound->SoundHandle);
    sound->TimeLeft = 0;
}

// ---- Save and load ----

void SaveTrackController(const TrackController* controller) {
    if (controller == nullptr) return;
    const TrackController& c = *controller;
    uint32_t bits = 0;
    if (c.Flags & kTrackPlaying) bits |= kSavedPlaying;
    if (c.Flags & kTrackReverse) bits |= kSavedReverse;
    if (c.Flags & kTrackFixedOrientation) bits |= kSavedPositionOnly;
    if (c.Flags & kTrackSpeedScaled) bits |= kSavedSpeedScaled;
    auto playing = [](const TrackSound* s) { return s != nullptr && (s->Flags & kTrackSoundPlaying); };
    if (playing(c.StartSound)) bits |= kSavedStartSound;
    if (playing(c.MovingSound)) bits |= kSavedLoopSound;
    if (playing(c.EndSound)) bits |= kSavedEndSound;
    auto timeLeft = [](const TrackSound* s) { return s != nullptr ? s->TimeLeft : 0; };
    shell::ByteWriter w;
    // The block is written in the order ReadTrackSave reads it: 8 bytes of header and seven 4-byte
    // values, 36 in total. A value added here needs the same change there and in
    // kTrackControllerSaveSize.
    world::WriteSaveBlockHeader(w, world::kSaveBlockTrackController, kTrackControllerSaveSize);
    w.I32(c.TimeInSection);
    w.I32(c.Speed);
    w.I32(c.CurrentSection);
    w.U32(bits);
    w.I32(timeLeft(c.StartSound));
    w.I32(timeLeft(c.MovingSound));
    w.I32(timeLeft(c.EndSound));
    world::AppendSaveBlock(w);
    // Absent sounds write nothing, so loading must visit the same sounds in the same order to keep
    // the stream aligned.
    for (const TrackSound* s : {c.StartSound, c.MovingSound, c.EndSound})
        if (s != nullptr) sound::Sound_Save(s->SoundHandle);
}

namespace {

struct TrackSave {
    int32_t time = 0;
    int32_t speed = 0;
    int32_t section = 0;
    uint32_t bits = 0;
    int32_t timeLeft[3] = {};
};

// Returns null on success, else the reason. The fields of out may already be filled when a later
// check fails, so callers must look at the result before using them.
const char* ReadTrackSave(std::span<const uint8_t> saveBlock, const TrackController* controller, TrackSave& out) {
    if (controller == nullptr || controller->Sections == nullptr) return "a track block for an object without a track";
    shell::ByteReader r(saveBlock);
    world::SaveBlockHeader header;
    if (!world::ReadSaveBlockHeader(saveBlock, header) || header.Type != world::kSaveBlockTrackController ||
        header.Size != kTrackControllerSaveSize || saveBlock.size() != static_cast<size_t>(kTrackControllerSaveSize))
        return "a track block not of 36 bytes";
    // The reader starts at the front of the block, so these two reads step over the 8 header bytes
    // already examined above.
    r.I32();
    r.I32();
    out.time = r.I32();
    out.speed = r.I32();
    out.section = r.I32();
    out.bits = r.U32();
    for (int32_t& left : out.timeLeft) left = r.I32();
    if (!r.Ok()) return "a track block cut short";
    // The section indexes the track's own array.
    if (out.section < 0 || out.section >= controller->SectionCount) return "a track block naming a section the track lacks";
    return nullptr;
}

}  // namespace

const char* CheckTrackControllerSave(std::span<const uint8_t> saveBlock, const TrackController* controller) {
    TrackSave saved;
    return ReadTrackSave(saveBlock, controller, saved);
}

void LoadTrackController(std::span<const uint8_t> saveBlock, TrackController* controller) {
    TrackSave saved;
    // Everything is read into a local first, so a refused block leaves the controller and its
    // sounds as they were.
    if (ReadTrackSave(saveBlock, controller, saved) != nullptr) return;
    TrackController& c = *controller;
    c.TimeInSection = saved.time;
    c.Speed = saved.speed;
    c.CurrentSection = saved.section;
    constexpr uint32_t kRestored = kTrackPlaying | kTrackReverse | kTrackFixedOrientation | kTrackSpeedScaled;
    uint32_t flags = 0;
    if (saved.bits & kSavedPlaying) flags |= kTrackPlaying;
    if (saved.bits & kSavedReverse) flags |= kTrackReverse;
    if (saved.bits & kSavedPositionOnly) flags |= kTrackFixedOrientation;
    if (saved.bits & kSavedSpeedScaled) flags |= kTrackSpeedScaled;
    // Looping, back-and-forth, smooth path and the set-up copies are not in the save, so they keep
    // the values the controller already has.
    c.Flags = (c.Flags & ~kRestored) | flags;
    EvaluateTrackController(controller);
    TrackSound* sounds[3] = {c.StartSound, c.MovingSound, c.EndSound};
    const uint32_t playingBits[3] = {kSavedStartSound, kSavedLoopSound, kSavedEndSound};
    for (int i = 0; i < 3; ++i) {
        if (sounds[i] == nullptr) continue;
        // The playing bit follows the save in both directions: a sound that was silent when saved
        // loses the bit even if the controller has since set it.
        sounds[i]->Flags = (saved.bits & playingBits[i]) ? (sounds[i]->Flags | kTrackSoundPlaying)
                                                          : (sounds[i]->Flags & ~kTrackSoundPlaying);
        sounds[i]->TimeLeft = saved.timeLeft[i];
    }
    for (TrackSound* s : sounds)
        if (s != nullptr) sound::Sound_Load(s->SoundHandle);
}

void LoadNextTrackControllerBlock(TrackController* controller) {
    if (controller == nullptr) return;
    const std::span<const uint8_t> block = world::ReadNextSaveBlockBytes(world::kSaveBlockTrackController);
    if (!block.empty()) LoadTrackController(block, controller);
}

}  // namespace kov::objects

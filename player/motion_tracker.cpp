/*
 * Works a ring that grows from near the player to the edge of range, rests, and starts again. Each
 * frame UpdateMotionTracker draws the ring, has FindMotionTrackerBlips store what the ring's last
 * step passed, turns the nearest find into a reading and a ping, and only then moves the ring on.
 * Blips keep world positions, so they are placed afresh against the player's current position and
 * heading before being drawn and faded. Ring distances are 16.16 fractions of the range, while the
 * read-out uses world units.
 */
#include "player/motion_tracker.h"

#include <algorithm>
#include <cstdlib>

#include "net/net_ghosts.h"
#include "npc/vrask_npc.h"
#include "player/hud.h"
#include "player/player_settings.h"
#include "player/player_status.h"
#include "render/hud_graphics.h"
#include "shell/core/maths.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"
#include "world/world_objects.h"

namespace kov::player {
namespace {

using shell::kFixedOne;
using shell::MultiplyFixed;

constexpr int32_t kPingNearSound = 95;
constexpr int32_t kPingMiddleSound = 58;
constexpr int32_t kPingFarSound = 96;
constexpr int32_t kSweepStartSound = 57;
constexpr uint32_t kSBHiddenFromTracker = 0x20;
constexpr uint32_t kDynNetGhost = 0x40;
constexpr int32_t kKindInanimate = 39;
constexpr int32_t kKindFloatingObject = 58;
constexpr int32_t kKindNetGhost = 40;
constexpr int32_t kKindVraskNPC = 4;
constexpr int32_t kKindPlatformLift = 18;
constexpr int32_t kKindProximityDoor = 12;

// Missing data counts as not dormant, so such a block still shows.
bool IsDormantVrask(const world::StrategyBlock* block) {
    const npc::VraskData* vrask = npc::GetVraskData(block);
    return vrask != nullptr && vrask->State == npc::kVraskDormant;
}

MotionTracker& Tracker() {
    static MotionTracker tracker;
    return tracker;
}

// 12000 units give about 26214, which is 0.4 in 16.16.
int32_t Normalised(int32_t distance) {
    return MultiplyFixed(distance, kTrackerRangeScale);
}

bool Moved(const world::DYNBLOCK& dyn) {
    return dyn.Position.x != dyn.PrevPosition.x || dyn.Position.y != dyn.PrevPosition.y ||
           dyn.Position.z != dyn.PrevPosition.z;
}

// The player's heading as the sine and cosine scaled to the tracker's range.
struct Frame {
    int32_t s = 0, c = 0;
};
// The mask wraps the heading into the table, which relies on a power-of-two table size. Scaling
// the sine and cosine here makes the rotated offsets come out as fractions of the range without a
// further step.
Frame TrackerFrame(const world::DYNBLOCK& player) {
    const int32_t heading = player.OrientEuler.y & (shell::kAngleTableSize - 1);
    return {MultiplyFixed(shell::SineTable[heading], kTrackerRangeScale),
            MultiplyFixed(shell::CosineTable[heading], kTrackerRangeScale)};
}

int32_t Forward(const Frame& f, int32_t dx, int32_t dz) {
    return MultiplyFixed(dx, f.s) + MultiplyFixed(dz, f.c);
}

// A setting of 1.0 gives 127, and 0.5 gives about half that.
int32_t TrackerVolume() {
    return MultiplyFixed(127, GetPlayerSettings().MotionTrackerVolume);
}

const world::DYNBLOCK* PlayerDynamics() {
    const world::StrategyBlock* player = PlayerStrategyBlock();
    return player != nullptr ? player->DynPtr : nullptr;
}

}  // namespace

MotionTracker& GetMotionTracker() {
    return Tracker();
}

// Kinds without a case of their own show even when standing still. Lifts and Vrask ghosts must
// have changed position since the previous frame, and a door shows only between fully open and
// fully closed.
bool IsVisibleToMotionTracker(const world::StrategyBlock* block) {
    if (block == nullptr) return false;
    if (block->Kind == kKindInanimate || block->Kind == kKindFloatingObject) return false;
    if (block->Flags & kSBHiddenFromTracker) return false;
    switch (block->Kind) {
        case kKindNetGhost: {
            const auto* ghost = static_cast<const net::NetGhostData*>(block->BehaviourData);
            if (ghost != nullptr && ghost->ghostKind == net::kGhostTypeVrask)
                return block->DynPtr != nullptr && Moved(*block->DynPtr);
            return true;
        }
        case kKindVraskNPC:
            return !IsDormantVrask(block);
        case kKindPlatformLift:
            return block->DynPtr != nullptr && Moved(*block->DynPtr);
        case kKindProximityDoor: {
            const auto* door = static_cast<const world::ProximityDoorData*>(block->BehaviourData);
            return door == nullptr || (door->State != world::kDoorOpen && door->State != world::kDoorClosed);
        }
        default:
            return true;
    }
}

// Without a player nothing is added and the result is the same 30000 as for an empty sweep.
int32_t FindMotionTrackerBlips() {
    MotionTracker& t = Tracker();
    const world::DYNBLOCK* player = PlayerDynamics();
    if (player == nullptr) return kTrackerRange;
    const Frame frame = TrackerFrame(*player);
    int32_t nearest = kTrackerRange;
    const world::ActiveStrategyBlockTable table = world::ActiveStrategyBlocks();
    for (int32_t i = *table.count - 1; i >= 0 && t.BlipCount < kMaxTrackerBlips; --i) {
        const world::StrategyBlock* block = table.entries[i];
        if (block == nullptr || block->DynPtr == nullptr) continue;
        const world::DYNBLOCK& dyn = *block->DynPtr;
        // Static objects are passed over, except those that also carry the net ghost flag.
        if ((dyn.DynFlags & world::kDynStatic) && !(dyn.DynFlags & kDynNetGhost)) continue;
        if (!IsVisibleToMotionTracker(block)) continue;
        const int32_t dx = dyn.Position.x - player->Position.x;
        const int32_t dz = dyn.Position.z - player->Position.z;
        // A cheap box test first. Its corners reach beyond the range, but the test against Sweep
        // drops those, since Sweep stops at 1.0. Widening keeps abs defined for the smallest
        // 32-bit value.
        if (std::abs(int64_t{dx}) > kTrackerRange || std::abs(int64_t{dz}) > kTrackerRange) continue;
        // Things behind the player are left out, so the tracker covers the half in front.
        if (Forward(frame, dx, dz) < 0) continue;
        const int32_t raw = ApproximateDistance2D(dx, dz);
        const int32_t d = Normalised(raw);
        const int32_t g = Normalised(ApproximateDistance2D(dyn.PrevPosition.x - player->PrevPosition.x,
                                                           dyn.PrevPosition.z - player->PrevPosition.z));
        if (d > t.Sweep) continue;
        // Either the ring has just passed over the thing, or the thing came inwards across the
        // ring's old radius. With the ring going from 20000 to 21000, something at 20500 last
        // frame and 19800 now lies outside the new band but is caught by the second test.
        if (!(d > t.PreviousSweep || (d < t.PreviousSweep && t.PreviousSweep < g))) continue;
        t.Blips[static_cast<size_t>(t.BlipCount++)] = {dyn.Position.x, dyn.Position.z, kFixedOne};
        nearest = std::min(nearest, raw);
    }
    return nearest;
}

// Reading is kept, so the next UpdateMotionTracker works the digits out from it again.
void ClearMotionTrackerDigits() {
    Tracker().ReadingDigits = {};
    render::SetMotionTrackerDigits(Tracker().ReadingDigits);
}

void UpdateMotionTracker() {
    MotionTracker& t = Tracker();
    const int32_t frameTime = shell::FrameTime();
    const int32_t speed = GetPlayerSettings().MotionTrackerSpeed;
    render::DrawMotionTracker(t.Sweep);

    const int32_t found = FindMotionTrackerBlips();
    // Cleared by the first find, so a sweep gives one reading and at most one ping; things found
    // further out add blips only. The reading is taken even if an earlier ping still holds the
    // sound handle.
    if (t.PingPending) {
        if (found < kTrackerRange) {
            t.Reading = found;
            t.PingPending = 0;
            if (t.TrackerSound == -1) {
                const int32_t n = Normalised(found);
                // The limits are a third and two thirds of the range, 10000 and 20000 units, so a
                // find at 12000 plays the middle sound.
                const int32_t sound = n < 0x5555   ? kPingNearSound
                                      : n < 0xAAAA ? kPingMiddleSound
                                                   : kPingFarSound;
                sound::Sound_Play(sound, "ev", &t.TrackerSound, TrackerVolume());
            }
        } else if (t.BlipCount == 0) {
            // With nothing found and no old blip on show, the read-out counts out with the ring: a
            // Sweep of 0x8000 reads 15000. During the rest Sweep is 0, so it then reads 0.
            t.Reading = MultiplyFixed(t.Sweep, kTrackerRange);
        }
    }

    // The units digit is dropped: 12345 gives 4, 3, 2, 1.
    t.ReadingDigits = {t.Reading / 10 % 10, t.Reading / 100 % 10, t.Reading / 1000 % 10,
                       t.Reading / 10000 % 10};
    render::SetMotionTrackerDigits(t.ReadingDigits);

    if (t.PauseTimer != 0) {
        t.PauseTimer -= frameTime;
        if (t.PauseTimer < 0) {
            t.PauseTimer = 0;
            sound::Sound_Play(kSweepStartSound, "v", TrackerVolume());
            // Both radii start together, so the new sweep does not search a band left over from
            // the last one.
            t.Sweep = t.PreviousSweep = kTrackerSweepStart;
            t.PingPending = 1;
        }
    } else {
        // Kept before the step, so the next search covers just the ground between the two radii.
        t.PreviousSweep = t.Sweep;
        if (t.Sweep >= kFixedOne) {
            t.PauseTimer = kFixedOne;
            t.Sweep = 0;
        } else {
            // At a speed of 1.0 and a frame of 1310 the ring moves 2620, or 5240 once past half
            // the range.
            int32_t step = MultiplyFixed(2 * speed, frameTime);
            if (t.Sweep > 0x8000) step *= 2;
            // Capped at 1.0 so the outermost band is still searched next frame, before the rest
            // begins.
            t.Sweep = std::min(t.Sweep + step, kFixedOne);
        }
    }

    if (const world::DYNBLOCK* player = PlayerDynamics()) {
        const Frame frame = TrackerFrame(*player);
        for (int32_t i = 0; i < t.BlipCount; ++i) {
            const TrackerBlip& b = t.Blips[static_cast<size_t>(i)];
            const int32_t dx = b.X - player->Position.x;
            const int32_t dz = b.Z - player->Position.z;
            const int32_t forward = Forward(frame, dx, dz);
            const int32_t side = MultiplyFixed(dx, frame.c) - MultiplyFixed(dz, frame.s);
            // A blip now behind the player or out of range is not drawn, but it stays stored and
            // shows again if the player turns back before it fades.
            if (forward >= 0 && ApproximateDistance2D(side, forward) < kFixedOne)
                render::DrawMotionTrackerBlip(side, forward, b.Intensity);
        }
    }

    // At a speed of 1.0 this takes about two thirds off each second, so a blip lasts some one and
    // a half seconds. Fading after the drawing lets a new blip appear once at full strength.
    const int32_t fade = MultiplyFixed((2 * speed) / 3, frameTime);
    for (int32_t i = t.BlipCount - 1; i >= 0; --i) {
        TrackerBlip& b = t.Blips[static_cast<size_t>(i)];
        b.Intensity -= fade;
        // The last blip fills the gap. Walking backwards means that one has already been faded
        // this frame, so none is skipped or faded twice.
        if (b.Intensity < 0) b = t.Blips[static_cast<size_t>(--t.BlipCount)];
    }
}

// The defaults leave a ping pending and no sound handle held, so the first find can ping at once.
void ResetMotionTracker() {
    Tracker() = MotionTracker{};
}

}  // namespace kov::player

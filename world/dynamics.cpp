/*
 * Moves the level's dynamic blocks once a frame. UpdateAllDynamics first prepares them: gravity
 * and fan wind go into the velocities, collision boxes are set, each free block's velocity becomes
 * a displacement, and the movers are sorted. It then runs the mover list from its end, gathering
 * obstacles, sliding each block along what it hits, applying ground friction and copying the
 * result to the display block. The player's level bounds, falling and pick-ups come last. One
 * DynamicsState carries the gravity step, mover list and fall data between these passes. Distances
 * grow downwards in y, and unit vectors and fractions are 16.16.
 */
#include "world/dynamics.h"

#include <algorithm>
#include <cstdlib>
#include <array>

#include "net/net_game_settings.h"
#include "net/player_state_messages.h"
#include "net/net_ghosts.h"
#include "npc/ai_support.h"
#include "npc/far_locations.h"
#include "npc/sentinel_bot.h"
#include "objects/fans.h"
#include "objects/trails.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/behaviour_kinds.h"
#include "world/collision_gather.h"
#include "world/collision_moves.h"
#include "world/display_block.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::world {
namespace {

using shell::MultiplyFixed;
using shell::Vector3;

// Positive y is down, so a smaller y is higher and a negative vertical velocity is a rise. The
// fall, box and contact code below depends on this sign.
constexpr Vector3 kWorldDown{0, shell::kFixedOne, 0};
// Velocity gained per 65536 of frame time. A frame time of 1092 gives a step of 25000 x 1092 /
// 65536 = 416.
constexpr int32_t kGravityAcceleration = 25000;
// Gravity nudges a move this many units along itself, so resting blocks keep touching the ground.
constexpr int32_t kGravityBias = 11;
// Frame time for which a surface-following block keeps its last gravity after losing contact; at
// 65536 to the second this is a quarter of a second. FollowSurfaces also compares the hold with
// this exact value to recognise the first frame without contact.
constexpr int32_t kGravityHoldAfterContact = 16384;
constexpr int32_t kSlidePasses = 10;
// Contacts a block may use up in one frame. A step up is not charged to it, so the pass limit
// above is what bounds a block that keeps stepping.
constexpr int32_t kContactBudget = 4;
constexpr int32_t kPickUpReach = 1600;
// Below this a surface's normal faces against gravity; below the second it is nearly level.
constexpr int32_t kFacesAgainstGravity = -30000;
constexpr int32_t kNearlyLevel = -60000;

// State shared by the passes of one update. The player's fall reference has to last from frame to
// frame, while the mover and fan lists are rebuilt by each prepare pass.
struct DynamicsState {
    // The blocks that move this frame; the last position moves first.
    StrategyBlock* MoverList[kMaxMovers] = {};
    int32_t moverCount = 0;
    int32_t gravityStep = 0;
    bool wanderingGravity = false;
    // Taken before the moves, since a collision may already have cut the velocity by the time
    // ApplyFalling judges the landing.
    int32_t playerVerticalSpeed = 0;
    // The y a fall is measured from: while the player falls it holds the smallest y seen, which is
    // the highest point.
    int32_t fallReference = 0;
    // While the movers are prepared: the display blocks of fans (the list does not change meanwhile).
    bool preparing = false;
    const DisplayBlock* fans[kMaxDisplayBlocks] = {};
    int32_t fanCount = 0;
};

DynamicsState& State() {
    static DynamicsState state;
    return state;
}

int32_t Environment() {
    return world::GameState().Environment;
}

bool InNetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

// Keeps the low 32 bits, so sums made in 64 bits wrap round instead of overflowing a signed int:
// 2147483647 + 1 becomes -2147483648.
int32_t Wrap(int64_t v) {
    return static_cast<int32_t>(v);
}

Vector3 Sum(const Vector3& a, const Vector3& b) {
    return {Wrap(static_cast<int64_t>(a.x) + b.x), Wrap(static_cast<int64_t>(a.y) + b.y),
            Wrap(static_cast<int64_t>(a.z) + b.z)};
}

Vector3 Row(const shell::Matrix3& m, int row) {
    if (row == 0) return {m.m11, m.m12, m.m13};
    if (row == 1) return {m.m21, m.m22, m.m23};
    return {m.m31, m.m32, m.m33};
}

void SetRow(shell::Matrix3& m, int row, const Vector3& v) {
    if (row == 0) {
        m.m11 = v.x, m.m12 = v.y, m.m13 = v.z;
    } else if (row == 1) {
        m.m21 = v.x, m.m22 = v.y, m.m23 = v.z;
    } else {
        m.m31 = v.x, m.m32 = v.y, m.m33 = v.z;
    }
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    Vector3 c;
    shell::CrossProduct(a, b, c);
    return c;
}

// Widened first because the absolute value of INT32_MIN does not fit in 32 bits; it comes out as
// INT32_MAX.
int32_t Abs(int32_t v) {
    return static_cast<int32_t>(std::min<int64_t>(std::abs(static_cast<int64_t>(v)), INT32_MAX));
}

// Turns the block's second row, its own down axis, towards g and rebuilds the other rows by cross
// products. The row most nearly square to g is kept where possible, so the heading changes little
// and the products do not collapse. For an upright block the dots are 0, 65536 and 0, so the last
// branch runs: the third row stays and the first is rebuilt from it.
void AlignTo(DYNBLOCK* block, const Vector3& g) {
    Vector3 r0 = Row(block->OrientMat, 0), r1 = Row(block->OrientMat, 1), r2 = Row(block->OrientMat, 2);
    const int32_t d0 = Abs(shell::DotProduct(r0, g));
    const int32_t d1 = Abs(shell::DotProduct(r1, g));
    const int32_t d2 = Abs(shell::DotProduct(r2, g));
    if (d0 < d1 && d0 < d2) {
        TurnAxisTowards(r1, g, r2);
        r2 = Cross(r0, r1);
    } else if (d1 < d2) {
        // Here the down axis itself is the row most square to g, so neither of the others can
        // simply be kept and both are rebuilt from the turned axis.
        TurnAxisTowards(r1, g, r2);
        r2 = Cross(r0, r1);
        r0 = Cross(r1, r2);
    } else {
        TurnAxisTowards(r1, g, r0);
        r0 = Cross(r1, r2);
    }
    shell::Normalise(r0);
    shell::Normalise(r1);
    shell::Normalise(r2);
    SetRow(block->OrientMat, 0, r0);
    SetRow(block->OrientMat, 1, r1);
    SetRow(block->OrientMat, 2, r2);
    shell::MatrixToEuler(block->OrientMat, block->OrientEuler);
}

// Surface-following gravity: towards the surfaces last touched, held for a while after losing them.
void FollowSurfaces(DYNBLOCK* block) {
    // A hold of -1 makes this call ignore the contacts and fall back to the default direction. The
    // countdown below then turns it into 0, so contacts count again on the next call.
    int32_t& hold = block->GravityHoldTime;
    if (hold != -1 && block->CollisionReports != nullptr) {
        // Adds the reversed normals, so a floor and a wall touched together pull towards the
        // corner between them. The guard ends the walk even if the chain is longer than the report
        // pool.
        int64_t sx = 0, sy = 0, sz = 0;
        int guard = 0;
        for (const CollisionReport* r = block->CollisionReports; r != nullptr && guard < kMaxCollisionReports;
             r = r->NextCollisionReportPtr, ++guard) {
            sx -= r->ObstacleNormal.x;
            sy -= r->ObstacleNormal.y;
            sz -= r->ObstacleNormal.z;
        }
        Vector3 s{Wrap(sx), Wrap(sy), Wrap(sz)};
        // Opposite surfaces, such as two facing walls, cancel to zero, which has no direction to
        // normalise.
        if (s.x == 0 && s.y == 0 && s.z == 0) {
            block->GravityDirection = kWorldDown;
        } else {
            shell::Normalise(s);
            block->GravityDirection = s;
        }
        hold = kGravityHoldAfterContact;
    } else {
        if (hold <= 0) {
            if (Environment() == kEnvironmentWanderingGravity) {
                Vector3 towardsOrigin{-block->Position.x, -block->Position.y, -block->Position.z};
                shell::Normalise(towardsOrigin);
                block->GravityDirection = towardsOrigin;
            } else {
                block->GravityDirection = kWorldDown;
            }
        } else if (hold == kGravityHoldAfterContact &&
                   (block->LinImpulse.x != 0 || block->LinImpulse.y != 0 || block->LinImpulse.z != 0)) {
            // A jump off a surface bends gravity away from the jump.
            Vector3 j = block->LinImpulse;
            shell::Normalise(j);
            Vector3& g = block->GravityDirection;
            // Subtracts three quarters of the unit jump direction. With gravity (65536, 0, 0) and
            // a jump along (0, -65536, 0) the sum is (65536, 49152, 0), which is then made a unit
            // vector again.
            g = {g.x + (-3 * j.x) / 4, g.y + (-3 * j.y) / 4, g.z + (-3 * j.z) / 4};
            shell::Normalise(g);
            // The impulse is used up here, before ComputeDisplacement reads it, and clearing it
            // also keeps the bend from being applied a second time.
            block->LinImpulse = {};
        }
        hold = std::max<int32_t>(Wrap(static_cast<int64_t>(hold) - shell::FrameTime()), 0);
    }
    // The direction has to be settled before this, because both the turn and the velocity step use
    // it.
    AlignOrientationToGravity(block);
    shell::AddVector(Scaled(block->GravityDirection, State().gravityStep), block->LinVelocity);
}

// The displacement of a block that is not held, from its velocities and the frame time.
void ComputeDisplacement(DYNBLOCK& dyn) {
    const int32_t frameTime = shell::FrameTime();
    dyn.PrevPosition = dyn.Position;
    // The ground flags describe this frame's contacts, so they are cleared before the move and set
    // again by SetGroundContactFlags.
    dyn.DynFlags &= ~(kDynOnSurface | kDynOnLevelSurface);
    if (!(dyn.DynFlags & kDynKeepsDisplacement)) dyn.Displacement = {};
    // A pusher is driven by its impulse alone; its linear velocity and the gravity bias do not
    // enter its displacement.
    if (dyn.DynFlags & kDynKinematicPusher) {
        shell::AddVector(Scaled(dyn.LinImpulse, frameTime), dyn.Displacement);
    } else {
        const Vector3 v = Sum(dyn.LinVelocity, dyn.LinImpulse);
        int32_t dy = MultiplyFixed(v.y, frameTime);
        // A slow fall over a short frame still moves.
        if (dy == 0 && v.y > 0) dy = 1;
        dyn.Displacement.y += dy;
        dyn.Displacement.x += MultiplyFixed(v.x, frameTime);
        dyn.Displacement.z += MultiplyFixed(v.z, frameTime);
        if (dyn.DynFlags & kDynGravity) {
            // For plain downward gravity the sign of y already tells whether the move goes with
            // gravity. In a wandering environment the direction can be anything, so the dot
            // product decides even for blocks flagged for world-down gravity.
            if ((dyn.DynFlags & kDynWorldDownGravity) && !State().wanderingGravity) {
                if (dyn.Displacement.y > 0) dyn.Displacement.y += kGravityBias;
            } else if (shell::DotProduct(dyn.Displacement, dyn.GravityDirection) > 0) {
                shell::AddVector(Scaled(dyn.GravityDirection, kGravityBias), dyn.Displacement);
            }
        }
    }
    dyn.DisplacementLength = shell::Magnitude(dyn.Displacement);
    if (dyn.DisplacementLength > kMaxDisplacementLength) {
        dyn.DisplacementLength = kMaxDisplacementLength;
        Vector3 d = dyn.Displacement;
        shell::Normalise(d);
        // A unit vector has length 65536, so an eighth of it is about 8192 units. The divisor and
        // kMaxDisplacementLength belong together and must be changed together.
        dyn.Displacement = {d.x / 8, d.y / 8, d.z / 8};
    }
}

bool IsFan(const DisplayBlock* display) {
    return display->SBptr != nullptr && display->SBptr->Kind == static_cast<int32_t>(BehaviourKind::Fan);
}

// Adds a fan's push to a velocity when the point is within 16384 units and close enough to the
// fan's axis. The strength falls off linearly with distance and is scaled by DamageLevel, frame
// time and mass. The mass must not be zero; AddFanWindForce checks that.
void PushByFan(const DisplayBlock* display, const Vector3& point, Vector3& velocity, int32_t mass) {
    const StrategyBlock* fan = display->SBptr;
    if (fan->BehaviourData == nullptr) return;
    const auto* data = static_cast<const objects::FanData*>(fan->BehaviourData);
    if (data->DamageLevel == 0) return;
    const Vector3 fanPosition = fan->DynPtr != nullptr ? fan->DynPtr->Position : display->ObWorld;
    Vector3 offset;
    shell::MakeVectorDifference(fanPosition, point, offset);
    const int32_t d = shell::ApproximateMagnitude(offset);
    if (d > 16384) return;
    // The cross product with a unit push direction gives the point's distance from the fan's axis,
    // so the wind fills a cylinder 200 units wider than the fan's radius.
    if (shell::CrossProductMagnitude(offset, data->PushDirection) > static_cast<int64_t>(display->ObRadius) + 200) return;
    // The distance test above keeps 16384 - d from going negative, and the largest product, 16384
    // x 4096, still fits in 32 bits. At d = 8192 the first factor is 8192 x 4096, or 512.0 in
    // 16.16.
    const int32_t push = MultiplyFixed(MultiplyFixed((16384 - d) * 4096, data->DamageLevel), shell::FrameTime()) / mass;
    shell::AddVector(Scaled(data->PushDirection, push), velocity);
}

// A sort record. The append number breaks ties, because std::sort does not keep equal entries in
// order.
struct MoverEntry {
    StrategyBlock* block;
    int32_t key;
    int32_t appended;
};

// Brings every active block with dynamics up to date for the frame and lists those that need
// collision. Static blocks are just copied to their display blocks, and blocks without collision
// are moved straight away, so neither kind enters the mover list.
void PrepareDynamicsMovers() {
    DynamicsState& s = State();
    const int32_t frameTime = shell::FrameTime();
    s.gravityStep = MultiplyFixed(kGravityAcceleration, frameTime);
    if (Environment() == kEnvironmentHalfGravity) s.gravityStep /= 2;
    s.moverCount = 0;
    s.fanCount = 0;
    for (int32_t i = 0; i < NumActiveDisplayBlocks(); ++i) {
        const DisplayBlock* display = ActiveDisplayBlock(i);
        // Fans are collected once so that the wind on each block need not search all display
        // blocks. The array has room for the whole display-block pool.
        if (display != nullptr && IsFan(display)) s.fans[s.fanCount++] = display;
    }
    s.preparing = true;
    static std::array<MoverEntry, kMaxMovers> entries;
    int32_t count = 0;
    for (int32_t i = NumActiveStrategyBlocks() - 1; i >= 0; --i) {
        StrategyBlock* block = ActiveStrategyBlock(i);
        if (block == nullptr || block->DynPtr == nullptr) continue;
        DYNBLOCK& dyn = *block->DynPtr;
        // A block without a display block gets no gravity, wind or movement.
        if (block->DisplayPtr == nullptr) {
            // A far block's chain would otherwise keep pointing at records handed out again.
            dyn.CollisionReports = nullptr;
            continue;
        }
        if (dyn.DynFlags & kDynStatic) {
            SyncDisplayBlockWithDynamics(block);
        } else if (dyn.DynamicsType == kDynamicsNoCollision) {
            if (dyn.DynFlags & kDynRefreshPrevPosition) dyn.PrevPosition = dyn.Position;
            if (dyn.DynFlags & kDynGravity) UpdateGravityDirection(&dyn);
            shell::AddVector(Scaled(Sum(dyn.LinVelocity, dyn.LinImpulse), frameTime), dyn.Position);
            SyncDisplayBlockWithDynamics(block);
        } else {
            if (dyn.DynFlags & kDynGravity) UpdateGravityDirection(&dyn);
            AddFanWindForce(dyn.Position, dyn.LinVelocity, dyn.Mass);
            if (dyn.DynamicsType == kDynamicsCube) {
                // The radius has to be set before SetCollisionCube, which builds the corners from
                // it.
                dyn.CollisionRadius = 500;
                SetCollisionCube(block);
            } else if (dyn.DynamicsType == kDynamicsBox) {
                SetCollisionBox(block);
            }
            if (!(dyn.DynFlags & kDynHeld)) ComputeDisplacement(dyn);
            // When the list is full the remaining blocks are not moved this frame. The walk runs
            // from the end of the active table, so those left out are the ones nearest its start.
            if (count < kMaxMovers) {
                // Pushers and held blocks get the largest key, so they come before the blocks that
                // move freely.
                const bool first = (dyn.DynFlags & (kDynKinematicPusher | kDynHeld)) != 0;
                entries[static_cast<size_t>(count)] = {block, first ? INT32_MAX : dyn.DisplacementLength, count};
                ++count;
            }
            if (IsPlayerBlock(block)) s.playerVerticalSpeed = Wrap(static_cast<int64_t>(dyn.LinVelocity.y) + dyn.LinImpulse.y);
        }
        // Dropped at this point and no earlier, because UpdateGravityDirection above still reads
        // the previous frame's contacts. Reports made by the coming moves start a new chain.
        dyn.CollisionReports = nullptr;
    }
    s.preparing = false;
    // Longest move last (it is processed first); among equal keys the block appended later, which stands
    // earlier in the active table, goes higher. The same order a selection by largest key gives.
    std::sort(entries.begin(), entries.begin() + count, [](const MoverEntry& a, const MoverEntry& b) {
        return a.key != b.key ? a.key < b.key : a.appended < b.appended;
    });
    for (int32_t i = 0; i < count; ++i) s.MoverList[i] = entries[static_cast<size_t>(i)].block;
    s.moverCount = count;
}

// Collects what the block may hit on its present displacement. MoveOneBlock repeats it after a
// contact or a step up, since the obstacles gathered earlier belong to the old path.
void GatherForMover(StrategyBlock* block) {
    SetSweepBox(*block->DynPtr);
    GatherObstaclePolygons(block);
    if (!(block->DynPtr->DynFlags & kDynLandscapeOnly)) GatherMoverBoxes(block);
}

void MoveOneBlock(StrategyBlock* block) {
    DYNBLOCK& dyn = *block->DynPtr;
    // These blocks stay in the mover list although they do not move, so a held player is still
    // found by ListedPlayer and a resting pick-up by ReportNearbyPickUps.
    if ((dyn.DynFlags & kDynHeld) || ((dyn.DynFlags & kDynPickUp) && !(dyn.DynFlags & kDynGravity))) {
        SyncDisplayBlockWithDynamics(block);
        return;
    }
    SelectCollisionRoutines(dyn.DynamicsType);
    if (IsPlayerBlock(block) && (dyn.DynFlags & kDynWantsStandUp)) TryStandUp(block);
    if (dyn.DynFlags & kDynKinematicPusher) {
        MoveKinematicPusher(block);
    } else {
        GatherForMover(block);
        if (dyn.DynFlags & kDynStopAtFirstContact) {
            while (dyn.DisplacementLength != 0) {
                const Vector3 before = dyn.Displacement;
                if (MoveBoxAndCollide(block)) break;
                // A pass that could not move (a box without size) would repeat itself for ever.
                if (dyn.Displacement == before) break;
            }
        } else {
            // Slides until the displacement is used up, four plain contacts have been made or ten
            // passes have run. The limits stop a block wedged in a corner from bouncing between
            // its walls for the rest of the frame.
            int32_t budget = kContactBudget;
            for (int32_t pass = 0; pass < kSlidePasses && dyn.DisplacementLength != 0 && budget > 0; ++pass) {
                const int32_t contact = MoveBoxAndCollide(block);
                const bool steppedUp = StepUpMark() != 0;
                if (contact || steppedUp) GatherForMover(block);
                if (contact && !steppedUp) --budget;
            }
        }
    }
    if (dyn.DynFlags & kDynOnSurface) {
        // Ground friction acts on the part of the velocity across gravity.
        const int32_t frameTime = shell::FrameTime();
        // The part of the velocity along gravity is left alone so that friction does not slow a
        // fall. The projection relies on GravityDirection being a unit vector.
        const Vector3 along = Scaled(dyn.GravityDirection, shell::DotProduct(dyn.LinVelocity, dyn.GravityDirection));
        Vector3 across;
        shell::MakeVectorDifference(dyn.LinVelocity, along, across);
        // The share of the sideways velocity removed this frame: 2184 / 65536, about 3 percent, at
        // a frame time of 1092. A slow block on level ground that nobody drives loses 32 x 1092 /
        // 65536, about 53 percent, so it soon stands still. That stronger rate is capped at 1.0 so
        // it cannot reverse the motion.
        int32_t k = Wrap(2 * static_cast<int64_t>(frameTime));
        if ((dyn.DynFlags & kDynOnLevelSurface) && (dyn.DynFlags & kDynDrivenThisFrame) == 0 &&
            shell::ApproximateMagnitude(across) < 3000)
            k = static_cast<int32_t>(std::min<int64_t>(32 * static_cast<int64_t>(frameTime), shell::kFixedOne));
        shell::SubtractVector(Scaled(across, k), dyn.LinVelocity);
    }
    // Lasts one frame; whatever drives the block has to set it again before the next update.
    dyn.DynFlags &= ~kDynDrivenThisFrame;
    SyncDisplayBlockWithDynamics(block);
}

// Null when the player was not listed this frame, for instance because it has no display block;
// the player's checks are then skipped.
StrategyBlock* ListedPlayer() {
    const DynamicsState& s = State();
    for (int32_t i = s.moverCount - 1; i >= 0; --i) {
        if (IsPlayerBlock(s.MoverList[i])) return s.MoverList[i];
    }
    return nullptr;
}

// Acts when the player's position lies in no module: it is put at the nearest far location of the
// camera's module. If there is none it stays where it is, but its velocity and fall are still
// cleared.
void KeepPlayerInLevel(StrategyBlock* player) {
    DYNBLOCK& dyn = *player->DynPtr;
    Module* hint = CameraModule();
    if (FindModuleContainingPoint(dyn.Position, hint) != nullptr) return;
    if (hint != nullptr && hint->AIModulePtr != nullptr) {
        if (const Vector3* far = FindNearestFarLocation(hint, dyn.Position)) {
            // Far locations are relative to their module, so the module's position is added to get
            // a world position.
            dyn.Position = Sum(hint->AIModulePtr->Position, *far);
            dyn.PrevPosition = dyn.Position;
        }
    }
    // ApplyFalling runs straight after this, and the jump in position must not count as a fall.
    State().fallReference = dyn.Position.y;
    dyn.LinVelocity = {};
    SyncDisplayBlockWithDynamics(player);
}

// Measures the player's fall and handles the landing for two species. In the air the reference
// keeps the highest point: passing y = 1000 and then 3000 leaves 1000, and landing at 8000 is a
// fall of 7000.
void ApplyFalling(StrategyBlock* player) {
    DynamicsState& s = State();
    DYNBLOCK& dyn = *player->DynPtr;
    const int32_t species = world::GameState().Species;
    if (species != world::kSpeciesMarine && species != world::kSpeciesZharkrin) return;
    const int32_t y = dyn.Position.y;
    if (dyn.DynFlags & kDynOnSurface) {
        const int64_t fall = static_cast<int64_t>(y) - s.fallReference;
        // Damage grows with the landing speed above 15000, at 256 per unit. A speed of 20000 gives
        // 5000 x 256 = 1280000, and the test below needs more than 65536, that is a speed above
        // 15256.
        const int64_t m = (static_cast<int64_t>(s.playerVerticalSpeed) - 15000) * 256;
        const bool damageAllowed = !InNetworkGame() || net::GetNetGameSettings().fallingDamage != 0;
        if (species == world::kSpeciesMarine && fall > 5000 && m > 65536 && damageAllowed) {
            player::CauseDamageToObject(player, &player::FallingDamageProfile(),
                                        static_cast<int32_t>(std::min<int64_t>(m, INT32_MAX)), nullptr);
        } else if (fall > 1000) {
            sound::Sound_Play(species == world::kSpeciesMarine ? 166 : 167, "h");
            if (InNetworkGame()) net::PlayerStateFlags() |= net::kPlayerStateHeardLanding;
        }
        s.fallReference = y;
    } else if (dyn.LinVelocity.y < 0) {
        s.fallReference = kFallReferenceRising;
    } else {
        s.fallReference = std::min(s.fallReference, y);
    }
}

// Gives the player a contact report for each listed pick-up within reach, although the two need
// not have touched. It runs after the moves, so it uses final positions.
void ReportNearbyPickUps(StrategyBlock* player) {
    const DynamicsState& s = State();
    DYNBLOCK& dyn = *player->DynPtr;
    for (int32_t i = s.moverCount - 1; i >= 0; --i) {
        StrategyBlock* block = s.MoverList[i];
        if (!(block->DynPtr->DynFlags & kDynPickUp)) continue;
        Vector3 d;
        shell::MakeVectorDifference(dyn.Position, block->DynPtr->Position, d);
        if (shell::ApproximateMagnitude(d) >= kPickUpReach) continue;
        const Vector3& g = dyn.GravityDirection;
        // The normal points against gravity, as a floor's would. If the player follows surfaces,
        // FollowSurfaces reverses it and gets the present gravity direction back, so this report
        // does not tilt the player.
        AddCollisionReport(&dyn, block, {-g.x, -g.y, -g.z}, {});
    }
}

// Writes the corners relative to the block's position; SetCollisionBox adds the position. Bit 4 of
// the corner number picks the -x side, bit 2 the upper side and bit 1 the -z side. The other two
// box builders use the same numbering.
void SetBoxFromRow(DYNBLOCK& dyn, const CollisionBoxRow& row, bool crouched, bool hangsFromCeilings = false) {
    const int32_t top = crouched ? row.CrouchedTop : row.StandingTop;
    // A Vrask NPC clinging to a ceiling stands on it: its body hangs below its feet, not above them into
    // the ceiling, where the box would find nothing to hold it and let it slip through.
    const bool upsideDown = hangsFromCeilings && (dyn.DynFlags & kDynWorldDownGravity) == 0 && dyn.GravityDirection.y < 0 &&
                            std::abs(dyn.GravityDirection.y) >= std::abs(dyn.GravityDirection.x) &&
                            std::abs(dyn.GravityDirection.y) >= std::abs(dyn.GravityDirection.z);
    // Mirrors the box about the feet. With a top of -1800 and a bottom of 0, for example, the body
    // would span 0 to 1800 below the block's position instead of above it.
    const int32_t high = upsideDown ? -row.Bottom : top;
    const int32_t low = upsideDown ? -top : row.Bottom;
    for (int k = 0; k < kBoxCornerCount; ++k) {
        dyn.BoxCorners[k] = {(k & 4) ? -row.HalfWidth : row.HalfWidth, (k & 2) ? high : low,
                             (k & 1) ? -row.HalfWidth : row.HalfWidth};
    }
}

// Takes the shape's extents as they are, without the block's orientation. Each side lies at least
// 25 units out, so a flat shape or a missing display block still gives a box with size that can be
// swept.
void SetBoxFromExtents(DYNBLOCK& dyn, const DisplayBlock* display) {
    const DisplayExtents e = display != nullptr ? display->ObExtents : DisplayExtents{};
    const int32_t maxX = std::max(e.MaxX, 25), maxY = std::max(e.MaxY, 25), maxZ = std::max(e.MaxZ, 25);
    const int32_t minX = std::min(e.MinX, -25), minY = std::min(e.MinY, -25), minZ = std::min(e.MinZ, -25);
    for (int k = 0; k < kBoxCornerCount; ++k) {
        dyn.BoxCorners[k] = {(k & 4) ? minX : maxX, (k & 2) ? minY : maxY, (k & 1) ? minZ : maxZ};
    }
}

}  // namespace

// Holds the answer taken at the start of the last update, so all blocks of one frame are treated
// alike even if the environment changes meanwhile.
bool IsWanderingGravityEnvironment() {
    return State().wanderingGravity;
}

int32_t GravityStep() {
    return State().gravityStep;
}

int32_t NumDynamicsMovers() {
    return State().moverCount;
}

// The block at the last position moves first. The list stays as it is until the next prepare pass,
// and a position outside it gives null.
StrategyBlock* DynamicsMover(int32_t position) {
    const DynamicsState& s = State();
    return position >= 0 && position < s.moverCount ? s.MoverList[position] : nullptr;
}

void UpdateAllDynamics() {
    shell::LogServiceCall("UpdateAllDynamics");
    DynamicsState& s = State();
    s.wanderingGravity = Environment() == kEnvironmentWanderingGravity;
    // Surface-following gravity still walks last frame's chains after this, inside
    // PrepareDynamicsMovers. No new report may be allocated until that pass is over, or it could
    // overwrite a record still to be read.
    ResetCollisionReports();
    PrepareDynamicsMovers();
    BeginCollisionStep();
    for (int32_t i = s.moverCount - 1; i >= 0; --i) {
        MoveOneBlock(s.MoverList[i]);
        // The box is named by mover-list position, so the list must keep its order throughout this
        // loop.
        RefreshMoverBox(i);
    }
    EndCollisionStep();
    StrategyBlock* player = ListedPlayer();
    if (player == nullptr) return;
    KeepPlayerInLevel(player);
    ApplyFalling(player);
    ReportNearbyPickUps(player);
}

// Copies position and orientation to the display block, if there is one. The previous orientation
// is stored even without one.
void SyncDisplayBlockWithDynamics(StrategyBlock* block) {
    if (block == nullptr || block->DynPtr == nullptr) return;
    DYNBLOCK& dyn = *block->DynPtr;
    if (DisplayBlock* display = block->DisplayPtr) {
        display->ObWorld = dyn.Position;
        if (const int32_t r = dyn.CollisionRadius) {
            // The block turns about a point r above its position, not about its feet. Upright, the
            // subtraction and the addition cancel. Upside down with r = 450, the second row is (0,
            // -65536, 0) and the display origin ends up 900 units above the dynamics position.
            display->ObWorld.y -= r;
            shell::AddVector(Scaled(Row(dyn.OrientMat, 1), r), display->ObWorld);
        }
        display->ObMatrix = dyn.OrientMat;
        display->ObAngles = dyn.OrientEuler;
        if (Environment() == kEnvironmentVraskTrails && block->Kind == static_cast<int32_t>(BehaviourKind::VraskNPC))
            objects::AddVelocityTrailSegment(&dyn);
    }
    dyn.PrevOrientMat = dyn.OrientMat;
}

// Turns the orientation by the angular velocity over one frame and derives the Euler angles from
// the new matrix, so the two stay in step. Masking wraps a negative turn into the angle range.
void ApplyAngularVelocity(DYNBLOCK* block) {
    if (block == nullptr) return;
    const int32_t frameTime = shell::FrameTime();
    const shell::EulerAngles angles{MultiplyFixed(frameTime, block->AngularVelocity.x) & shell::kAngleMask,
                                    MultiplyFixed(frameTime, block->AngularVelocity.y) & shell::kAngleMask,
                                    MultiplyFixed(frameTime, block->AngularVelocity.z) & shell::kAngleMask};
    shell::Matrix3 turn;
    shell::CreateEulerMatrix(angles, turn);
    shell::TransposeMatrix(turn);
    // OrientMat . turn: the block turns about the world axes after its present orientation.
    shell::MatrixMultiply(turn, block->OrientMat, block->OrientMat);
    shell::MatrixToEuler(block->OrientMat, block->OrientEuler);
}

// Adds the push of every working fan to the velocity. During the prepare pass it uses the fan list
// built there; at other times that list may be out of date, so the active display blocks are
// searched.
void AddFanWindForce(const Vector3& point, Vector3& velocity, int32_t mass) {
    // A massless body would take an endless push.
    if (mass == 0) return;
    const DynamicsState& s = State();
    if (s.preparing) {
        for (int32_t i = s.fanCount - 1; i >= 0; --i) PushByFan(s.fans[i], point, velocity, mass);
        return;
    }
    for (int32_t i = NumActiveDisplayBlocks() - 1; i >= 0; --i) {
        const DisplayBlock* display = ActiveDisplayBlock(i);
        if (display != nullptr && IsFan(display)) PushByFan(display, point, velocity, mass);
    }
}

// Compares the locations as world positions but returns a pointer to the entry itself, which is
// relative to the module; the caller adds the module's position. The first of equally near entries
// wins, and the result is null when the module has none.
const Vector3* FindNearestFarLocation(const Module* module, const Vector3& point) {
    if (module == nullptr || module->AIModulePtr == nullptr) return nullptr;
    const AIModule& ai = *module->AIModulePtr;
    const std::span<const Vector3> locations = npc::FarModuleLocationsOf(ai.Number);
    const Vector3* nearest = nullptr;
    int32_t best = 0;
    for (const Vector3& location : locations) {
        Vector3 d;
        shell::MakeVectorDifference(Sum(ai.Position, location), point, d);
        const int32_t distance = shell::ApproximateMagnitude(d);
        if (nearest == nullptr || distance < best) {
            nearest = &location;
            best = distance;
        }
    }
    return nearest;
}

// Picks a row of CollisionBoxTable by the block's kind and posture, or falls back to the shape's
// extents, then places the corners in the world. The corners hold for the present position, so the
// prepare pass rebuilds them each frame.
void SetCollisionBox(StrategyBlock* block) {
    if (block == nullptr || block->DynPtr == nullptr) return;
    DYNBLOCK& dyn = *block->DynPtr;
    DisplayBlock* display = block->DisplayPtr;
    auto setRadius = [display](int32_t radius) {
        if (display != nullptr) display->ObRadius = radius;
    };
    // Kinds that set no radius keep 0, and SyncDisplayBlockWithDynamics then draws them at their
    // own position without the offset.
    dyn.CollisionRadius = 0;
    int32_t row = -1;
    bool crouched = false;
    switch (static_cast<BehaviourKind>(block->Kind)) {
        case BehaviourKind::Player: {
            const int32_t species = world::GameState().Species;
            // Species 0 to 2 are used directly as row numbers; any other value leaves the row at
            // -1 and takes the extents.
            if (species >= 0 && species <= 2) row = species;
            dyn.CollisionRadius = 450;
            crouched = player::GetPlayerStatus().Crouched != 0;
            break;
        }
        case BehaviourKind::VraskNPC:
            row = 2, crouched = npc::IsNPCCrouched(block), dyn.CollisionRadius = 450;
            setRadius(2000);
            break;
        case BehaviourKind::VraskQueen:
            row = 6;
            break;
        case BehaviourKind::Faceklemth:
            row = 5, dyn.CollisionRadius = 300;
            break;
        case BehaviourKind::ZharkrinNPC:
            row = 1, crouched = npc::IsNPCCrouched(block);
            setRadius(2000);
            break;
        case BehaviourKind::KurvanthNPC:
            row = 3;
            break;
        case BehaviourKind::MarineNPC:
            row = 0, crouched = npc::IsNPCCrouched(block);
            setRadius(2000);
            break;
        case BehaviourKind::MarineNPCAlt:
            row = 0;
            break;
        case BehaviourKind::Kind11:
            row = 4;
            break;
        case BehaviourKind::NetGhost: {
            const auto* ghost = static_cast<const net::NetGhostData*>(block->BehaviourData);
            // A ghost without data counts as kind 0, which matches no case and so gets its box
            // from the extents.
            switch (ghost != nullptr ? ghost->ghostKind : 0) {
                case 1:
                case 57:
                    row = 0;
                    setRadius(700);
                    break;
                case 2:
                    row = 1;
                    setRadius(700);
                    break;
                case 3:
                    row = 2, dyn.CollisionRadius = 450;
                    setRadius(700);
                    break;
                case 4:
                    row = 2, dyn.CollisionRadius = 450;
                    setRadius(2000);
                    break;
                case 72:
                    row = 8;
                    break;
                default:
                    break;
            }
            break;
        }
        case BehaviourKind::Corpse:
            row = 7;
            setRadius(700);
            break;
        case BehaviourKind::SentinelBot:
            row = 8, dyn.CollisionRadius = 700, crouched = npc::GetSentinelPosture(block) != 0;
            break;
        default:
            break;
    }
    if (row >= 0) {
        SetBoxFromRow(dyn, CollisionBoxTable[row], crouched, block->Kind == static_cast<int32_t>(BehaviourKind::VraskNPC));
    } else {
        SetBoxFromExtents(dyn, display);
    }
    for (Vector3& corner : dyn.BoxCorners) shell::AddVector(dyn.Position, corner);
}

// A cube centred on the block's position with half-side CollisionRadius, which the caller must
// have set. Orientation plays no part.
void SetCollisionCube(StrategyBlock* block) {
    if (block == nullptr || block->DynPtr == nullptr) return;
    DYNBLOCK& dyn = *block->DynPtr;
    const int32_t r = dyn.CollisionRadius;
    for (int k = 0; k < kBoxCornerCount; ++k) {
        dyn.BoxCorners[k] = {dyn.Position.x + ((k & 4) ? -r : r), dyn.Position.y + ((k & 2) ? -r : r),
                             dyn.Position.z + ((k & 1) ? -r : r)};
    }
}

// Applies one frame of gravity to the velocity and, depending on the mode, turns the block to
// match. World-down blocks fall along +y, or along the drifting direction in a wandering
// environment; others use their own direction or the surfaces they touch. The step is the one
// computed by the latest prepare pass.
void UpdateGravityDirection(DYNBLOCK* block) {
    if (block == nullptr) return;
    const int32_t step = State().gravityStep;
    if (block->DynFlags & kDynWorldDownGravity) {
        if (Environment() == kEnvironmentWanderingGravity) {
            const int32_t t = shell::FrameTimePhase();
            // The x and y parts circle together while z runs at a slightly different rate, so the
            // direction drifts instead of repeating a simple circle. Sine and cosine of one angle
            // are not both zero, so there is a direction to normalise.
            Vector3 g{shell::SineTable[(t / 16) & shell::kAngleMask], shell::CosineTable[(t / 16) & shell::kAngleMask],
                      shell::CosineTable[(t / 19 + 400) & shell::kAngleMask]};
            shell::Normalise(g);
            block->GravityDirection = g;
            shell::AddVector(Scaled(g, step), block->LinVelocity);
            AlignOrientationToGravity(block);
        } else {
            block->LinVelocity.y += step;
            if (block->GravityMode == kGravitySurfaceFollowing) AlignOrientationToWorldDown(block);
        }
    } else if (block->GravityMode != kGravitySurfaceFollowing) {
        shell::AddVector(Scaled(block->GravityDirection, step), block->LinVelocity);
    } else {
        FollowSurfaces(block);
    }
}

void AlignOrientationToGravity(DYNBLOCK* block) {
    if (block != nullptr) AlignTo(block, block->GravityDirection);
}

void AlignOrientationToWorldDown(DYNBLOCK* block) {
    if (block == nullptr) return;
    block->GravityDirection = kWorldDown;
    AlignTo(block, kWorldDown);
}

// Moves a unit axis part of the way to a unit target and makes it a unit vector again. Near the
// target it snaps into place. The rate is held between 1/64 and the whole of the gap per call, so
// even a very short frame makes progress.
void TurnAxisTowards(Vector3& axis, const Vector3& target, const Vector3& fallback) {
    const int32_t frameTime = shell::FrameTime();
    const int32_t d = shell::DotProduct(axis, target);
    auto clampRate = [](int64_t rate) { return static_cast<int32_t>(std::clamp<int64_t>(rate, 1024, 65536)); };
    Vector3 towards;
    int32_t rate;
    if (d < -64999) {
        rate = clampRate(4 * static_cast<int64_t>(frameTime));
        // Almost opposite, the straight line to the target runs back through the axis itself and
        // normalising would barely turn it. It heads for the fallback first, which therefore has
        // to lie across the axis.
        shell::MakeVectorDifference(fallback, axis, towards);
    } else if (d > 65499) {
        axis = target;
        return;
    } else {
        // The turn is faster the closer the axis is. At a frame time of 1092, a dot of 32768 or
        // less gives 4368, about 7 percent of the gap; a dot of 65499 gives 8731, about 13
        // percent.
        rate = clampRate(MultiplyFixed(8 * std::max(d, 32768), frameTime));
        shell::MakeVectorDifference(target, axis, towards);
    }
    shell::AddVector(Scaled(towards, rate), axis);
    shell::Normalise(axis);
}

// Judges a contact by the dot of its normal with gravity. A flat floor gives -65536 and sets both
// flags; a 45 degree slope gives about -46341 and sets just the first. The limits lie near 63 and
// 24 degrees of slope. Flags are added, so one good contact among several is enough.
void SetGroundContactFlags(DYNBLOCK& block, const Vector3& normal) {
    const int32_t against = (block.DynFlags & kDynWorldDownGravity) && !State().wanderingGravity
                                ? normal.y
                                : shell::DotProduct(normal, block.GravityDirection);
    if (against < kFacesAgainstGravity) block.DynFlags |= kDynOnSurface;
    if (against < kNearlyLevel) block.DynFlags |= kDynOnLevelSurface;
}

// Chains a contact record to the block for this frame. When no record is left the contact goes
// unreported.
void AddCollisionReport(DYNBLOCK* block, StrategyBlock* obstacle, const Vector3& normal, const Vector3& position) {
    CollisionReport* report = AllocateCollisionReport(block);
    if (report == nullptr) return;
    report->ObstacleSBPtr = obstacle;
    report->ObstacleNormal = normal;
    report->ObstaclePoint = position;
}

int32_t PlayerFallReference() {
    return State().fallReference;
}

// Setting this to the player's present y makes the next landing count from there, so a move made
// by other means is not taken for a fall.
void SetPlayerFallReference(int32_t y) {
    State().fallReference = y;
}

// Drops the mover and fan pointers along with the counters, so nothing kept here refers to blocks
// of an earlier level.
void ResetDynamics() {
    State() = DynamicsState{};
    ResetCollisionGathering();
}

}  // namespace kov::world

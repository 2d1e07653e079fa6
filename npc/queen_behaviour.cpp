// The queen's per-frame behaviour: the goal mode, the moves that carry her, swipes, throws and the
// thrown objects' impacts.
#include <algorithm>
#include <cstdlib>

#include "npc/ai_support.h"
#include "npc/queen.h"
#include "objects/inanimate_objects.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/weapon_templates.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "sound/voices.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel_passes.h"
#include "world/hmodel.h"
#include "world/hmodel_sections.h"
#include "world/game_state.h"
#include "world/line_of_sight.h"
#include "world/module.h"

namespace kov::npc {

using shell::Vector3;
using world::StrategyBlock;

namespace {

// Runs the queen for one frame in a fixed order: wake and death checks, hit recovery, collision
// reports, goal mode, next move, detours, dodging, then the move itself and the model. Decisions
// are written to QueenData as Mode, Move and NextMove, and QueenRunMove acts on them near the end
// of the same frame. Distances and directions to the goal are cached there, so code that changes
// GoalPoint clears GoalUpToDate and code that reads them calls QueenUpdateGoal first. Level-wide
// state such as doors, locker and throwable objects lives in QueenObjects, which the hangar code
// shares.
constexpr int32_t kOne = 1 << 16;

// True within 45 degrees either side of her facing. A local direction of x 30000, z 40000 passes
// and x 40000, z 30000 does not; a zero direction passes too, since 0 >= 0.
bool Ahead(const QueenData& q) {
    return q.GoalDirLocal.z >= std::abs(q.GoalDirLocal.x);
}
// A narrower cone, about 26 degrees either side, used before throwing and before casting rays. The
// comparison is strict, so a zero direction fails here although it passes Ahead.
bool WellAhead(const QueenData& q) {
    return q.GoalDirLocal.z > 2 * std::abs(q.GoalDirLocal.x);
}

// A sequence that is missing or already stopped is not finished, so a caller waiting for the end
// of a hit has to test for those cases separately.
bool Finished(const world::DeltaSequence* d) {
    return d != nullptr && (d->Flags & world::kDeltaPlaying) != 0 && world::DeltaSequenceComplete(d);
}

// Rewinding the timer matters as well as clearing the flag: the charge reads a zero Timer as an
// idle attack when it picks its sequence.
void Stop(world::DeltaSequence* d) {
    if (d == nullptr) return;
    d->Timer = 0;
    d->Flags &= ~world::kDeltaPlaying;
}

// Returns false and changes nothing when the player, the object or a throwing solution is missing,
// so she keeps the object and can try again next frame.
bool Throw(QueenData& q) {
    StrategyBlock* player = player::PlayerStrategyBlock();
    StrategyBlock* object = QueenAmmoBlock(q.HeldAmmo);
    if (player == nullptr || player->DynPtr == nullptr || object == nullptr) return false;
    Vector3 velocity;
    if (!QueenSolveThrow(object->DynPtr->Position, player->DynPtr->Position, player->DynPtr->LinVelocity,
                         kQueenThrowSpeed, velocity))
        return false;
    object->DynPtr->LinImpulse = velocity;
    shell::CreateEulerMatrix({}, object->DynPtr->OrientMat);
    // The object falls under gravity from here on and is no longer held. Clearing HeldAmmo next
    // lets ThrownImpacts consider it and stops QueenBehaviour from pinning it to her hand.
    object->DynPtr->DynFlags = (object->DynPtr->DynFlags | world::kDynGravity) & ~world::kDynHeld;
    q.HeldAmmo = -1;
    q.Mode = kQueenChoosing;
    q.Target = player;
    q.GoalUpToDate = 0;
    return true;
}

// A thrown object's first contact of the frame cries out; its first contact with the player, an object
// or the locker door hurts both, once.
void ThrownImpacts(QueenData& q) {
    StrategyBlock* player = player::PlayerStrategyBlock();
    StrategyBlock* lockerDoor = QueenObjects().LockerDoor.IsNull() ? nullptr
                                                                   : world::FindStrategyBlockByName(&QueenObjects().LockerDoor);
    for (int32_t i = 0; i < QueenObjects().AmmoCount; ++i) {
        StrategyBlock* object = QueenAmmoBlock(i);
        // The object in her hand is skipped, because its contacts are not those of a throw.
        if (object == nullptr || i == q.HeldAmmo) continue;
        world::DYNBLOCK& dyn = *object->DynPtr;
        // Only an object still moving under a strong impulse counts as thrown. The impulse is
        // zeroed after a strike, so the same throw fails this test next frame and cannot hurt
        // twice.
        if (shell::ApproximateMagnitude(dyn.LinImpulse) <= 10000) continue;
        if (dyn.CollisionReports != nullptr)
            sound::PlayQueenVoice(0, 2, 0, nullptr, &dyn.CollisionReports->ObstaclePoint);
        for (world::CollisionReport* r = dyn.CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
            StrategyBlock* struck = r->ObstacleSBPtr;
            if (struck == nullptr) continue;
            if (struck != player && struck != lockerDoor &&
                struck->Kind != static_cast<int32_t>(world::BehaviourKind::InanimateObject))
                continue;
            Vector3 u;
            // The directions come from the distance each body covered this frame, not from its
            // impulse.
            shell::MakeVectorDifference(dyn.Position, dyn.PrevPosition, u);
            shell::Normalise(u);
            Vector3 w;
            if (struck->DynPtr != nullptr) shell::MakeVectorDifference(struck->DynPtr->Position, struck->DynPtr->PrevPosition, w);
            shell::Normalise(w);
            // The thrown object's blow: the harder, the more squarely the two met.
            player::DamageProfile profile;
            profile.DamageFlags = player::kDamageSprays;
            profile.ProfileId = -1;
            profile.Amount1 = static_cast<int16_t>(40 + shell::MultiplyFixed(15, shell::DotProduct(u, w)));
            player::CauseDamageToObject(struck, &profile, kOne, nullptr);
            // The thrown object takes ten times what it deals: a blow of 40 costs it 400. With
            // unit directions the blow is at most 55, so the product of 550 still fits the 16-bit
            // field.
            profile.Amount1 = static_cast<int16_t>(profile.Amount1 * 10);
            player::CauseDamageToObject(object, &profile, kOne, nullptr);
            if (struck->DynPtr != nullptr) {
                // The struck body is pushed along the object's flat direction by at most a quarter
                // of kOne, 16384. Height is left out, so the blow itself does not lift it.
                struck->DynPtr->LinImpulse.x += u.x / 4;
                struck->DynPtr->LinImpulse.z += u.z / 4;
            }
            // Spent: it strikes once, then falls.
            dyn.LinImpulse = {};
            q.SwipeCooldown = kOne / 2;
            break;
        }
    }
}

// Compares names, so it works whether or not the object's block can be found. Before the level
// objects are set up AmmoCount is -1, the loop does not run and the answer is false.
bool InAmmoList(const StrategyBlock* b) {
    const QueenLevelObjects& o = QueenObjects();
    for (int32_t i = 0; i < o.AmmoCount && i < kQueenAmmoMax; ++i)
        if (o.Ammo[i] == b->Name) return true;
    return false;
}

// This frame's collision reports against her way of travel: crates smashed, the fetched object grabbed,
// the player struck by a lunge. True when there was any; wall is set by a report that stops her.
bool Contacts(StrategyBlock* block, QueenData& q, bool& wall) {
    world::DYNBLOCK& dyn = *block->DynPtr;
    StrategyBlock* player = player::PlayerStrategyBlock();
    Vector3 travel{q.LastVelocity.x, 0, q.LastVelocity.z};
    shell::Normalise(travel);
    // Without horizontal travel there is no direction to compare with, so every report counts.
    // That happens when she moved only vertically or is climbing.
    const bool anyWay = travel == Vector3{};
    bool found = false;
    const int32_t kindInanimate = static_cast<int32_t>(world::BehaviourKind::InanimateObject);
    for (world::CollisionReport* r = dyn.CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        // A surface counts only when its normal points back at her, within about 72 degrees of
        // straight against her travel. Floors and walls she slides along give a product near zero
        // and are passed over.
        if (!anyWay && shell::DotProduct(r->ObstacleNormal, travel) >= -20000) continue;
        found = true;
        // A surface is a wall when its normal is near level; floors and ceilings have a large y.
        // The branches below withdraw this for things that should not stop her.
        bool isWall = r->ObstacleNormal.y > -20000 && r->ObstacleNormal.y < 20000;
        StrategyBlock* touched = r->ObstacleSBPtr;
        if (touched != nullptr) {
            // Worked out before the grab below, so it describes the object she was already
            // carrying when the report was read.
            const bool carried = q.Mode == kQueenCarrying && touched == QueenAmmoBlock(q.HeldAmmo);
            if (q.Mode == kQueenFetching && touched == q.Target) {
                QueenGrabAmmo(block);
                isWall = false;
            } else if (carried) {
                isWall = false;
            } else if (touched == player) {
                isWall = false;
                if (q.Move == kQueenLunging) {
                    // Leaving the lunge at once means a second report on the player in this frame
                    // no longer finds her lunging, so the push and the damage are dealt once.
                    // Phase 0 makes the recovery start its own sequence.
                    q.Move = kQueenLungeRecovery;
                    q.NextMove = kQueenStanding;
                    q.MovePhase = 0;
                    player->DynPtr->LinImpulse.x += dyn.LinVelocity.x / 4;
                    player->DynPtr->LinImpulse.z += dyn.LinVelocity.z / 4;
                    // Y grows downward, so subtracting throws the player up.
                    player->DynPtr->LinImpulse.y -= 6000;
                    player::CauseDamageToObject(player, &QueenLungeProfile(), kOne, nullptr);
                } else if (q.Move == kQueenClimbingOut) {
                    // Guarantees an upward impulse of at least 3000 without weakening a stronger
                    // one: 500 becomes -3000, while -8000 stays as it is.
                    player->DynPtr->LinImpulse.y = std::min(player->DynPtr->LinImpulse.y, -3000);
                } else if (q.Mode != kQueenChasing && q.Mode != kQueenCarrying) {
                    QueenResetGoal(block);
                }
            } else if (touched->Kind == kindInanimate) {
                const auto* data = static_cast<const objects::InanimateObjectData*>(touched->BehaviourData);
                // A crate in her way is smashed, never walked round.
                if (objects::GetInanimateObjectData(touched) != nullptr && data->Indestructible == 0 && !InAmmoList(touched)) {
                    player::CauseDamageToObject(touched, player::GetDamageProfile(33), kOne, nullptr);
                    isWall = false;
                }
            } else {
                // Other things with a behaviour do not count as walls, and only this kind is also
                // damaged.
                if (touched->Kind == 54) player::CauseDamageToObject(touched, player::GetDamageProfile(33), kOne, nullptr);
                isWall = false;
            }
        } else if (q.Mode == kQueenLeavingPit && q.Move != kQueenClimbingOut) {
            QueenUpdateGoal(block);
            // Plain level geometry has no strategy block. Touching it within 2800 of the pit's low
            // x side starts the climb, which turns her toward negative x and carries her over that
            // edge.
            if (dyn.Position.x < QueenHangar().PitMinX + 2800) {
                q.Move = kQueenClimbingOut;
                q.MovePhase = 0;
            }
        }
        if (isWall) wall = true;
    }
    return found;
}

// Three rays along her way to the goal: an obstacle nearer than the goal (or 10000) becomes the goal;
// a clear way while she is against a wall means something low stops her.
bool WayTest(StrategyBlock* block, QueenData& q, bool wall) {
    QueenUpdateGoal(block);
    // The rays follow the goal direction, so they are cast only when she nearly faces it. While
    // she is still turning, the goal is left alone.
    if (!WellAhead(q) || block->DisplayPtr == nullptr) return false;
    const shell::Matrix3& m = block->DynPtr->OrientMat;
    Vector3 middle = block->DisplayPtr->ObWorld;
    middle.y -= 1000;
    // With a unit row of 65536, a 32nd puts the outer rays 2048 units to either side of the middle
    // one, all raised by 1000.
    const Vector3 side{m.m11 / 32, m.m12 / 32, m.m13 / 32};
    const Vector3 origins[3] = {middle, {middle.x + side.x, middle.y + side.y, middle.z + side.z},
                                {middle.x - side.x, middle.y - side.y, middle.z - side.z}};
    StrategyBlock* player = player::PlayerStrategyBlock();
    // Starting from this limit means hits beyond the goal, or beyond 10000 for a distant one, are
    // ignored.
    const int32_t reach = std::min(q.GoalDistance, 10000);
    int32_t nearest = reach;
    Vector3 point{};
    bool hit = false;
    for (const Vector3& origin : origins) {
        world::FindNearestRayHit(q.GoalDir, origin, true, block->DisplayPtr);
        // The hit record is shared by all ray casts, so it is read before the next ray overwrites
        // it.
        const world::RayHitRecord& r = world::NearestRayHit();
        if (r.NearestObject == nullptr) continue;
        const StrategyBlock* sb = r.NearestObject->SBptr;
        // The player, inanimate objects and this kind do not block the way: she means to reach,
        // smash or strike them, and Contacts deals with them on touch.
        if (sb != nullptr && (sb == player || sb->Kind == static_cast<int32_t>(world::BehaviourKind::InanimateObject) ||
                              sb->Kind == 54))
            continue;
        if (r.HitDistance < nearest) {
            nearest = r.HitDistance;
            point = r.HitPoint;
            hit = true;
        }
    }
    if (hit) {
        // The obstacle stands in as the goal for this frame's choices. Unless a detour is active,
        // QueenBehaviour puts the target's position back before the move runs.
        q.GoalPoint = point;
        q.GoalUpToDate = 0;
        return false;
    }
    return wall;
}

}  // namespace

bool QueenPlayerAimsAtHer(StrategyBlock* block) {
    const QueenData* q = GetQueenData(block);
    StrategyBlock* player = player::PlayerStrategyBlock();
    if (q == nullptr || player == nullptr || player->DynPtr == nullptr) return false;
    if (world::GameState().Species != world::kSpeciesMarine || q->Target != player || q->DetourActive ||
        q->GoalDistance > 30000)
        return false;
    const player::PlayerStatus& status = player::GetPlayerStatus();
    // The slot number is checked before it is used as an index.
    if (status.CurrentSlot < 0 || status.CurrentSlot >= player::kMaxPlayerWeaponSlots) return false;
    const player::PlayerWeaponSlot& slot = status.WeaponSlot[status.CurrentSlot];
    if (slot.State != 3 || !player::IsSlotHeld(slot)) return false;
    // Each lies straight ahead of the other.
    const auto faces = [](const world::DYNBLOCK& from, const world::DYNBLOCK& to) {
        Vector3 v;
        shell::MakeVectorDifference(to.Position, from.Position, v);
        shell::Matrix3 back = from.OrientMat;
        // The transpose of a rotation is its inverse, so the offset is turned into the body's own
        // axes, where z is forward.
        shell::TransposeMatrix(back);
        shell::RotateVector(v, back);
        // The other body must be in front and the forward part must exceed both the sideways and
        // the vertical part. Bodies at the same spot give zeros and fail.
        return v.z < 0 ? false : (std::abs(v.z) > std::abs(v.x) && std::abs(v.z) > std::abs(v.y));
    };
    // Both tests are needed: she reacts only when she is facing the player and the player is
    // facing her.
    return faces(*block->DynPtr, *player->DynPtr) && faces(*player->DynPtr, *block->DynPtr);
}


void QueenBehaviour(StrategyBlock* block) {
    QueenData* q = GetQueenData(block);
    if (q == nullptr || block->DynPtr == nullptr) return;
    world::DYNBLOCK& dyn = *block->DynPtr;
    QueenLevelObjects& o = QueenObjects();
    const bool hangar = IsQueenLevel("hangar");
    StrategyBlock* player = player::PlayerStrategyBlock();
    const Vector3 playerAt = player != nullptr && player->DynPtr != nullptr ? player->DynPtr->Position : Vector3{};
    // 1.
    if (o.AmmoCount == -1) {
        QueenSetUpLevelObjects();
        q->HeldAmmo = -1;
    }
    q->HandSection = q->Model.RootSection != nullptr ? world::GetSectionByName(q->Model.RootSection, "rrrr fing") : nullptr;
    // 3. The airlock works whether or not she has woken.
    if (hangar) QueenHangarAirlock();
    // 2. She waits, whatever she sees, until the player first stands in her module.
    if (!q->Activated) {
        if (block->ContainingModule == nullptr || world::ModuleVisibility(block->ContainingModule) != world::kCameraVisible) return;
        q->Activated = 1;
    }
    // 4. Her death on the hangar ends the level, at once unless the airlock is open; then once the
    // player shelters in the shut locker.
    if (q->Mode == kQueenDead) {
        if (hangar) {
            // Refreshed here because the return below skips the later step that normally does it.
            // The door flags were already updated by QueenHangarAirlock this frame.
            o.PlayerInLocker = IsInHangarLocker(playerAt);
            if ((o.PlayerInLocker && QueenLockerShut()) || !(o.DoorAOpen && o.DoorBOpen))
                world::SetGameFlagBits(world::kGameLevelCompleted);
        }
        return;
    }
    // 5.
    const bool knockedDown = q->Model.SequenceType == 19 && q->Model.SequenceSubtype == 17 &&
                             !world::HModelAnimationComplete(&q->Model);
    // A hit holds her until the knockdown has played out and its delta is missing, finished or
    // stopped. While the flag stays set, Stand refuses to start another move and the strides end
    // in standing.
    if ((q->Flags & kQueenHitPending) && !knockedDown && (q->HitDelta == nullptr || Finished(q->HitDelta) ||
                                                         !(q->HitDelta->Flags & world::kDeltaPlaying))) {
        Stop(q->HitDelta);
        q->Move = kQueenWalking;
        q->NextMove = kQueenStanding;
        q->MovePhase = 0;
        q->Flags &= ~kQueenHitPending;
    }
    if (Finished(q->AttackDelta)) Stop(q->AttackDelta);
    // 6.
    q->GoalUpToDate = 0;
    // The held object can vanish while she carries it; without this she would go on carrying
    // nothing.
    if (q->HeldAmmo != -1 && QueenAmmoBlock(q->HeldAmmo) == nullptr) {
        q->HeldAmmo = -1;
        q->Mode = kQueenChoosing;
    }
    // 7.
    if (block->DisplayPtr == nullptr) return;
    // 8.
    if (!(dyn.DynFlags & world::kDynOnSurface)) {
        if (q->Move != kQueenAirborne && q->Move != kQueenClimbingOut) q->Move = kQueenStanding;
    } else if (hangar) {
        // 9.
        o.PlayerBelow = dyn.Position.y + 1500 < playerAt.y;
        if (o.PlayerBelow && q->Mode != kQueenChasing) QueenResetGoal(block);
        o.PlayerInLocker = IsInHangarLocker(playerAt);
        // With only door A open, she in the pit and the player out of it, her goal is reset until
        // she is leaving the pit.
        if (o.DoorAOpen && !o.DoorBOpen && IsInHangarPit(dyn.Position) && !IsInHangarPit(playerAt) &&
            q->Mode != kQueenLeavingPit)
            QueenResetGoal(block);
    }
    // 10.
    q->ModeTimer += shell::FrameTime();
    Vector3 toPlayer;
    shell::MakeVectorDifference(playerAt, dyn.Position, toPlayer);
    const int32_t dP = shell::ApproximateMagnitude(toPlayer);
    // 11.
    bool wall = false;
    bool contact = false;
    // Reports are compared with last frame's velocity, so a standing queen has nothing to test.
    // The climb is the exception, since it sets her position directly and leaves her velocity at
    // zero.
    if (!(q->LastVelocity == Vector3{}) || q->Move == kQueenClimbingOut) contact = Contacts(block, *q, wall);
    // 12.
    if (o.PlayerInLocker && !q->DetourActive && q->Target == player) {
        QueenUpdateGoal(block);
        // Near the locker the walls around the player would catch the rays. Counting this as a
        // contact skips WayTest, so the player remains her goal.
        if (q->GoalDistance < 12000) contact = true;
    }
    // 13.
    bool blocked = false;
    if (q->Mode != kQueenLeavingPit && !contact) blocked = WayTest(block, *q, wall);
    // 14.
    if (q->Mode == kQueenFetching) {
        QueenUpdateGoal(block);
        // Being near enough is sufficient, so a fetch succeeds even if no collision with the
        // object is reported.
        if (q->GoalDistance < 1000) QueenGrabAmmo(block);
    }
    if (q->Mode == kQueenChasing) {
        // She gives up a long chase only when the player is more than 4000 away; at close range it
        // goes on however long it has lasted.
        if (q->ModeTimer > 10 * kOne && dP > 4000) {
            q->Mode = kQueenChoosing;
            q->ModeTimer = 0;
        }
    } else if (q->Mode == kQueenFetching || q->Mode == kQueenCarrying) {
        // A fetch or carry that takes too long is abandoned, which frees her from an object she
        // cannot reach or throw.
        if (q->ModeTimer > 15 * kOne) QueenResetGoal(block);
    } else if (q->Mode == kQueenChoosing && !(q->Flags & kQueenHitPending)) {
        QueenChooseMode(block);
    }
    // 15.
    if (q->Mode == kQueenChasing && !q->DetourActive) {
        QueenUpdateGoal(block);
        const bool close = q->GoalDistance < 4000 || (q->GoalDistance < 8000 && q->TargetClosingSpeed < 1000);
        const bool steady = q->Move == kQueenStanding || q->Move == kQueenCharging || q->Move == kQueenWalking;
        if (close && steady && Ahead(*q)) {
            // The goal's side decides the swipe, blurred by a random shift of up to 40000 either
            // way. With x at 30000 she swipes on the positive side about seven times in eight;
            // beyond 40000 the side is certain.
            const int32_t s = q->GoalDirLocal.x + static_cast<int32_t>(shell::FastRandom() % 80000) - 40000;
            const bool low = o.PlayerBelow != 0;
            QueenSwipe(block, s > 0 ? (low ? 3 : 1) : (low ? 2 : 0));
        }
    }
    // 16.
    if (q->Mode == kQueenCarrying) {
        QueenUpdateGoal(block);
        // Throw is attempted only when the first two tests pass, and it changes her mode when it
        // succeeds. Otherwise a standing queen walks, which also turns her toward the goal.
        if (!(WellAhead(*q) && !q->DetourActive && Throw(*q)) && q->Move == kQueenStanding) q->NextMove = kQueenWalking;
    } else if (q->Mode != kQueenChoosing && q->Move == kQueenStanding) {
        QueenUpdateGoal(block);
        const int32_t g = q->GoalDistance;
        // The next move is picked only while she stands, because Stand is what hands over to
        // NextMove. The later assignments win: about half the charges at the player become lunges,
        // and running replaces both when the player is below.
        if ((g > 8000 || (g > 2000 && q->TargetClosingSpeed > 3000)) && Ahead(*q)) {
            q->NextMove = kQueenCharging;
            if (q->Target == player && !(shell::FastRandom() & 0x8000) && !o.PlayerInLocker) q->NextMove = kQueenLunging;
            if (o.PlayerBelow) q->NextMove = kQueenRunning;
        } else if (g > 3000 || q->TargetClosingSpeed > 0) {
            q->NextMove = q->Target != player || q->DetourActive ? kQueenRunning : kQueenWalking;
        } else {
            if (q->DetourActive && q->Mode != kQueenLeavingPit) {
                // She has arrived, so the detour ends and the target can become the goal again.
                // Leaving the pit is exempt.
                q->DetourActive = 0;
                q->GoalUpToDate = 0;
            }
            // When fetching she keeps stepping to close the last distance. Otherwise she stands if
            // she faces the goal and walks to turn if she does not.
            if (q->Mode == kQueenFetching) q->NextMove = kQueenWalking;
            else q->NextMove = WellAhead(*q) ? kQueenStanding : kQueenWalking;
        }
    }
    // 17.
    QueenHangarPitDetour(block);
    // 18.
    if (q->DetourActive) {
        QueenUpdateGoal(block);
        q->DetourTimer -= shell::FrameTime();
        // The timer ends a detour whose point she cannot reach.
        if (q->GoalDistance < 4000 || q->DetourTimer < 0) {
            q->DetourActive = 0;
            q->GoalUpToDate = 0;
        }
    }
    // 19. The player in the locker: she lines up before its door rather than clawing at its walls.
    if (!q->DetourActive && q->Target == player && o.PlayerInLocker) {
        const QueenHangarLayout& h = QueenHangar();
        const int64_t x = dyn.Position.x - (h.LockerMaxX + 1);
        const int64_t z = dyn.Position.z;
        // She may attack only from a wedge that opens out from the locker's high x side. At 1000
        // past LockerMaxZ she must be at least 2000 beyond that side; nearer than that, she first
        // moves level with the locker's middle, keeping her own x.
        if (x < 2 * (z - h.LockerMaxZ) || x < -2 * (z - (h.LockerMinZ - 1))) {
            q->DetourActive = 1;
            q->DetourTimer = 2 * kOne;
            q->GoalPoint = {dyn.Position.x, dyn.Position.y, (h.LockerMinZ + h.LockerMaxZ) / 2};
            q->GoalUpToDate = 0;
        }
    }
    // 20.
    if (q->SwipeCooldown > 0) {
        q->SwipeCooldown -= shell::FrameTime();
        QueenUpdateGoal(block);
        // If the player is far off and ahead while the cooldown runs, she queues a roar and drops
        // the rest of it.
        if (q->Target == player && dP > 10000 && Ahead(*q)) {
            q->SwipeCooldown = 0;
            q->NextMove = kQueenRoaring;
        }
    }
    // 21. She dodges while a marine holds her in his sights.
    if (q->Mode == kQueenChasing) {
        const bool dodges = q->Move == kQueenStanding || q->Move == kQueenRunning || q->Move == kQueenCharging ||
                            q->Move == kQueenWalking || q->Move == kQueenLunging;
        // The dodge starts once the aim has built up to an eighth of kOne and ends only when the
        // meter is back at zero, so she does not flicker between moves. An ongoing dodge is not in
        // the list, so it is not restarted.
        if (q->AimMeter > 8192 && dodges) {
            q->Move = kQueenDodging;
            q->MovePhase = 0;
        }
        QueenUpdateGoal(block);
        if (QueenPlayerAimsAtHer(block)) q->AimMeter = std::min(q->AimMeter + shell::FrameTime(), 2 * kOne);
        else q->AimMeter = std::max(q->AimMeter - shell::FrameTime(), 0);
    } else {
        q->AimMeter = 0;
    }
    if (q->AimMeter == 0) {
        if (q->NextMove == kQueenDodging) q->NextMove = kQueenStanding;
        // The dodge sequence loops and does not end by itself; this hands over to the queued move
        // once the meter is empty or the chase is over.
        if (q->Move == kQueenDodging) {
            q->Move = q->NextMove;
            q->NextMove = kQueenStanding;
            q->MovePhase = 0;
        }
    }
    // 22.
    if (!q->DetourActive && q->Target != nullptr && q->Target->DynPtr != nullptr) {
        // Done after the choices above, so the move steers for where the target is now rather than
        // for an obstacle set by WayTest.
        q->GoalPoint = q->Target->DynPtr->Position;
        q->GoalUpToDate = 0;
    }
    if (q->Move != kQueenClimbingOut) dyn.Displacement = {};
    // 23.
    QueenRunMove(block, blocked);
    world::RegenerateHModelSections(&q->Model, 20 * kOne);
    // 24. The model runs on with its sequences and deltas even where no move poses it.
    q->LastVelocity = dyn.LinVelocity;
    world::PROVEHMODEL(&q->Model, block->DisplayPtr);
    if (q->Mode == kQueenCarrying) {
        StrategyBlock* object = QueenAmmoBlock(q->HeldAmmo);
        if (object != nullptr && q->HandSection != nullptr) {
            // Done after the model has been updated, so the object follows this frame's hand.
            // Setting both positions keeps the carried object from showing any travel of its own.
            object->DynPtr->Position = object->DynPtr->PrevPosition = q->HandSection->WorldPosition;
            object->DynPtr->OrientMat = q->HandSection->WorldOrientation;
        }
    }
    // 25.
    block->DamageFlags &= ~player::kBlockOnFire;
    // 26.
    ThrownImpacts(*q);
    // 27.
    if (q->VoiceHandle == sound::kNoSound) {
        sound::PlayQueenVoice(0, 0, 0, &q->VoiceHandle, &dyn.Position);
        q->VoiceIsHurt = 0;
    }
}

}  // namespace kov::npc

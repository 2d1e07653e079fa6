/*
 * Runs the Zharkrin NPC's engaging, attacking, weapon swapping and healing, one frame per call.
 * The functions that take a turn in its state machine return a ZharkrinTransition, where kZharStay
 * keeps the present state and another value asks for a change. Between calls the progress lives in
 * ZharkrinData: StateTimer, SubState, ShotCount and the cloak fields are shared, and StateTimer is
 * a countdown while firing or engaging but a step number while swapping. The engage functions
 * close in until range or sight permits an attack, the fire functions aim, shoot and decide when
 * to stop, and a swap replaces the weapon row and model together.
 */
#include "npc/zharkrin_weapons.h"
#include "npc/ai_support.h"
#include "npc/marine_squad.h"

#include <algorithm>
#include <cstdlib>

#include "level/rif_library.h"
#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/waypoints.h"
#include "npc/zharkrin_states.h"
#include "objects/projectiles.h"
#include "player/hit_location.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/zharkrin_weapons.h"
#include "shell/core/dx_log.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "sound/voices.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/line_of_sight.h"
#include "world/module.h"
#include "world/near_far.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::AIModule;
using world::StrategyBlock;

constexpr int32_t kPistolSound = 2;
constexpr int32_t kCannonSound = 0;
constexpr int32_t kSpeargunSound = 5;
constexpr int32_t kCannonAmmo = 17;
constexpr int32_t kSpearAmmo = 16;
// The cannon's wait runs four times as fast against a target of this kind, and no taunt interrupts
// it.
constexpr int32_t kAutoGunKind = 19;
constexpr int32_t kCloseInRange = 1500;
// The engage, fire and blow code share these two reaches. If one place used another value, the NPC
// could enter an attack that sends it straight back to engaging.
constexpr int32_t kArmbladeReach = 1500;
constexpr int32_t kStaffReach = 2000;

// Dereferences without a check, so the block must own Zharkrin data. Functions that may meet a
// block without it call GetZharkrinData and test the result.
ZharkrinData& Z(StrategyBlock* b) {
    return *GetZharkrinData(b);
}

int32_t Difficulty() {
    return world::GameState().Difficulty;
}

// Health carries 16 fraction bits, so full << 15 is half of full << 16. With a full health of 100
// the limit is 50 << 16. Zero or negative health does not count as hurt, which keeps a dying NPC
// from retreating.
bool HealthBelowHalf(const StrategyBlock* b) {
    return b->Health > 0 && b->Health < (ZharkrinFullHealth() << 15);
}

// The retreat check: 6 when hurt and a way out exists; `hurt` says whether health is below half.
ZharkrinTransition RetreatCheck(StrategyBlock* b, bool& hurt) {
    hurt = HealthBelowHalf(b);
    if (!hurt) return kZharStay;
    ZharkrinData& z = Z(b);
    AIModule* threat = z.Target != nullptr ? ZharkrinAIModule(z.Target) : nullptr;
    return FindNextModuleForNPC(b, threat, 5) != nullptr ? kZharToRetreat : kZharStay;
}

// Turns toward the aim point from the elevation section (or the NPC); 1 when facing it.
int32_t TurnTowardAim(StrategyBlock* b, const Vector3& aim, const Vector3* from = nullptr) {
    // The origin is chosen in order: the caller's point, the elevation section, the NPC's own
    // position. Height is dropped from the direction, because this turn is horizontal and
    // elevation is aimed separately.
    ZharkrinData& z = Z(b);
    const Vector3 origin =
        from != nullptr ? *from : z.ElevationSection != nullptr ? z.ElevationSection->WorldPosition : b->DynPtr->Position;
    const Vector3 direction{aim.x - origin.x, 0, aim.z - origin.z};
    return NPCTurnTowards(b, direction, kNPCTurnRate, nullptr);
}

// Rewinds and clears the loop flag, so that the timer can reach its end and FiringAnimationEnded
// can notice it.
void PlayFiringAnimation(ZharkrinData& z) {
    z.Model.SequenceTimer = 0;
    z.Model.ControllerFlags |= world::kHModelPlaying;
    z.Model.ControllerFlags &= ~world::kHModelLooped;
}

bool FiringAnimationEnded(const ZharkrinData& z) {
    return z.Model.SequenceTimer >= 0xffff;
}

// A missing target yields 0, which reads as point-blank range. Callers must therefore rule out a
// null target before they compare the result with a reach.
int32_t TargetDistance(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    return z.Target != nullptr && z.Target->DynPtr != nullptr ? ZharkrinDistance(z.Target->DynPtr->Position, b->DynPtr->Position)
                                                              : 0;
}

bool Muzzle(ZharkrinData& z, Vector3& position, shell::Matrix3& matrix) {
    return ZharkrinSectionPlace(ZharkrinSection(z, "dum flash"), position, matrix);
}

// Copies the chosen row into out and returns that same object. A row number other than 0 or 1
// gives the third row.
const Vector3& Row(const shell::Matrix3& m, int row, Vector3& out) {
    out = row == 0 ? Vector3{m.m11, m.m12, m.m13} : row == 1 ? Vector3{m.m21, m.m22, m.m23} : Vector3{m.m31, m.m32, m.m33};
    return out;
}

// The pistol and the speargun share their frame: speargun is false for rows 0 and 4.
ZharkrinTransition FireSmallArm(StrategyBlock* b, bool speargun) {
    // A shot is due on the frame where StateTimer still equals FireInterval. Once that frame
    // passes, the timer counts down, and at its end the function either rearms it for another shot
    // or leaves the state.
    ZharkrinData& z = Z(b);
    ZeroZharkrinVelocity(b);
    if (z.Target == nullptr) return kZharToWander;
    const ZharkrinWeapon& w = *z.Weapon;
    Vector3 target;
    GetTargetPosition(target, z.Target);
    Vector3 axis;
    const int32_t lean = speargun ? 300 : 200;
    Row(b->DynPtr->OrientMat, speargun ? 1 : 0, axis);
    // Shifts the aim point back along one of the NPC's own axes, by 200 units on the first row or
    // 300 on the second for the speargun.
    z.AimPoint = {target.x - shell::MultiplyFixed(axis.x, lean), target.y - shell::MultiplyFixed(axis.y, lean),
                  target.z - shell::MultiplyFixed(axis.z, lean)};
    int32_t d = ZharkrinDistance(z.AimPoint, b->DynPtr->Position);
    if (!speargun) {
        if (d <= 3000) return kZharToSwap;
        // The pistol's height correction grows with distance: at d = 6000 the aim point's y drops
        // by 1000. d was measured before this shift, so the range tests do not include it.
        z.AimPoint.y += d / -6;
        if (d > w.MaximumRange) return kZharToEngage;
    }
    const int32_t facing = TurnTowardAim(b, z.AimPoint);
    if (z.CloakState == 2) StopZharkrinCloak(&z);
    if (ZharkrinTweening(z)) return kZharStay;
    // The equality is deliberate: the returns below for not facing or still being cloaked leave
    // the timer untouched, so the same shot is tried again next frame. Decrementing before this
    // test would lose the shot.
    if (z.StateTimer == w.FireInterval) {
        z.Model.ControllerFlags &= ~world::kHModelPlaying;
        if (!ZharkrinCanSeeTarget(b)) return kZharToEngage;
        if (!facing || z.CloakState != 0) return kZharStay;
        Vector3 at;
        shell::Matrix3 m;
        if (Muzzle(z, at, m)) {
            PlayFiringAnimation(z);
            // From here d is the distance to the target itself instead of to the shifted aim
            // point.
            d = TargetDistance(b);
            if (speargun) {
                sound::Sound_Play(kSpeargunSound, "d", &b->DynPtr->Position);
                Vector3 along;
                Row(m, 2, along);
                // The spear strikes within this frame: a ray along the muzzle's third row finds
                // the object, and the impact is applied at once without a projectile.
                world::FindNearestRayHit(along, at, false, b->DisplayPtr);
                const world::RayHitRecord& hit = world::NearestRayHit();
                if (hit.NearestObject != nullptr)
                    player::HandleSpeargunImpact(hit.HitPoint, hit.NearestObject->SBptr, kSpearAmmo, along, kZharOne,
                                                 hit.HitSection);
                z.HasAttacked = 1;
            } else {
                sound::Sound_Play(kPistolSound, "d", &b->DynPtr->Position);
                objects::LaunchPistolBolt(at, m, 0);
                // The pistol counts as having attacked from its fourth shot on, while one spear is
                // enough. HasAttacked later permits a weapon swap.
                if (++z.ShotCount > 3) z.HasAttacked = 1;
            }
            if (speargun) ++z.ShotCount;
        }
    }
    z.StateTimer -= shell::FrameTime();
    if (z.StateTimer >= 1) return kZharStay;
    // Close to the target the burst count restarts, so the NPC keeps shooting instead of breaking
    // off.
    if (!speargun && d < w.MinimumRange) {
        z.ShotCount = 0;
        z.StateTimer = w.FireInterval;
        return kZharStay;
    }
    // A hurt NPC with a way out retreats. Without one it rearms and fights on, passing over the
    // burst limit below.
    bool hurt = false;
    if (const ZharkrinTransition t = RetreatCheck(b, hurt)) return t;
    if (hurt) {
        z.StateTimer = w.FireInterval;
        return kZharStay;
    }
    // After a full burst, one random bit chooses between swapping and engaging again, but a swap
    // also needs HasAttacked.
    if (z.ShotCount >= w.Burst) return (ZharkrinRandom16() & 0x8000) && z.HasAttacked ? kZharToSwap : kZharToEngage;
    z.StateTimer = w.FireInterval;
    return kZharStay;
}

ZharkrinTransition FireCannon(StrategyBlock* b, bool rapid) {
    // SubState 0 waits out the fire interval, 1 holds the aim until the shot is due, and 2 lets
    // the firing animation finish before the next decision. The rapid form passes through all
    // three in a single frame.
    ZharkrinData& z = Z(b);
    ZeroZharkrinVelocity(b);
    if (z.Target == nullptr) return kZharToWander;
    const ZharkrinWeapon& w = *z.Weapon;
    if (z.SubState == 0 && !ZharkrinTweening(z)) z.Model.ControllerFlags &= ~world::kHModelPlaying;
    GetTargetPosition(z.AimPoint, z.Target);
    const int32_t facing = TurnTowardAim(b, z.AimPoint);
    // The rapid form fires while cloaked and even starts the cloak. The ordinary form drops it
    // and, further down, waits until CloakState is back to 0.
    if (rapid) {
        if (z.CloakState == 0) StartZharkrinCloak(&z);
    } else if (z.CloakState == 2) {
        StopZharkrinCloak(&z);
    }
    // Taken before the early returns so that the stored sight points stay current while the cannon
    // is still waiting or turning.
    const int32_t s = ZharkrinCheckSights(b);
    const bool autoGun = z.Target->Kind == kAutoGunKind;
    z.StateTimer -= !rapid && autoGun ? 4 * shell::FrameTime() : shell::FrameTime();
    if (!ZharkrinCanSeeTarget(b)) return kZharToEngage;
    // SubState 1 passes with time left because its own timer test follows below. In the other
    // states the timer must have run out, and facing the target is required throughout.
    if ((z.SubState != 1 && z.StateTimer > 0) || !facing || (!rapid && z.CloakState != 0)) return kZharStay;
    if (z.SubState == 0) {
        z.SubState = 1;
        // A zero timer lets the rapid form fire in this same frame. The ordinary form must hold
        // its aim for kZharOne first.
        z.StateTimer = rapid ? 0 : kZharOne;
    }
    const int32_t d = TargetDistance(b);
    if (z.SubState == 1 && z.StateTimer <= 0) {
        if (s == 1) {
            // A taunt takes the place of the shot in roughly half the cases. It needs
            // TauntAllowed, which an ordinary shot sets and a rapid one clears.
            if (!rapid && ZharkrinRandom16() < 0x7fff && z.TauntAllowed && !autoGun) return kZharToTaunt;
            z.TauntAllowed = rapid ? 0 : 1;
            PlayFiringAnimation(z);
            z.SubState = 2;
            sound::Sound_Play(kCannonSound, "d", &b->DynPtr->Position);
            Vector3 at;
            shell::Matrix3 m;
            if (Muzzle(z, at, m)) {
                // Works on a local copy, so the weaker rapid bolt leaves the shared damage table
                // unchanged. Without a table row the bolt carries an empty profile.
                player::DamageProfile profile{};
                if (const player::DamageProfile* p = player::GetDamageProfileAt(kCannonAmmo, Difficulty())) profile = *p;
                if (rapid) {
                    for (int16_t* a : {&profile.Amount1, &profile.Amount2, &profile.Amount3, &profile.Amount4,
                                       &profile.Amount5, &profile.Amount6})
                        *a = static_cast<int16_t>(shell::MultiplyFixed(*a, 10000));
                    // Replaces the two-bit field under 0x300 with the value 0x100 and keeps the
                    // other flags.
                    profile.DamageFlags = (profile.DamageFlags & ~0x300u) | 0x100u;
                }
                objects::LaunchPlasmaBolt(at, m, 0, profile, kZharOne);
            }
            ++z.ShotCount;
            z.HasAttacked = 1;
            if (!rapid) {
                z.StateTimer = kZharOne;
                return kZharStay;
            }
        } else {
            // The sights do not agree on the target: the animation runs without a bolt and
            // ShotCount stays as it was, so this pass does not use up the burst.
            PlayFiringAnimation(z);
            z.SubState = 2;
        }
    }
    if (z.SubState == 2 && (rapid || FiringAnimationEnded(z))) {
        // Inside minimum range the burst count is cleared, so the burst limit below is not reached
        // while the target stays this near.
        if (d < w.MinimumRange) {
            z.ShotCount = 0;
            z.StateTimer = w.FireInterval;
            z.SubState = 0;
            return kZharStay;
        }
        bool hurt = false;
        if (const ZharkrinTransition t = RetreatCheck(b, hurt)) return t;
        if (hurt) {
            z.SubState = 0;
            z.StateTimer = w.FireInterval;
            return kZharStay;
        }
        // With the burst spent, a target nearer than 1500 calls for another weapon. Otherwise the
        // ordinary form swaps about one time in five (values above 52000 of 65535) and engages in
        // the rest, while the rapid form just goes on firing.
        if (z.ShotCount >= w.Burst) {
            if (d < 1500) return kZharToSwap;
            if (!rapid && ZharkrinRandom16() > 52000) return kZharToSwap;
            if (!rapid) return kZharToEngage;
        }
        z.SubState = 0;
        z.StateTimer = w.FireInterval;
    }
    return kZharStay;
}

ZharkrinTransition FireMelee(StrategyBlock* b, bool staff) {
    ZharkrinData& z = Z(b);
    ZeroZharkrinVelocity(b);
    if (z.Target == nullptr) return kZharToWander;
    if (z.CloakState == 2) StopZharkrinCloak(&z);
    z.AimPoint = z.Target->DynPtr->Position;
    // Out of reach, the staff swaps on about 39 percent of the rolls (above 40000) and the
    // armblade on half, in both cases only after HasAttacked is set.
    if (TargetDistance(b) > (staff ? kStaffReach : kArmbladeReach)) {
        const bool swap = staff ? ZharkrinRandom16() > 40000 : (ZharkrinRandom16() & 0x8000) != 0;
        return swap && z.HasAttacked ? kZharToSwap : kZharToEngage;
    }
    Vector3 toward = z.AimPoint;
    // The staff turns toward a point beside the target, along the first row of the target's
    // matrix. An entry of 65536 shifts the point by 256 units.
    if (staff) {
        const shell::Matrix3& t = z.Target->DynPtr->OrientMat;
        toward = {toward.x + (t.m11 >> 8), toward.y + (t.m12 >> 8), toward.z + (t.m13 >> 8)};
    }
    TurnTowardAim(b, toward, &b->DynPtr->Position);
    z.StateTimer -= shell::FrameTime();
    // Blows are dealt before the next attack starts, because their damage comes from the current
    // AttackSequence row, which StartAttack replaces.
    ZharkrinMeleeHits(b);
    // Keyframe bit 0 asks for the next attack sequence; bits 1 to 3 mark the blows that
    // ZharkrinMeleeHits reads.
    if (z.Model.KeyframeFlags & 1) {
        if (staff) {
            StartZharkrinStaffAttack(b);
        } else {
            z.HasAttacked = 1;
            StartZharkrinArmbladeAttack(b);
        }
        z.StateTimer = kZharOne;
    }
    return kZharStay;
}

void StartAttack(StrategyBlock* b, bool staff) {
    ZharkrinData& z = Z(b);
    const AttackSequenceRow* row = staff ? GetZharkrinSecondAttackSequence(&z.Model, 0, z.Crouched)
                                         : GetZharkrinAttackSequence(&z.Model, 0, z.Crouched);
    // Without a matching row the running sequence and the old AttackSequence both stay, so
    // animation and damage row still belong together.
    if (row == nullptr) return;
    ZharkrinSetSequence(b, row->SequenceType, row->SequenceSubtype, row->SequenceLength, row->TweenTime);
    z.AttackSequence = row;
}

// The step that every engage function shares: counts the state timer down; 2 when it ran out and the
// target is in sight, 5 when a melee engage lost sight of it.
ZharkrinTransition EngageTimerStep(StrategyBlock* b, bool melee) {
    ZharkrinData& z = Z(b);
    if (z.StateTimer > 0) z.StateTimer -= shell::FrameTime();
    if (z.StateTimer >= 1) return kZharStay;
    const int32_t sees = ZharkrinCanSeeTarget(b);
    if (sees && !melee) return kZharToAttack;
    if (!sees && melee) return kZharToHunt;
    // Nothing was decided: a ranged NPC still has no sight of its target, or a melee one still has
    // it. A new random wait spaces out the sight tests.
    z.StateTimer = ZharkrinRandomTimer();
    return kZharStay;
}

}  // namespace

int32_t ZharkrinCanSeeTarget(StrategyBlock* b) {
    ZharkrinData* z = GetZharkrinData(b);
    return z != nullptr && z->Target != nullptr ? NPCCanSeeTarget(b, z->Target) : 0;
}

// Compares modules, not lines of sight, so it can be 1 while a wall hides the target. A missing
// target or module gives 0, which sends the engage functions to hunting.
int32_t IsZharkrinTargetModuleVisible(StrategyBlock* b) {
    ZharkrinData* z = GetZharkrinData(b);
    if (z == nullptr || z->Target == nullptr || b->ContainingModule == nullptr || z->Target->ContainingModule == nullptr)
        return 0;
    return world::IsModuleVisibleFromModule(b->ContainingModule, z->Target->ContainingModule) ? 1 : 0;
}

bool ZharkrinEntryPoint(StrategyBlock* b, AIModule* m, Vector3& out) {
    AIModule* own = ZharkrinAIModule(b);
    const level::AIModuleEntryPoint* entry = m != nullptr && own != nullptr ? FindModuleEntryPoint(m, own) : nullptr;
    if (entry == nullptr) {
        const world::Module* a = own != nullptr && own->ModuleList != nullptr ? own->ModuleList[0] : nullptr;
        const world::Module* c = m != nullptr && m->ModuleList != nullptr ? m->ModuleList[0] : nullptr;
        shell::LogDxFileLine(__LINE__, __FILE__);
        shell::LogDxFormatted("This assert is a busted adjacency!\nNo EP between %s and %s.",
                              a != nullptr && a->Name != nullptr ? a->Name : "?",
                              c != nullptr && c->Name != nullptr ? c->Name : "?");
        return false;
    }
    // The entry position is relative to its module: a module at x 10000 with an offset of 500
    // gives 10500. On failure out is left unwritten, so callers must check the result.
    const Vector3& offset = entry->Position;
    out = {m->Position.x + offset.x, m->Position.y + offset.y, m->Position.z + offset.z};
    return true;
}

ZharkrinTransition ZharkrinHeadFor(StrategyBlock* b, const Vector3& point) {
    ZharkrinData& z = Z(b);
    Vector3 direction;
    NPCNavigateToPoint(b, direction, point, &z.Waypoints);
    NPCMoveTowards(b, direction, z.RunSpeed);
    return AvoidObstacles(b, &z.Avoidance) ? kZharToAvoid : kZharStay;
}

ZharkrinTransition ZharkrinRouteToTarget(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    if (z.Target == nullptr || z.Target->DynPtr == nullptr) return kZharStay;
    // A target without a containing module is located by its position, with the NPC's own module
    // passed to the search.
    const world::Module* tm = z.Target->ContainingModule != nullptr
                                  ? z.Target->ContainingModule
                                  : world::FindModuleContainingPoint(z.Target->DynPtr->Position, b->ContainingModule);
    AIModule* targetAI = tm != nullptr ? tm->AIModulePtr : nullptr;
    AIModule* own = ZharkrinAIModule(b);
    AIModule* next = own != nullptr && targetAI != nullptr ? GetNextModuleToward(own, targetAI, 7, 0) : nullptr;
    if (next == nullptr) return kZharStay;
    Vector3 point;
    // Sharing the target's module, the NPC heads for the target itself; otherwise it heads for the
    // entry point of the next module on the route and also stores it in Wander.Point.
    if (next == own) {
        int32_t flag = 0;
        GetNPCTargetPoint(b, z.Target, point, flag, 0);
    } else {
        // The level lacks the entry point: stand this frame rather than head for a point that is none.
        if (!ZharkrinEntryPoint(b, next, point)) return kZharStay;
        z.Wander.Point = point;
    }
    return ZharkrinHeadFor(b, point);
}

// ---- Fire functions ----

ZharkrinTransition ZharkrinFirePistol(StrategyBlock* b) {
    return FireSmallArm(b, false);
}
ZharkrinTransition ZharkrinFireSpeargun(StrategyBlock* b) {
    return FireSmallArm(b, true);
}
ZharkrinTransition ZharkrinFireShoulderCannon(StrategyBlock* b) {
    return FireCannon(b, false);
}
ZharkrinTransition ZharkrinFireRapidCannon(StrategyBlock* b) {
    return FireCannon(b, true);
}
ZharkrinTransition ZharkrinFireArmblade(StrategyBlock* b) {
    return FireMelee(b, false);
}
ZharkrinTransition ZharkrinFireStaff(StrategyBlock* b) {
    return FireMelee(b, true);
}

// ---- Engage functions ----

ZharkrinTransition ZharkrinCloseIn(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    ZharkrinAnimateMovement(b);
    if (!IsZharkrinTargetModuleVisible(b)) return kZharToHunt;
    // The cloak is requested before the range test, so it starts even on the frame that goes over
    // to attacking. ZharkrinCloseInTimed tests the range first.
    if (z.CloakState == 0) StartZharkrinCloak(&z);
    if (TargetDistance(b) < kCloseInRange) return kZharToAttack;
    if (const ZharkrinTransition t = EngageTimerStep(b, false)) return t;
    return ZharkrinRouteToTarget(b);
}

ZharkrinTransition ZharkrinCloseInTimed(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    // EngageTimer limits the whole approach. When it runs out the NPC swaps weapons before any
    // animation or movement for this frame.
    z.EngageTimer -= shell::FrameTime();
    if (z.EngageTimer < 1) return kZharToSwap;
    ZharkrinAnimateMovement(b);
    if (!IsZharkrinTargetModuleVisible(b)) return kZharToHunt;
    if (TargetDistance(b) < kCloseInRange) return kZharToAttack;
    if (z.CloakState == 0) StartZharkrinCloak(&z);
    if (const ZharkrinTransition t = EngageTimerStep(b, false)) return t;
    return ZharkrinRouteToTarget(b);
}

ZharkrinTransition ZharkrinCloseInForMelee(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    const bool staff = z.Weapon != nullptr && z.Weapon->Id == 3;
    const int32_t reach = staff ? kStaffReach : kArmbladeReach;
    // The cloak is dropped well before contact. A staff carrier comes out of it inside 10000 and
    // attacks inside 2000, so the fade can finish during the approach.
    const int32_t decloak = staff ? 10000 : 5000;
    z.EngageTimer -= shell::FrameTime();
    if (z.EngageTimer < 1) return kZharToSwap;
    ZharkrinAnimateMovement(b);
    if (!IsZharkrinTargetModuleVisible(b)) return kZharToHunt;
    const int32_t d = TargetDistance(b);
    if (d < decloak) {
        StopZharkrinCloak(&z);
    } else if (z.CloakState == 0) {
        StartZharkrinCloak(&z);
    }
    if (d < reach) return kZharToAttack;
    if (const ZharkrinTransition t = EngageTimerStep(b, true)) return t;
    return ZharkrinRouteToTarget(b);
}

// ---- Melee ----

void ZharkrinMeleeHits(StrategyBlock* b) {
    ZharkrinData* zp = GetZharkrinData(b);
    // After a load that saved no attack row there is no blow to strike.
    if (zp == nullptr || zp->AttackSequence == nullptr) return;
    ZharkrinData& z = *zp;
    const bool staff = z.Weapon != nullptr && z.Weapon->Id == 3;
    for (int i = 0; i < 3; ++i) {
        // Blows 0, 1 and 2 sit on flag values 2, 4 and 8, and the same index picks the damage
        // entry. One frame may carry several blows.
        if (!(z.Model.KeyframeFlags & (2 << i))) continue;
        sound::PlayZharkrinVoice(0, 0, (ZharkrinRandom16() & 255) - 128, nullptr, &b->DynPtr->Position);
        StrategyBlock* t = z.Target;
        if (t == nullptr || t->DynPtr == nullptr) continue;
        // The reach itself is excluded here, while FireMelee leaves only beyond it. A staff target
        // at exactly 2000 therefore keeps the attack going but takes no damage.
        if (TargetDistance(b) >= (staff ? kStaffReach : kArmbladeReach)) continue;
        const player::DamageProfile* profile = player::GetDamageProfileAt(z.AttackSequence->Damage[i], Difficulty());
        if (profile == nullptr) continue;
        Vector3 local;
        // The vector from attacker to target is turned into the target's own space, which tells
        // the damage code from which side the blow came.
        player::WorldVectorToObjectSpace(
            t, {t->DynPtr->Position.x - b->DynPtr->Position.x, t->DynPtr->Position.y - b->DynPtr->Position.y,
                t->DynPtr->Position.z - b->DynPtr->Position.z},
            local);
        if (t->DisplayPtr != nullptr && t->DisplayPtr->ObHModel != nullptr) {
            player::CauseDamageToHitLocation(t, profile, kZharOne, b, &local);
        } else {
            player::CauseDamageToObject(t, profile, kZharOne, &local);
        }
        // The blow may have ended the target or this NPC.
        if (GetZharkrinData(b) == nullptr) return;
        // A later blow in this loop must not use a target that the previous one destroyed. With
        // Target cleared, the remaining blows make their sound and skip the damage.
        if (z.Target != nullptr && !CheckTargetValid(z.Target, z.TargetName)) z.Target = nullptr;
    }
}

void StartZharkrinArmbladeAttack(StrategyBlock* b) {
    StartAttack(b, false);
}

void StartZharkrinStaffAttack(StrategyBlock* b) {
    StartAttack(b, true);
}

// ---- Sights ----

int32_t ZharkrinCheckSights(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    Vector3 muzzle;
    shell::Matrix3 m;
    // Without a muzzle section the previously stored sights stay unchanged and no lock is
    // reported.
    if (!Muzzle(z, muzzle, m)) return 0;
    ZharkrinSights& s = z.Sights;
    s.Muzzle = muzzle;
    s.HitPlayer = 0;
    // Three points about 50 units from the muzzle's centre form a triangle. Rotating them by the
    // muzzle matrix turns the triangle with the weapon, and the three rays run parallel.
    static constexpr Vector3 kOffsets[3] = {{0, -50, 0}, {43, 25, 0}, {-43, 25, 0}};
    Vector3 along;
    Row(m, 2, along);
    StrategyBlock* hits[3] = {};
    bool hit[3] = {};
    int32_t count = 0;
    const world::StrategyBlock* player = player::PlayerStrategyBlock();
    for (int i = 0; i < 3; ++i) {
        Vector3 offset = kOffsets[i];
        shell::RotateVector(offset, m);
        const Vector3 origin{muzzle.x + offset.x, muzzle.y + offset.y, muzzle.z + offset.z};
        world::FindNearestRayHit(along, origin, false, b->DisplayPtr);
        const world::RayHitRecord& r = world::NearestRayHit();
        // A surface without a strategy block counts as no hit, since it cannot be the target.
        if (r.NearestObject == nullptr || r.NearestObject->SBptr == nullptr) continue;
        hits[i] = r.NearestObject->SBptr;
        hit[i] = true;
        ++count;
        s.Points[i] = r.HitPoint;
        s.Normals[i] = r.HitNormal;
        if (hits[i] == player) s.HitPlayer = 1;
    }
    if (count == 0) return 0;
    z.Flags |= kZharSightsHit;
    int first = 0;
    while (!hit[first]) ++first;
    // Rays that missed borrow the first hit's point and normal, so the three stored entries are
    // filled whenever one ray hit.
    for (int i = 0; i < 3; ++i) {
        if (hit[i]) continue;
        s.Points[i] = s.Points[first];
        s.Normals[i] = s.Normals[first];
    }
    StrategyBlock* agreed = nullptr;
    // A single hit decides alone, two must be the same object, and of three any matching pair
    // wins. Target, target and crate agree on the target; target and crate alone agree on nothing.
    if (count == 1) {
        agreed = hits[first];
    } else if (count == 2) {
        StrategyBlock* pair[2];
        int n = 0;
        for (int i = 0; i < 3; ++i)
            if (hit[i]) pair[n++] = hits[i];
        agreed = pair[0] == pair[1] ? pair[0] : nullptr;
    } else {
        if (hits[0] == hits[1] || hits[0] == hits[2]) {
            agreed = hits[0];
        } else if (hits[1] == hits[2]) {
            agreed = hits[1];
        }
    }
    return z.Target != nullptr && agreed == z.Target ? 1 : 0;
}

// ---- Cloak ----

void StartZharkrinCloak(ZharkrinData* z) {
    // CloakState is 0 for off, 1 for fading in, 2 for cloaked and 3 for fading out. Reversing a
    // fade keeps CloakTimer, so the new fade takes as long as the old one had run.
    if (z->CloakState == 3) {
        z->CloakState = 1;
    } else if (z->CloakState == 0) {
        z->CloakState = 1;
        z->CloakTimer = 0xffff;
    }
}

void StopZharkrinCloak(ZharkrinData* z) {
    if (z->CloakState == 1) {
        // Fading in counts the timer down and fading out counts it up. Stopped at 40000, the fade
        // out continues from 40000 instead of starting at 0.
        z->CloakState = 3;
    } else if (z->CloakState == 2) {
        z->CloakState = 3;
        z->CloakTimer = 0;
    }
}

void ResetZharkrinCloak(ZharkrinData* z) {
    z->CloakState = z->CloakLevel = z->CloakTimer = 0;
}

void ZharkrinUpdateCloak(ZharkrinData* z, const world::DYNBLOCK* dyn) {
    const int32_t t = shell::FrameTime();
    if (z->CloakState == 1) {
        z->CloakTimer -= t;
        if (z->CloakTimer <= 0) {
            z->CloakTimer = 0;
            z->CloakState = 2;
        }
    } else if (z->CloakState == 3) {
        z->CloakTimer += t;
        if (z->CloakTimer >= kZharOne) {
            z->CloakTimer = 0;
            z->CloakState = 0;
        }
    }
    // CloakLevel sinks at frame speed once the state is 0. In the other states it climbs toward
    // the cap, including during the fade out.
    if (z->CloakState == 0) {
        z->CloakLevel = std::max(z->CloakLevel - t, 0);
        return;
    }
    // A frame of no time moves nothing: it caps nothing either.
    int32_t cap = kZharOne;
    if (t > 0 && dyn != nullptr) {
        const int32_t moved = shell::ApproximateMagnitude({dyn->Position.x - dyn->PrevPosition.x,
                                                           dyn->Position.y - dyn->PrevPosition.y,
                                                           dyn->Position.z - dyn->PrevPosition.z});
        // Movement lowers the cap: 10 units in a frame of 4096 give 40 * 65536 / 4096 = 640 below
        // kZharOne. The 64-bit type is needed because 8192 units would already overflow 32 bits.
        const int64_t speed = (int64_t{4} * moved << 16) / t;
        cap = static_cast<int32_t>(std::max<int64_t>(kZharOne - speed, 0));
    }
    // The level rises gradually but falls to a lower cap at once, so sudden movement shows
    // immediately.
    z->CloakLevel = std::min(z->CloakLevel + t, cap);
    z->CloakLevel = std::max(z->CloakLevel, 0);
}

// ---- Elevation ----

void ResetZharkrinElevation(StrategyBlock* b) {
    ZharkrinData* z = GetZharkrinData(b);
    if (z == nullptr || z->Weapon == nullptr || !(z->Weapon->Flags & kZharWeaponElevation)) return;
    // 0x7fff is the middle of the sequence, practically the value that ZharkrinAimElevation
    // computes for a level aim.
    if (world::DeltaSequence* e = world::FindDeltaSequence(&z->Model, "Elevation")) e->Timer = 0x7fff;
}

void ZharkrinAimElevation(StrategyBlock* b) {
    ZharkrinData* z = GetZharkrinData(b);
    if (z == nullptr || z->Weapon == nullptr || !(z->Weapon->Flags & kZharWeaponElevation)) return;
    world::DeltaSequence* e = world::FindDeltaSequence(&z->Model, "Elevation");
    if (e == nullptr) return;
    Vector3 origin;
    if (z->ElevationSection != nullptr) {
        origin = z->ElevationSection->WorldPosition;
    } else {
        player::GetTargetingPointOfSB(b, origin);
    }
    int64_t dx = int64_t(z->AimPoint.x) - origin.x;
    int64_t dz = int64_t(z->AimPoint.z) - origin.z;
    int64_t dy = int64_t(origin.y) - z->AimPoint.y;
    auto out = [](int64_t v) { return v < -0x4000 || v > 0x4000; };
    // Halving the three differences together keeps the angle nearly unchanged. At 0x4000 or less,
    // the sum of two squares is at most 2^29 and fits 32 bits.
    while (out(dx) || out(dy) || out(dz)) {
        dx /= 2;
        dy /= 2;
        dz /= 2;
    }
    const int32_t flat = shell::SquareRoot32(static_cast<int32_t>(dx * dx + dz * dz));
    int32_t a = shell::ArcTan(static_cast<int32_t>(dy), flat) & 4095;
    // A full turn is 4096, so angles from 3072 up become negative: 4000 turns into -96. The clamp
    // then limits the aim to a quarter turn either way.
    if (a >= 3072) a -= 4096;
    a = std::clamp(a, -1024, 1024);
    // Maps the angle onto the sequence: 1024 gives 0, level gives 32768, and -1024 would give
    // 65536, which is cut to 65535.
    e->Timer = std::min((1024 - a) * 32, 65535);
}

// ---- Swapping and healing ----

ZharkrinTransition ZharkrinSwapWeapon(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    ZeroZharkrinVelocity(b);
    if (z.WantedWeapon == kZharkrinNoWeapon) return kZharToHunt;
    world::VerifyHModelPositions(b, &z.Model, "Zharkrin Swap Weapon Start");
    const int32_t type = z.Crouched ? 14 : 13;
    // Evaluated when called, so in step 2 it asks about the sequences of the model just swapped
    // in.
    auto draws = [&] { return world::HModelSequenceExists(&z.Model, type, 5); };
    // StateTimer is the step here: 0 checks and starts putting the weapon away, 1 waits for that,
    // 2 exchanges the model, 3 waits for the draw, and 4 finishes. It must be 0 when a swap
    // begins.
    switch (z.StateTimer) {
    case 0:
        if (z.Weapon != nullptr && z.WantedWeapon == z.Weapon->Id) {
            z.WantedWeapon = kZharkrinNoWeapon;
            return kZharToHunt;
        }
        // Waits for the cloak to be fully off. This function does not stop it, so the fade out has
        // to be under way already.
        if (z.CloakState != 0) return kZharStay;
        if (z.Weapon != nullptr && z.Weapon->DrawTime != 0 && world::HModelSequenceExists(&z.Model, type, 5)) {
            // Putting the old weapon away is its draw sequence played backwards. A weapon without
            // a draw time or sequence goes straight to step 2.
            world::TweenHModelToSequenceReversed(&z.Model, 0x4000, type, 5, z.Weapon->DrawTime, 0);
            z.StateTimer = 1;
        } else {
            z.StateTimer = 2;
        }
        return kZharStay;
    case 1:
        if (world::HModelAnimationComplete(&z.Model)) z.StateTimer = 2;
        return kZharStay;
    case 2: {
        const ZharkrinWeapon* row = FindZharkrinWeapon(z.WantedWeapon);
        const world::SectionTemplate* hierarchy =
            row != nullptr ? level::FindNamedHierarchy(row->ModelFile, row->Hierarchy) : nullptr;
        // A weapon the table or the model files lack: the swap ends and the NPC keeps what it holds.
        if (hierarchy == nullptr) {
            z.WantedWeapon = kZharkrinNoWeapon;
            return kZharToHunt;
        }
        z.Weapon = row;
        // The delta sequences are removed before the hierarchy changes and added again afterwards
        // if the new model supports them, so none carries over from the old weapon.
        world::RemoveDeltaSequence(&z.Model, "HitDelta");
        world::RemoveDeltaSequence(&z.Model, "Elevation");
        world::SetHModelSequence(&z.Model, 13, 5, kZharOne);
        world::VerifyHModelPositions(b, &z.Model, "Zharkrin Swap Weapon Two");
        world::SwapHModelTemplate(b, &z.Model, hierarchy, false, true, true);
        world::VerifyHModelPositions(b, &z.Model, "Zharkrin Swap Weapon Two A");
        if (world::HModelSequenceExists(&z.Model, 13, 10))
            if (world::DeltaSequence* h = world::AddDeltaSequence(&z.Model, "HitDelta", 13, 10, -1))
                h->Flags &= ~world::kDeltaPlaying;
        if (row->Flags & kZharWeaponElevation) {
            if (world::FindDeltaSequence(&z.Model, "Elevation") == nullptr)
                if (world::DeltaSequence* e = world::AddDeltaSequence(&z.Model, "Elevation", 13, 4, -1)) e->Timer = 0x7fff;
        }
        world::ClearHModelProcessedFlags(&z.Model);
        world::PROVEHMODEL_FAR(&z.Model, b);
        world::VerifyHModelPositions(b, &z.Model, "Zharkrin Swap Weapon Three");
        // Looked up again after the swap, because the old pointer referred to a section of the
        // previous hierarchy. A stale one would misplace the origin for turning and elevation.
        z.ElevationSection = ZharkrinSection(z, row->ElevationSection);
        if (row->DrawTime != 0 && draws()) {
            world::TweenHModelToSequence(&z.Model, 0x4000, type, 5, row->DrawTime, 0);
            world::VerifyHModelPositions(b, &z.Model, z.Crouched ? "Zharkrin Swap Weapon Three A" : "Zharkrin Swap Weapon Four A");
            z.StateTimer = 3;
        } else {
            world::VerifyHModelPositions(b, &z.Model, "Zharkrin Swap Weapon Six");
            z.StateTimer = 4;
        }
        return kZharStay;
    }
    case 3:
        if (world::HModelAnimationComplete(&z.Model)) {
            world::VerifyHModelPositions(b, &z.Model, z.Crouched ? "Zharkrin Swap Weapon Four" : "Zharkrin Swap Weapon Five");
            z.StateTimer = 4;
        }
        return kZharStay;
    default:
        // Clearing the request marks the swap as done; a later call without a new request would go
        // to hunting.
        z.WantedWeapon = kZharkrinNoWeapon;
        return z.Weapon != nullptr && z.Weapon->Id == kZharkrinMedkit ? kZharToHeal : kZharToAttack;
    }
}

ZharkrinTransition ZharkrinRecover(StrategyBlock* b) {
    ZharkrinData& z = Z(b);
    ZeroZharkrinVelocity(b);
    if (b->DisplayPtr == nullptr) world::PROVEHMODEL_FAR(&z.Model, b);
    const int32_t full = ZharkrinFullHealth() << 16;
    if (b->Health > 0) {
        // Restores a tenth of full health per kZharOne of frame time. With a full health of 100, a
        // frame of 6553 adds 65530, about one point. The 64-bit sum is capped at full, and health
        // at or below zero is not restored.
        const int64_t gain = (int64_t(ZharkrinFullHealth()) * shell::FrameTime()) / 10;
        b->Health = static_cast<int32_t>(std::min<int64_t>(int64_t(b->Health) + gain, full));
        world::RegenerateHModelSections(&z.Model, 10 * kZharOne);
    }
    // Seeing the target ends the healing early, so the NPC changes back to another weapon even
    // when it is still hurt.
    return b->Health >= full || ZharkrinCanSeeTarget(b) ? kZharToSwap : kZharStay;
}

}  // namespace kov::npc

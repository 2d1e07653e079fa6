/*
 * Turns the crosshair into a shot direction, traces that shot into the world, and picks and
 * follows an automatic target. UpdatePlayerLineOfFire first computes the direction, with recoil
 * and spread, then keeps what the ray met. UpdateAutoTarget separately takes the nearest valid,
 * visible object that was drawn, leads it if asked, and moves a screen marker toward it. Both
 * write one shared TargetingState, which the getters read until the next update or ResetTargeting.
 * Directions and screen positions are 16.16 fixed point. View positions and the on-screen list
 * come from rendering, so targeting follows what was last drawn.
 */
#include "player/targeting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <span>

#include "net/net_ghosts.h"
#include "net/net_game_settings.h"
#include "npc/ai_support.h"
#include "npc/marine_data.h"
#include "player/player_test_seam.h"
#include "player/weapon_state.h"
#include "player/weapon_templates.h"
#include "render/decals.h"
#include "render/display.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/line_of_sight.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

constexpr int32_t kGhostKind = static_cast<int32_t>(world::BehaviourKind::NetGhost);

// Results of the latest updates. The two target pointers are borrowed from the world, so they must
// be forgotten when their display blocks go away.
struct TargetingState {
    shell::Vector3 crosshair;
    shell::Vector3 shotView{0, 0, shell::kFixedOne};
    shell::Vector3 shotWorld{0, 0, shell::kFixedOne};
    LineOfFire lineOfFire;
    world::DisplayBlock* autoTarget = nullptr;
    world::DisplayBlock* previousAutoTarget = nullptr;
    shell::Vector2D autoTargetScreen;
    int32_t autoTargetLocked = 0;
};

TargetingState& State() {
    static TargetingState state;
    return state;
}

// The product is formed in 64 bits, so only the quotient has to fit in 32. A zero divisor gives 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(a) * b / c);
}

// The view's world-to-view matrix turned back: view-space vectors into the world.
shell::Matrix3 ViewToWorld(const render::VDB& vdb) {
    shell::Matrix3 m = vdb.ViewMatrix;
    // For a pure rotation the transpose is the inverse.
    shell::TransposeMatrix(m);
    return m;
}

shell::Vector3 ViewForwardAxis(const render::VDB& vdb) {
    // The view's z axis, read straight from the matrix without building its transpose.
    return {vdb.ViewMatrix.m13, vdb.ViewMatrix.m23, vdb.ViewMatrix.m33};
}

// A ghost's subkind is the third word of its behaviour data.
int32_t GhostSubkind(const world::StrategyBlock* block) {
    return net::GhostedKind(block);
}

int32_t CurrentWeaponId() {
    const PlayerStatus& status = GetPlayerStatus();
    // The slot can lie outside the array, in which case no weapon is in hand.
    if (status.CurrentSlot < 0 || status.CurrentSlot >= kMaxPlayerWeaponSlots) return kNoWeapon;
    return status.WeaponSlot[status.CurrentSlot].WeaponId;
}

bool IsOneOf(int32_t value, std::initializer_list<int32_t> set) {
    for (int32_t v : set) {
        if (v == value) return true;
    }
    return false;
}

// Falls back to the root section when the chest is not wanted or the model has none; null only
// without a controller or root.
const world::HModelSection* AimSection(const world::HModelController* controller, bool chest) {
    if (controller == nullptr || controller->RootSection == nullptr) return nullptr;
    if (chest) {
        if (const world::HModelSection* s = world::GetSectionByName(controller->RootSection, "chest"))
            return s;
    }
    return controller->RootSection;
}

// Steps a marker coordinate toward the goal by e of the way, snapping within a quarter pixel.
int32_t StepToward(int32_t current, int32_t goal, int32_t e, int32_t rate) {
    if (rate <= 0) return goal;
    // With e at 16384 (a quarter), a marker 100 pixels away moves 25 pixels, then 18.75, and so
    // on. The snap ends this approach, which would otherwise shrink to steps that round to nothing
    // short of the goal.
    const int32_t step = shell::MultiplyFixed(goal - current, e);
    if (std::abs(goal - current - step) <= shell::kFixedOne / 4) return goal;
    return current + step;
}

// A value drawn in 0..range-1 and centred on 0; nothing for a range of 0.
int32_t CentredRandom(int32_t range) {
    if (range <= 0) return 0;
    // A range of 5 gives -2..2; an even range leans negative, 4 giving -2..1.
    return shell::FastRandom() % range - range / 2;
}

// Firing kicks the HUD model back; the weapon's spread turns the shot, the more the faster the player
// moves. A weapon whose model recoils by its own rule (template flag 0x1) is left to that rule, except
// the minigun, which kicks here as well.
void ApplyRecoilAndSpread(const WeaponTemplate& weapon, PlayerWeaponSlot& slot, shell::Vector3& d) {
    const int32_t id = slot.WeaponId;
    if ((weapon.Flags & kWeaponRecoils) != 0 && id != kWeaponMinigun) return;
    const bool firing = slot.State == 1 || (id == kWeaponTwoPistols && slot.State == 4);
    if (!firing) {
        const int32_t step = shell::MultiplyFixed(300, shell::FrameTime());
        int32_t& z = slot.ModelKick[2];
        // The kick eases back to 0 from either side, and max and min stop it there instead of
        // overshooting.
        z = z > 0 ? std::max(0, z - step) : std::min(0, z + step);
        return;
    }
    // Other weapons that don't fire automatically get neither kick nor spread here; the two
    // pistols are let through.
    if ((weapon.Flags & kWeaponAutomaticPrimary) == 0 && id != kWeaponTwoPistols) return;
    // With a kick of 50 and a jitter of 10 the model sits at -50..-41, redrawn at each call while
    // firing.
    if (weapon.KickBackJitter > 0) slot.ModelKick[2] = shell::FastRandom() % weapon.KickBackJitter - weapon.KickBack;
    // While the burst count is 0 the shot goes where the crosshair points. The pistols spread
    // regardless.
    if (PlayerWeaponBurstCount() <= 0 && id != kWeaponTwoPistols) return;
    int32_t speed = 0;
    if (const world::StrategyBlock* player = PlayerStrategyBlock(); player != nullptr && player->DynPtr != nullptr)
        speed = shell::ApproximateMagnitude(player->DynPtr->LinVelocity);
    // Standing still gives 65536, a factor of 1; a speed of 16384 doubles the spread. The cap
    // keeps extreme speeds from overflowing.
    const int32_t scale = static_cast<int32_t>(std::min<int64_t>(65536 + 4 * static_cast<int64_t>(speed), INT32_MAX));
    // The mask wraps negative turns into 0..4095, so -5 becomes 4091.
    const shell::EulerAngles angles{shell::MultiplyFixed(CentredRandom(weapon.KickSide), scale) & 4095,
                                    shell::MultiplyFixed(CentredRandom(weapon.KickUp), scale) & 4095, 0};
    shell::Matrix3 turn;
    shell::CreateEulerMatrix(angles, turn);
    shell::RotateVector(d, turn);
}

}  // namespace

shell::Vector3 CrosshairPosition() {
    return State().crosshair;
}

void SetCrosshairPosition(int32_t x, int32_t y) {
    // In 16.16 pixels: the middle of a 640-wide screen is 640 * 32768, not 320.
    State().crosshair = {x, y, 0};
}

// Works without a weapon or slot, giving the unspread direction, and without a view, giving
// straight ahead. Spread is drawn afresh at each call, so the stored directions belong to the
// latest call only.
void CalculatePlayerShotDirection(const WeaponTemplate* weapon, PlayerWeaponSlot* slot) {
    TargetingState& st = State();
    const render::VDB* vdb = render::ActiveVDB();
    shell::Vector3 d{0, 0, shell::kFixedOne};
    if (vdb != nullptr && vdb->ProjectionScaleX != 0 && vdb->ProjectionScaleY != 0) {
        // Undoes the projection for a point one unit ahead. On a 640-wide screen with scale 320, a
        // crosshair at pixel 480 is 160 pixels off centre and gives 32768, half a unit sideways.
        // The 3/4 on y reverses the 4/3 that UpdateAutoTarget applies when projecting.
        d.x = (st.crosshair.x - render::ScreenWidth() * 32768) / vdb->ProjectionScaleX;
        d.y = MulDiv((st.crosshair.y - render::ScreenHeight() * 32768) / vdb->ProjectionScaleY, 3, 4);
    }
    if (weapon != nullptr && slot != nullptr) ApplyRecoilAndSpread(*weapon, *slot, d);
    // The view-space direction is stored before normalising, so its length is not 1; only the
    // world-space one is.
    st.shotView = d;
    shell::Vector3 w = d;
    if (vdb != nullptr) shell::RotateVector(w, ViewToWorld(*vdb));
    shell::Normalise(w);
    st.shotWorld = w;
}

const shell::Vector3& PlayerShotDirectionView() {
    return State().shotView;
}

const shell::Vector3& PlayerShotDirection() {
    return State().shotWorld;
}

void UpdatePlayerLineOfFire(const WeaponTemplate* weapon, PlayerWeaponSlot* slot) {
    CalculatePlayerShotDirection(weapon, slot);
    TargetingState& st = State();
    const render::VDB* vdb = render::ActiveVDB();
    const shell::Vector3 origin = vdb != nullptr ? vdb->CameraPosition : shell::Vector3{};
    world::FindNearestRayHit(st.shotWorld, origin, false, world::PlayerDisplayBlock());
    const world::RayHitRecord& ray = world::NearestRayHit();
    LineOfFire& lof = st.lineOfFire;
    // Copied out at once, because the sight traces further down overwrite the shared ray record.
    lof.Distance = ray.HitDistance;
    lof.Object = ray.NearestObject;
    lof.Normal = ray.HitNormal;
    lof.Hit = ray.NearestObject != nullptr;
    if (lof.Hit) {
        const auto* model = static_cast<const world::HModelController*>(ray.NearestObject->ObHModel);
        // A section counts only if it belongs to the hit object's own model; otherwise the object
        // is kept without a section.
        lof.Section = (ray.HitSection != nullptr && model != nullptr && ray.HitSection->Controller == model)
                          ? ray.HitSection
                          : nullptr;
        lof.Point = ray.HitPoint;
    } else {
        lof.Section = nullptr;
        // On a miss the point lies far along the view's axis, not along the shot, so crosshair and
        // spread don't move it.
        lof.Point = origin;
        if (vdb != nullptr) {
            const shell::Vector3 forward = ViewForwardAxis(*vdb);
            lof.Point.x += forward.x * kFarPointScale;
            lof.Point.y += forward.y * kFarPointScale;
            lof.Point.z += forward.z * kFarPointScale;
        }
    }

    render::ZharkrinSightRecord& sights = render::ZharkrinSights();
    const int32_t weaponId = slot != nullptr ? slot->WeaponId : kNoWeapon;
    const bool sighted = world::GameState().Species == world::kSpeciesZharkrin &&
                         (weaponId == kWeaponSpeargun || weaponId == kWeaponShoulderCannon);
    // Dots belong on a surface: a shot into nothing shows none rather than dots at the far point.
    if (!sighted || vdb == nullptr || !lof.Hit) {
        sights.Shown = 0;
        return;
    }
    const LineOfFire centre = lof;
    // The offsets sum to zero, so the triangle is centred on the camera. All three rays share the
    // shot's direction and run parallel, so the dots don't spread apart with distance on a surface
    // facing the shot.
    const shell::Vector3 offsets[3] = {{-43, 25, 0}, {43, 25, 0}, {0, -50, 0}};
    const shell::Matrix3 toWorld = ViewToWorld(*vdb);
    for (int i = 0; i < 3; ++i) {
        shell::Vector3 start = offsets[i];
        shell::RotateVector(start, toWorld);
        shell::AddVector(origin, start);
        world::FindNearestRayHit(st.shotWorld, start, false, world::PlayerDisplayBlock());
        sights.Normals[i] = world::NearestRayHit().HitNormal;
        sights.EndPoints[i] = world::NearestRayHit().HitPoint;
    }
    sights.Shown = 1;
    st.lineOfFire = centre;
}

const LineOfFire& PlayerLineOfFire() {
    return State().lineOfFire;
}

// Finds the direction in which a projectile of speed s, fired from shooter, meets a target moving
// at v. The projectile matches the target's speed across the line of sight, and what remains of s
// carries it forward. For a target straight ahead on z with v = (600, 0, 0) and s = 1000, x comes
// out as -0.6 along p = (-1, 0, 0), and along is sqrt(1 - 0.36) = 0.8, giving (0.6, 0, 0.8).
// Returns 0 and leaves out untouched when it finds no answer.
int32_t CalculateInterceptDirection(const shell::Vector3& shooter, const shell::Vector3& target,
                                    const shell::Vector3& v, int32_t s, shell::Vector3& out) {
    shell::Vector3 u;
    shell::MakeVectorDifference(target, shooter, u);
    if (u.x == 0 && u.y == 0 && u.z == 0) return 0;
    if (s <= 0) return 0;
    shell::Normalise(u);
    // Any vector perpendicular to u will do, as long as it isn't near zero before normalising. If
    // x and y are both at most 30000 (about 0.46), z is at least about 0.76, so the second form is
    // long enough.
    shell::Vector3 p = (std::abs(u.x) > 30000 || std::abs(u.y) > 30000) ? shell::Vector3{-u.y, u.x, 0}
                                                                        : shell::Vector3{-u.z, 0, u.x};
    shell::Normalise(p);
    shell::Vector3 q;
    shell::CrossProduct(u, p, q);
    const int32_t a = shell::DotProduct(v, p);
    const int32_t b = shell::DotProduct(v, q);
    const int32_t c = shell::DotProduct(v, u);
    // Gives up when the target's speed along the line of sight reaches s, whether it recedes or
    // approaches.
    if (std::abs(c) >= s) return 0;
    const int32_t x = shell::DivideFixed(a, s);
    const int32_t y = shell::DivideFixed(b, s);
    const int64_t sum = static_cast<int64_t>(shell::MultiplyFixed(x, x)) + shell::MultiplyFixed(y, y);
    // The target crosses faster than the projectile flies, and the root below would be of a
    // negative number.
    if (sum > shell::kFixedOne) return 0;
    // The root of a 16.16 value in 16.16 is the root of (value << 16).
    const int32_t along =
        static_cast<int32_t>(std::sqrt(static_cast<double>((shell::kFixedOne - sum) << 16)));
    out = {shell::MultiplyFixed(x, p.x) + shell::MultiplyFixed(y, q.x) + shell::MultiplyFixed(along, u.x),
           shell::MultiplyFixed(x, p.y) + shell::MultiplyFixed(y, q.y) + shell::MultiplyFixed(along, u.y),
           shell::MultiplyFixed(x, p.z) + shell::MultiplyFixed(y, q.z) + shell::MultiplyFixed(along, u.z)};
    shell::Normalise(out);
    return 1;
}

// The answer depends on the weapon in hand, the vision mode and the game type as well as on the
// object, so it can change between frames for the same block.
bool IsValidAutoTarget(const world::StrategyBlock* block) {
    if (block == nullptr) return false;
    const int32_t kind = block->Kind;
    const int32_t weapon = CurrentWeaponId();
    const int32_t gameType = net::GetNetGameSettings().gameType;
    if (weapon == kWeaponShoulderCannon || weapon == kWeaponDisc) {
        const bool ghost = kind == kGhostKind;
        // The -1 for anything but a ghost keeps the ghost subkind tests from matching.
        const int32_t sub = ghost ? GhostSubkind(block) : -1;
        const bool live = !npc::IsTargetDead(block);
        switch (render::VisionMode()) {
            case 3:
                // Heat sight: living marines, but an android (marine flag bit 4) gives off none.
                return (kind == 9 && live && !npc::IsMarineAndroid(block)) || (ghost && (sub == 1 || sub == 9));
            case 4:
                // Takes the androids that mode 3 leaves out, so a living marine is a target in one
                // of these two modes but not both.
                return ((kind == 4 || kind == 8 || (kind == 9 && npc::IsMarineAndroid(block))) && live) ||
                       (ghost && (sub == 3 || sub == 4));
            case 5:
                return (kind == 7 && live) ||
                       (ghost && (sub == 2 || sub == 7) && !IsOneOf(gameType, {1, 2, 4}));
            // These two weapons find nothing in any other vision mode; they never reach the
            // general rules below.
            default:
                return false;
        }
    }
    if (weapon == kWeaponTrackingGun && (gameType == 1 || gameType == 4) && net::IsFriendlyFireOff()) {
        if (block->BehaviourData != nullptr) {
            const int32_t third = static_cast<const int32_t*>(block->BehaviourData)[2];
            if (third == 1 || third == 9) return false;
        }
    }
    if (kind >= 4 && kind <= 11) return !npc::IsTargetDead(block);
    if (kind == kGhostKind) {
        const int32_t sub = GhostSubkind(block);
        if (IsOneOf(sub, {1, 2, 3, 4, 27, 29, 33, 34, 42, 43, 47, 69})) return true;
        // This subkind is a target only while moving, that is, while its position differs from the
        // previous one.
        if (sub == 44 && block->DynPtr != nullptr)
            return !(block->DynPtr->Position == block->DynPtr->PrevPosition);
    }
    return false;
}

// First gathers candidates with the cheap tests, then checks visibility from the nearest outward,
// so lines of sight are traced only until one succeeds. If A at distance 5 is hidden and B at 8 is
// in view, A is struck out and the second pass returns B. Null when nothing is in range and
// visible.
world::DisplayBlock* FindAutoTarget() {
    std::array<world::DisplayBlock*, kMaxAutoTargetCandidates> candidates{};
    int32_t count = 0;
    const std::span<world::DisplayBlock* const> drawn = render::OnScreenBlockList();
    // Runs from the end of the drawn list; testing before the decrement lets the unsigned index
    // reach 0 without wrapping. Once the array is full, the remaining blocks are not considered.
    for (size_t i = drawn.size(); i-- > 0 && count < kMaxAutoTargetCandidates;) {
        world::DisplayBlock* block = drawn[i];
        if (block == nullptr || block->SBptr == nullptr || block->SBptr->DynPtr == nullptr) continue;
        shell::Vector3 view;
        GetTargetingPointOfObject(block, view);
        // Anything at or behind the view plane is out, whatever its kind.
        if (view.z <= 0 || !IsValidAutoTarget(block->SBptr)) continue;
        candidates[static_cast<size_t>(count++)] = block;
    }
    const world::DisplayBlock* player = world::PlayerDisplayBlock();
    const shell::Vector3 from = player != nullptr ? player->ObWorld : shell::Vector3{};
    const render::VDB* vdb = render::ActiveVDB();
    // Distance is measured from the player's body, but visibility from the camera; the body's
    // position serves for both without a view.
    const shell::Vector3 eye = vdb != nullptr ? vdb->CameraPosition : from;
    for (int32_t tries = count; tries > 0; --tries) {
        int32_t best = -1;
        // A candidate must be strictly nearer than the range; with none left inside it, best stays
        // -1 and the search ends.
        int32_t bestDistance = kAutoTargetRange;
        for (int32_t i = 0; i < count; ++i) {
            if (candidates[static_cast<size_t>(i)] == nullptr) continue;
            const int32_t d = shell::ApproximateDistance3d(candidates[static_cast<size_t>(i)]->ObWorld, from);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        if (best < 0) return nullptr;
        world::DisplayBlock* candidate = candidates[static_cast<size_t>(best)];
        if (world::IsObjectVisibleFromPointIgnoring(candidate, player, eye)) return candidate;
        candidates[static_cast<size_t>(best)] = nullptr;
    }
    return nullptr;
}

// rate is the share of the remaining gap the marker closes per unit of frame time; 0 or less makes
// it jump. A projectileSpeed above 0 aims ahead of a moving target, otherwise the marker follows
// the target itself.
void UpdateAutoTarget(int32_t rate, int32_t projectileSpeed) {
    TargetingState& st = State();
    world::DisplayBlock* target = FindAutoTarget();
    st.autoTargetLocked = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    const render::VDB* vdb = render::ActiveVDB();
    if (target != nullptr && vdb != nullptr && target->ObViewPosition.z != 0) {
        shell::Vector3 p;
        GetTargetingPointOfObject(target, p);
        const world::DYNBLOCK* dyn = target->SBptr != nullptr ? target->SBptr->DynPtr : nullptr;
        if (projectileSpeed > 0 && dyn != nullptr &&
            (dyn->LinVelocity.x != 0 || dyn->LinVelocity.y != 0 || dyn->LinVelocity.z != 0)) {
            shell::Vector3 velocity = dyn->LinVelocity;
            // The target point is in view space with the shooter at its origin, so the velocity
            // must be turned into the same space.
            shell::RotateVector(velocity, vdb->ViewMatrix);
            shell::Vector3 lead;
            // The lead is a direction rather than a point, which is enough because the projection
            // divides by z. Without a solution the marker stays on the target itself.
            if (CalculateInterceptDirection({}, p, velocity, projectileSpeed, lead) != 0) p = lead;
        }
        if (p.z > 0) {
            // A point at x 1000 and z 4000 with scale 320 lands 80 pixels right of centre. The
            // test above keeps z positive, so nothing behind the viewer is mirrored onto the
            // screen.
            dx = MulDiv(p.x, vdb->ProjectionScaleX, p.z);
            dy = MulDiv(4 * p.y, vdb->ProjectionScaleY, 3 * p.z);
            st.autoTargetLocked = 1;
        }
    }
    int32_t e = shell::MultiplyFixed(rate, shell::FrameTime());
    // A long frame at most reaches the goal; a larger share would carry the marker past it.
    if (e > shell::kFixedOne) e = shell::kFixedOne;
    const int32_t width = render::ScreenWidth();
    const int32_t height = render::ScreenHeight();
    int32_t goalX = width * 32768;
    int32_t goalY = height * 32768;
    // Offsets are whole pixels; the marker works in 16.16.
    if (std::abs(dx) < width * 14 / 32 && std::abs(dy) < height * 14 / 32) {
        goalX += dx << 16;
        goalY += dy << 16;
    } else {
        st.autoTargetLocked = 0;
    }
    st.autoTargetScreen.x = StepToward(st.autoTargetScreen.x, goalX, e, rate);
    st.autoTargetScreen.y = StepToward(st.autoTargetScreen.y, goalY, e, rate);
    // Saved before the overwrite, so comparing the two pointers shows whether the target changed
    // in this update.
    st.previousAutoTarget = st.autoTarget;
    st.autoTarget = st.autoTargetLocked != 0 ? target : nullptr;
}

world::DisplayBlock* AutoTarget() {
    return State().autoTarget;
}

world::DisplayBlock* PreviousAutoTarget() {
    return State().previousAutoTarget;
}

// Returns the live marker, so a caller's change is where the next update starts from.
shell::Vector2D& AutoTargetScreen() {
    return State().autoTargetScreen;
}

int32_t AutoTargetLocked() {
    return State().autoTargetLocked;
}

// Takes 16.16 positions. The target pointers stay as they are until the next update or
// ForgetAutoTargets.
void CentreAutoTarget(int32_t centreX, int32_t centreY) {
    State().autoTargetScreen = {centreX, centreY};
    State().autoTargetLocked = 0;
}

void SetAutoTargetsForTesting(world::DisplayBlock* target, world::DisplayBlock* previous) {
    State().autoTarget = target;
    State().previousAutoTarget = previous;
}

void ForgetAutoTargets() {
    State().autoTarget = nullptr;
    State().previousAutoTarget = nullptr;
}

// Gives the point in view space: a body section's position if one is usable, else the object's own
// view position, or zero for a null block.
void GetTargetingPointOfObject(const world::DisplayBlock* block, shell::Vector3& out) {
    out = {};
    if (block == nullptr) return;
    out = block->ObViewPosition;
    const auto* controller = static_cast<const world::HModelController*>(block->ObHModel);
    if (controller == nullptr || block->SBptr == nullptr) return;
    int32_t kind = block->SBptr->Kind;
    // Kinds 1 to 3 take their number from the game's species and ghosts from their subkind, so the
    // single list below decides for them too whether to aim at the chest.
    if (kind >= 1 && kind <= 3)
        kind = world::GameState().Species + 1;
    else if (kind == kGhostKind)
        kind = GhostSubkind(block->SBptr);
    const world::HModelSection* section = AimSection(controller, IsOneOf(kind, {1, 2, 3, 4, 7, 9}));
    // Without this flag the section's view position is not valid, so the object's own is kept.
    if (section != nullptr && (section->SectionFlags & world::kSectionViewPositionValid) != 0) {
        out = section->ViewPosition;
    }
}

// The world-space counterpart, with a rule of its own for the player's block. For other models it
// asks for the chest whatever their kind.
void GetTargetingPointOfDisplayBlock(const world::DisplayBlock* block, shell::Vector3& out) {
    out = {};
    if (block == nullptr) return;
    out = block->ObWorld;
    if (block == world::PlayerDisplayBlock()) {
        if (!IsPlayerAlive()) {
            // A dead player is aimed at where the camera is, or at the body's position without a
            // view.
            if (const render::VDB* vdb = render::ActiveVDB()) out = vdb->CameraPosition;
            return;
        }
        // The point moves against the body's own y axis, so it follows a tilted body; crouching
        // shortens the lift from 1500 to 800.
        const int32_t lift = GetPlayerStatus().Crouched != 0 ? 800 : 1500;
        out.x -= shell::MultiplyFixed(block->ObMatrix.m21, lift);
        out.y -= shell::MultiplyFixed(block->ObMatrix.m22, lift);
        out.z -= shell::MultiplyFixed(block->ObMatrix.m23, lift);
        return;
    }
    auto* controller = static_cast<world::HModelController*>(block->ObHModel);
    if (controller == nullptr) return;
    // Done before the section's WorldPosition is read; no section flag is tested here, unlike in
    // the view-space version.
    world::PROVEHMODEL(controller, const_cast<world::DisplayBlock*>(block));
    if (const world::HModelSection* section = AimSection(controller, true)) out = section->WorldPosition;
}

// Leaves out unchanged for a null block or one with neither display nor dynamics, so the caller
// needs a value in it beforehand.
void GetTargetingPointOfSB(const world::StrategyBlock* block, shell::Vector3& out) {
    if (block == nullptr) return;
    if (block->DisplayPtr != nullptr) {
        GetTargetingPointOfDisplayBlock(block->DisplayPtr, out);
    } else if (block->DynPtr != nullptr) {
        out = block->DynPtr->Position;
        // Without a model to aim at, a fixed 500 against y takes the place of the chest.
        out.y -= 500;
    }
}

void ResetTargeting() {
    // The defaults point both shot directions straight ahead but put crosshair and marker at 0, 0,
    // the screen's corner, until they are set again.
    State() = TargetingState{};
    render::ZharkrinSights() = render::ZharkrinSightRecord{};
}

}  // namespace kov::player

// The marine's weapon HUD: the in-view weapon and its muzzle flash, the sight that follows the
// targeting, the rolling ammunition counters and the sight icons.
#include <algorithm>

#include "objects/muzzle_flashes.h"
#include "player/hud.h"
#include "player/marine_weapons.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/weapon_state.h"
#include "player/weapon_templates.h"
#include "render/depth_sort.h"
#include "render/display.h"
#include "render/hud_graphics.h"
#include "render/shape_pipeline.h"
#include "shell/core/maths.h"
#include "shell/core/frametime.h"
#include "world/game_options.h"

namespace kov::player {
namespace {

using shell::kFixedOne;

// Tested against a weapon template's Flags word, as are the two bits below.
constexpr int32_t kWeaponFlagAutoTarget = 0x2;
constexpr int32_t kWeaponFlagAlternateFlash = 0x4;
constexpr int32_t kWeaponFlagNoCrosshair = 0x10;
constexpr int32_t kSpareText = 1358;
constexpr int32_t kRoundsText = 1359;
constexpr int32_t kBonusModeMirrored = 6;
// Rounds a counter climbs per second: times a frame time of 1/64 second, 1024 in 16.16, it gives
// 131072, which is two rounds.
constexpr int32_t kAmmoRollRate = 128;

// Null when CurrentSlot lies outside the slot array, so a bad index is not used to read it.
const PlayerWeaponSlot* CurrentSlot(const PlayerStatus& p) {
    return p.CurrentSlot >= 0 && p.CurrentSlot < kMaxPlayerWeaponSlots ? &p.WeaponSlot[p.CurrentSlot] : nullptr;
}

// Passes a null slot on as a null template, so a caller that has found a template may use the slot
// too.
const WeaponTemplate* CurrentTemplate(const PlayerWeaponSlot* slot) {
    return slot != nullptr ? GetWeaponTemplate(slot->WeaponId) : nullptr;
}

int32_t FlashType(int32_t weapon) {
    if (weapon == kWeaponShotgun) return 3;
    if (weapon == kWeaponTrackingGun) return 0;
    if (weapon == kWeaponSkeeter) return 2;
    return 1;
}

// The flash points along the third axis of its orientation, which PlaceMuzzleFlash scales at random.
shell::Vector3 MuzzleDirection() {
    const shell::Matrix3& m = WeaponWide().MuzzleOrientation;
    return {m.m31, m.m32, m.m33};
}

int32_t AmmoName(int32_t ammo) {
    const AmmoTemplate* a = GetAmmoTemplate(ammo);
    return a != nullptr ? a->NameTextId : 0;
}

// 16.16 rounded up to whole rounds.
int32_t Ceiling(int32_t rounds) {
    // 0x18000, one and a half rounds, gives 2, so a part-used round still counts as one. The
    // 64-bit sum cannot overflow near the top of the range.
    return static_cast<int32_t>((int64_t{rounds} + 0xFFFF) >> 16);
}

}  // namespace

// PlaceWeaponModel runs before the checks, even with no weapon to draw. After that the order
// matters: the weapon and its flash are drawn, the deferred polygons are drawn and their list
// emptied so that they do not come up again, and the sight moves last, once the target is up to
// date.
void DrawMarineWeaponHUD() {
    const PlayerStatus& p = GetPlayerStatus();
    const PlayerWeaponSlot* slot = CurrentSlot(p);
    const WeaponTemplate* t = CurrentTemplate(slot);
    PlaceWeaponModel();
    if (t == nullptr || !HasModel(t->ModelShapeName)) return;
    render::DrawDisplayBlockInCurrentView(PlayerWeaponModelBlock());
    const int32_t weapon = slot->WeaponId;
    const bool fires = slot->State == kSlotFiring ||
                       ((weapon == kWeaponPistol || weapon == kWeaponTwoPistols) && slot->State == kSlotFiringSecondary);
    if (HasModel(t->MuzzleFlashShapeName) && !(t->Flags & kWeaponFlagNoCrosshair) && fires) {
        HUDState& s = GetHUDState();
        PlaceMuzzleFlash();
        // AlternateFlash flips on each frame that gets here, so a weapon with this flag shows its
        // flash on every second one. PlaceMuzzleFlash comes first because the position and
        // direction are read after it.
        if (!(t->Flags & kWeaponFlagAlternateFlash) || s.AlternateFlash)
            objects::DrawMuzzleFlash(WeaponWide().MuzzlePosition, MuzzleDirection(), FlashType(weapon));
        s.AlternateFlash = !s.AlternateFlash;
    }
    render::DrawDeferredPolygonsReversed();
    render::ClearDeferredPolygonList();
    if ((t->Flags & kWeaponFlagAutoTarget) && !(weapon == kWeaponTrackingGun && TrackingGunMode() == 1)) {
        UpdateAutoTarget(t->AimDisplay1, 0);
    } else {
        // A shift by 15 gives half the size in 16.16: a width of 640 becomes 320 << 16. The
        // tracking gun in mode 1 comes here even if its template has the flag.
        CentreAutoTarget(render::ScreenWidth() << 15, render::ScreenHeight() << 15);
    }
    MoveHUDCrosshair(shell::MultiplyFixed(t->AimDisplay2, shell::FrameTime()), t);
}

void DrawMarineAmmunition() {
    const PlayerStatus& p = GetPlayerStatus();
    const PlayerWeaponSlot* slot = CurrentSlot(p);
    const WeaponTemplate* t = CurrentTemplate(slot);
    if (t == nullptr) return;
    HUDState& s = GetHUDState();
    // The targets are whole rounds in 16.16, so a counter that reaches one shows exactly that
    // number.
    const int32_t primary = Ceiling(slot->PrimaryRounds) << 16;
    const int32_t secondary = Ceiling(slot->SecondaryRounds) << 16;
    if (s.ShownPrimary < primary || s.ShownSecondary < secondary) {
        const int32_t step = kAmmoRollRate * shell::FrameTime();
        if (s.ShownPrimary < primary) s.ShownPrimary = std::min(s.ShownPrimary + step, primary);
        if (s.ShownSecondary < secondary) s.ShownSecondary = std::min(s.ShownSecondary + step, secondary);
    }
    // Counters climb gradually but drop at once: from 30 to 29 in the frame that uses up the
    // round.
    s.ShownPrimary = std::min(s.ShownPrimary, primary);
    s.ShownSecondary = std::min(s.ShownSecondary, secondary);
    // The launcher takes several kinds of grenade, so its name comes from the loaded kind and not
    // from the template.
    const int32_t primaryAmmo =
        slot->WeaponId == kWeaponGrenadeLauncher ? GetGrenadeLauncherState().LoadedAmmo : t->PrimaryAmmo;
    render::DrawWeaponAmmoDisplay(AmmoName(primaryAmmo), kSpareText, slot->PrimarySpare, kRoundsText,
                                  s.ShownPrimary >> 16, true);
    if (slot->WeaponId == kWeaponBurstRifle || slot->WeaponId == kWeaponTwoPistols)
        render::DrawWeaponAmmoDisplay(AmmoName(t->SecondaryAmmo), kSpareText, slot->SecondarySpare, kRoundsText,
                                      s.ShownSecondary >> 16, false);
}

void DrawMarineSightIcons() {
    const PlayerStatus& p = GetPlayerStatus();
    const PlayerWeaponSlot* slot = CurrentSlot(p);
    const WeaponTemplate* t = CurrentTemplate(slot);
    if (t == nullptr) return;
    // The 128.0 set by ClearSlot gives an alpha of 128; at zero no icon is drawn.
    const int32_t alpha = static_cast<int32_t>(slot->ShotgunSpread) & 0xFF;
    if (alpha == 0) return;
    const bool mirrored = world::BonusMode() == kBonusModeMirrored;
    const int32_t w = render::ScreenWidth();
    // With a width of 640, x 100 becomes 540 when mirrored.
    auto x = [&](int32_t fixedX) { return mirrored ? w - (fixedX >> 16) : fixedX >> 16; };
    const shell::Vector3 cross = CrosshairPosition();
    render::DrawWeaponDisplayIcon(x(cross.x), cross.y >> 16, slot->WeaponId == kWeaponShotgun ? 5 : 0, alpha);
    if (t->Flags & kWeaponFlagAutoTarget) {
        const shell::Vector2D sight = AutoTargetScreen();
        render::DrawWeaponDisplayIcon(x(sight.x), sight.y >> 16, AutoTargetLocked() ? 2 : 1, alpha);
    }
}

}  // namespace kov::player

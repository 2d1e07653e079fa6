// The shotgun: 12 pellets a shot, two modes (the narrow one slows the player and narrows the view), a
// reload of one shell at a time that a fire key stops after the shell in progress, and its own states
// 14..25 run through the row's hooks.
#include <algorithm>

#include "frontend/statistics_counters.h"
#include "player/hud_gadgets.h"
#include "player/marine_weapons.h"
#include "player/player_damage.h"
#include "player/shotgun.h"
#include "player/targeting.h"
#include "player/weapon_state.h"
#include "render/view_transform.h"
#include "shell/core/language.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel_sections.h"
#include "world/line_of_sight.h"

namespace kov::player {
namespace {

using shell::kFixedOne;
using shell::MultiplyFixed;

constexpr int32_t kShotgunSequence = 7;
constexpr int32_t kShotgunAmmo = 1;
constexpr float kNarrowView = 0.65f;
// Width of each pellet's random turn, in 4096ths of a turn, for both axes. Row 0 is the narrow
// mode and row 1 the wide one, so the row index must agree with Mode.
constexpr int32_t kSpread[2][kShotgunPellets] = {
    {17, 17, 17, 17, 35, 35, 35, 35, 50, 50, 50, 50},
    {32, 32, 32, 32, 70, 70, 70, 70, 100, 100, 100, 100},
};
// Upper limits that ShotgunFrame lays over the current movement while MovementLimit is set; they
// are never copied in as a movement record.
constexpr WeaponMovement kLimitedMovement{kFixedOne / 2, kFixedOne / 4, kFixedOne * 3 / 4, kFixedOne / 2, 3};

// The one shotgun state, kept in the weapon-wide record and not in the slot. Mode is 0 for narrow
// and nonzero for wide.
ShotgunState& S() {
    return WeaponWide().Shotgun;
}

// Mode 0 plays its own subtypes for most of the sequences.
int32_t MapSubtype(int32_t n) {
    // Callers pass the wide mode's number. In narrow mode idle 40 becomes 13, for example, while a
    // number without an entry, such as 2, passes through unchanged.
    if (S().Mode != 0) return n;
    switch (n) {
        case 1: return 18;
        case 3: return 41;
        case 4: return 14;
        case 5: return 19;
        case 6: return 12;
        case 7: return 15;
        case 8: return 16;
        case 20: return 17;
        case 40: return 13;
        default: return n;
    }
}

void Go(PlayerStatus* status, PlayerWeaponSlot* slot, int32_t state) {
    SetWeaponState(status, slot, state, kFixedOne);
}

// Writes the state directly instead of going through SetWeaponState. The timer must start at 0
// because it counts up in idle and ShotgunIdle waits on it before fidgeting.
void GoIdle(PlayerStatus* status, PlayerWeaponSlot* slot) {
    slot->State = kWeaponIdle;
    slot->StateTimer = 0;
    if (const WeaponTemplate* t = SlotTemplate(slot)) CopyMovementRecord(status, t->IdleMovement);
}

// Wide mode simply idles. Narrow mode had its view widened by state 19 before loading, so it zooms
// back in through 20, or changes to wide through 23 if secondary fire is down.
void AfterReload(PlayerStatus* status, PlayerWeaponSlot* slot) {
    if (S().Mode != 0) {
        GoIdle(status, slot);
    } else {
        Go(status, slot, (status->RequestFlags & kRequestSecondaryFire) ? 23 : 20);
    }
}

// Asking for the slot already in hand does not count as a change.
bool ChangePending(const PlayerStatus* status) {
    return status->SwitchToSlot != kNoSlotChange && status->SwitchToSlot != status->CurrentSlot;
}

// Moves the view factor towards the target by a rate per second and clamps it there, so it ends
// exactly on the target. At 2.0 a second a frame of 0.05 s steps 0.1: 1.0, 0.9, 0.8, 0.7, then
// 0.65.
void StepView(float target, float perSecond) {
    float& f = WeaponWide().FieldOfViewFactor;
    const float step = perSecond * static_cast<float>(shell::FrameTime()) / 65536.0f;
    f = target < f ? std::max(target, f - step) : std::min(target, f + step);
    render::SetCameraZoomFactor(f);
}

void SetView(float f) {
    WeaponWide().FieldOfViewFactor = f;
    render::SetCameraZoomFactor(f);
}

void PlayShotgunSequence(int32_t subtype, int32_t length, bool looped = false) {
    // The animation routine asks again while a state lasts; without this test the sequence would
    // restart each time.
    if (ModelPlays(kShotgunSequence, subtype)) return;
    PlayModelSequence(kShotgunSequence, subtype, length, looped);
}

void ShotgunIdle(PlayerWeaponSlot* slot) {
    WeaponWideState& w = WeaponWide();
    const int32_t idle = MapSubtype(40), fidget = MapSubtype(20);
    // Also catches a mode change, since the mapped numbers then differ from what the model is
    // playing.
    if (!ModelPlays(kShotgunSequence, idle) && !ModelPlays(kShotgunSequence, fidget)) {
        PlayModelSequence(kShotgunSequence, idle, kFixedOne, true);
        w.StateEntered = 0;
    }
    world::HModelController* m = WeaponModel();
    if (m == nullptr || slot->StateTimer <= kFixedOne) return;
    // StateEntered serves here as the mark that a fidget is playing; once that completes, the
    // model tweens back to the looping idle.
    if (w.StateEntered) {
        if (world::HModelAnimationComplete(m)) {
            TweenModelSequence(kFixedOne / 4, kShotgunSequence, idle, kFixedOne, true);
            w.StateEntered = 0;
        }
    } else if ((shell::FastRandom() & 255) == 0 && world::HModelSequenceExists(m, kShotgunSequence, fidget)) {
        TweenModelSequence(kFixedOne / 4, kShotgunSequence, fidget, 2 * kFixedOne, false);
        w.StateEntered = 1;
    }
}

void ShotgunAnimate(PlayerStatus*, PlayerWeaponSlot* slot) {
    switch (slot->State) {
        case 0: case 13: case 17: case 19: case 20: case 21: ShotgunIdle(slot); break;
        case 2:
            PlayShotgunSequence(MapSubtype(8), kFixedOne);
            if (ModelEvents() != 0) EjectShotgunShell(WeaponModel());
            break;
        case 7: PlayShotgunSequence(MapSubtype(3), kFixedOne / 2); break;
        case 8: PlayShotgunSequence(MapSubtype(5), kFixedOne / 2); break;
        case 11: case 16: PlayShotgunSequence(MapSubtype(4), kFixedOne * 7 / 10); break;
        case 14:
            PlayShotgunSequence(MapSubtype(6), kFixedOne * 3 / 10);
            // Loading stays in state 14 for several shells, so the short sequence has to repeat
            // until the state changes.
            if (world::HModelController* m = WeaponModel()) m->ControllerFlags |= world::kHModelLooped;
            break;
        case 15: PlayShotgunSequence(MapSubtype(1), kFixedOne * 3 / 10); break;
        case 18: PlayShotgunSequence(MapSubtype(7), kFixedOne * 3 / 10); break;
        case 22: PlayShotgunSequence(47, kFixedOne); break;
        case 23: case 24: PlayShotgunSequence(2, kFixedOne); break;
        default: break;
    }
}

void ShotgunSetup(PlayerWeaponSlot* slot) {
    slot->ShotgunSpread = 128.0f;
}

}  // namespace

// Traces each pellet separately but uses one round and counts one shot fired. Hits are counted per
// pellet, so a single shot can add up to 12 to the statistics.
int32_t FireShotgun(PlayerWeaponSlot* slot) {
    const render::VDB* vdb = render::ActiveVDB();
    const int mode = S().Mode != 0 ? 1 : 0;
    for (int i = 0; i < kShotgunPellets; ++i) {
        shell::Vector3 d = PlayerShotDirectionView();
        const int32_t b = kSpread[mode][i];
        if (b > 0) {
            // Centres the draw on zero: with b = 100 a remainder of 0 gives -50, which the mask
            // turns into 4046, the same angle within one turn.
            const int32_t x = ((shell::FastRandom() % b) - b / 2) & 4095;
            const int32_t y = ((shell::FastRandom() % b) - b / 2) & 4095;
            shell::Matrix3 turn;
            shell::CreateEulerMatrix({x, y, 0}, turn);
            shell::RotateVector(d, turn);
        }
        shell::Vector3 origin;
        if (vdb != nullptr) {
            // The pellet direction is still in view space; the transpose of a rotation is its
            // inverse, so this copy takes it to world space.
            shell::Matrix3 toWorld = vdb->ViewMatrix;
            shell::TransposeMatrix(toWorld);
            shell::RotateVector(d, toWorld);
            origin = vdb->CameraPosition;
        }
        shell::Normalise(d);
        world::FindNearestRayHit(d, origin, false, world::PlayerDisplayBlock());
        const world::RayHitRecord& ray = world::NearestRayHit();
        // A pellet that meets nothing, or an object without a strategy block, has no further
        // effect.
        if (ray.NearestObject == nullptr || ray.NearestObject->SBptr == nullptr) continue;
        world::StrategyBlock* target = ray.NearestObject->SBptr;
        const auto* model = static_cast<const world::HModelController*>(ray.NearestObject->ObHModel);
        // The section is passed on only if it belongs to the model of the object hit; otherwise
        // the impact is handled without one.
        world::HModelSection* section =
            (ray.HitSection != nullptr && model != nullptr && ray.HitSection->Controller == model) ? ray.HitSection
                                                                                                    : nullptr;
        const shell::Vector3 point = ray.HitPoint;
        HandleWeaponImpact(point, target, kShotgunAmmo, d, kFixedOne, section);
        if (CountsAsStatisticsHit(target)) frontend::AddShotsHit(GetPlayerStatus().CurrentSlot, 1);
    }
    slot->PrimaryRounds = std::max(0, slot->PrimaryRounds - kFixedOne);
    frontend::AddShotsFired(GetPlayerStatus().CurrentSlot, 1);
    return 1;
}

// Only starts the change. Wide to narrow runs 22, 17, then held, with Mode changing as 22 ends;
// narrow to wide runs 21, 23, then held, with Mode changing as 23 ends.
int32_t SwitchShotgunMode(PlayerWeaponSlot* slot) {
    SetWeaponState(&GetPlayerStatus(), slot, S().Mode != 0 ? 22 : 21, kFixedOne);
    return 0;
}

// Redirects the common weapon states into the shotgun's own chains as they are entered.
void ShotgunStateChange(PlayerStatus* status, PlayerWeaponSlot* slot, int32_t state) {
    ShotgunState& s = S();
    switch (state) {
        case kWeaponReloading:
            s.ReloadInterrupt = 0;
            // Remembered now because the rounds will have changed by the time state 15 ends and
            // needs the answer.
            s.EmptyAtReload = slot->PrimaryRounds == 0 ? 1 : 0;
            // Narrow mode passes through 19 first, which widens the view before 18 begins the
            // reload.
            Go(status, slot, s.Mode != 0 ? 18 : 19);
            break;
        case kWeaponRaised:
            // After a reload from empty was cut short by a weapon change, the next raise keeps its
            // state instead of dropping to idle. The flag is used up by that one raise.
            if (!s.ChangeAfterReload) GoIdle(status, slot);
            s.ChangeAfterReload = 0;
            break;
        case kWeaponChangeRequested:
            if (s.Mode != 0) {
                Go(status, slot, kWeaponLowering);
            } else {
                // The view must be back at 1.0 before lowering, so a zoomed view goes 25, 24,
                // lowering. The exact comparison works because SetView and StepView land on
                // exactly 1.0.
                Go(status, slot, WeaponWide().FieldOfViewFactor != 1.0f ? 25 : 24);
            }
            break;
        case 23:
        // Both states lead out of narrow mode, so the slowdown ends on entry, before Mode itself
        // changes.
        case 24: s.MovementLimit = 0; break;
        default: break;
    }
}

// Picks the successor when a state's time runs out. Cases that settle what follows themselves
// return 0; the rest return 1.
int32_t ShotgunStateEnd(PlayerStatus* status, PlayerWeaponSlot* slot) {
    ShotgunState& s = S();
    switch (slot->State) {
        case kWeaponChangeRequested: s.Mode = 1; return 1;
        case 14: LoadShells(status, slot); return 0;
        case 15:
            // A pending weapon change goes before finishing the reload. Otherwise only a reload
            // that began empty plays the extra state 16.
            if (ChangePending(status)) {
                if (s.EmptyAtReload) s.ChangeAfterReload = 1;
                Go(status, slot, kWeaponChangeRequested);
            } else if (!s.EmptyAtReload) {
                AfterReload(status, slot);
            } else {
                Go(status, slot, 16);
            }
            return 0;
        case 16:
            if (ChangePending(status)) {
                Go(status, slot, kWeaponChangeRequested);
            } else {
                AfterReload(status, slot);
            }
            return 0;
        // Sets the final view outright, in case the state ended before StepView got there.
        case 17: SetView(kNarrowView); slot->ShotgunSpread = 128.0f; Go(status, slot, kWeaponSecondaryHeld); return 0;
        case 18: Go(status, slot, 14); return 0;
        case 19: SetView(1.0f); slot->ShotgunSpread = 128.0f; Go(status, slot, 18); return 0;
        case 20: SetView(kNarrowView); slot->ShotgunSpread = 128.0f; GoIdle(status, slot); return 0;
        case 21: SetView(1.0f); slot->ShotgunSpread = 128.0f; Go(status, slot, 23); return 0;
        case 22:
            s.Mode = 0;
            if (const char* text = shell::GetTextString(1405)) PostHUDMessage(text);
            // The slowdown starts once the change to narrow is complete, not when the key is
            // pressed.
            s.MovementLimit = 1;
            Go(status, slot, 17);
            return 0;
        case 23:
            s.Mode = 1;
            if (const char* text = shell::GetTextString(1406)) PostHUDMessage(text);
            Go(status, slot, kWeaponSecondaryHeld);
            return 0;
        case 24: s.Mode = 1; Go(status, slot, kWeaponLowering); return 0;
        case 25: SetView(1.0f); slot->ShotgunSpread = 128.0f; Go(status, slot, 24); return 0;
        default: return 1;
    }
}

int32_t ShotgunFrame(PlayerStatus* status, PlayerWeaponSlot* slot) {
    if (S().MovementLimit) {
        for (int i = 0; i < 4; ++i) {
            const int32_t limit = i == 0 ? kLimitedMovement.MoveSpeed
                                  : i == 1 ? kLimitedMovement.TurnSpeed
                                  : i == 2 ? kLimitedMovement.JumpSpeed
                                           : kLimitedMovement.LookSpeed;
            // Takes the lower value, so a factor already at 0.4 stays there under a limit of 0.5.
            status->SpeedFactor[i] = std::min(status->SpeedFactor[i], limit);
        }
        // Can only take the crouch and run permissions away, never grant them; the other bits pass
        // through.
        status->MovementFlags = (status->MovementFlags & ~3u) |
                                (status->MovementFlags & static_cast<uint32_t>(kLimitedMovement.MovementFlags) & 3u);
    }
    switch (slot->State) {
        case 14:
            // Refreshes the requested slot during loading, so that LoadShells can see a pending
            // change and stop.
            UpdateChangeRequested(status, slot);
            // Latched, so a brief press still counts when the shell in progress is finished. With
            // both keys down the value ends as 2, though LoadShells only tests for nonzero.
            if (status->RequestFlags & kRequestPrimaryFire) S().ReloadInterrupt = 1;
            if (status->RequestFlags & kRequestSecondaryFire) S().ReloadInterrupt = 2;
            break;
        // Between 1.0 and 0.65 the zoom takes 0.175 s at this rate.
        case 17: case 20: StepView(kNarrowView, 2.0f); break;
        case 19: case 21: case 25: StepView(1.0f, 2.0f); break;
        default: break;
    }
    return 1;
}

// Runs each time state 14's timer expires, and either tops the timer up for another shell or moves
// on to 15.
void LoadShells(PlayerStatus* status, PlayerWeaponSlot* slot) {
    ShotgunState& s = S();
    const AmmoTemplate* ammo = GetAmmoTemplate(kShotgunAmmo);
    const int32_t size = ammo != nullptr ? ammo->MagazineSize : 0;
    // A long frame can cover several shells: a timer at -2.5 gives 1 + 2 = 3, and adding 3.0 back
    // below leaves 0.5 to run.
    int32_t n = 1 + (slot->StateTimer < 0 ? -slot->StateTimer / kFixedOne : 0);
    n = std::min(n, slot->PrimarySpare);
    if (n < 0) n = 0;
    if (slot->PrimaryRounds + n * kFixedOne < size) {
        slot->PrimaryRounds += n * kFixedOne;
        slot->PrimarySpare -= n;
        if (slot->PrimarySpare > 0 && s.ReloadInterrupt == 0 && !ChangePending(status)) {
            slot->StateTimer += n * kFixedOne;
            return;
        }
    } else {
        // Rounds up to whole shells and charges only what fits: with 10 of 12 rounds loaded and n
        // = 3, took is 2 and the third shell stays spare.
        const int32_t took = (size - slot->PrimaryRounds + kFixedOne - 1) / kFixedOne;
        slot->PrimaryRounds = size;
        slot->PrimarySpare = std::max(0, slot->PrimarySpare - took);
    }
    Go(status, slot, 15);
}

// Throws a case from the model's "Eject" section, and does nothing if the model or that section is
// absent.
void EjectShotgunShell(world::HModelController* model) {
    if (model == nullptr || model->RootSection == nullptr) return;
    const world::HModelSection* s = world::GetSectionByName(model->RootSection, "Eject");
    if (s == nullptr) return;
    const shell::EulerAngles rotation{(shell::FastRandom() & 2000) * 4, (shell::FastRandom() & 2000) * 4,
                                      (shell::FastRandom() & 2000) * 4};
    // Ranges are -1000..0, -2000..0 and 6000..8000, so the third component dominates.
    shell::Vector3 velocity{-(shell::FastRandom() & 1000), -(shell::FastRandom() & 2000),
                            (shell::FastRandom() & 2000) + 6000};
    EjectShellCase("EShell", s->WorldPosition, s->WorldOrientation, rotation, velocity, 5 * kFixedOne);
}

void InitialiseShotgunState() {
    S() = ShotgunState{};
    // Wide is the starting mode, matching what a weapon change leaves behind.
    S().Mode = 1;
}

void AttachShotgunRoutines(WeaponTemplate& row) {
    row.PrimaryFire = FireShotgun;
    row.SecondaryFire = SwitchShotgunMode;
    row.SetupHook = ShotgunSetup;
    row.FrameHook = ShotgunFrame;
    row.StateEndHook = ShotgunStateEnd;
    row.StateChangeHook = ShotgunStateChange;
    // One routine serves all the states and switches on the slot's state itself, so a new state
    // needs a case there.
    for (int s = 0; s < kNumWeaponStates; ++s) row.StateFunction[s] = ShotgunAnimate;
}

}  // namespace kov::player

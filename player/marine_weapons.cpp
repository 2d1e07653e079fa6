/*
 * Runs the firing, animation and sounds of the marine's weapons through callbacks that
 * AttachMarineWeaponRoutines writes into each weapon's template row. Fire routines take rounds off
 * the slot in 16.16 fixed point and pass the shots to the hitscan or projectile code and to the
 * statistics. State functions choose the model sequence for the slot's state, and some also
 * reload, launch or hand rounds between the pistols. Both kinds share the WeaponWide() state, such
 * as spin, recoil, firing side and muzzle section. Grenade loads and the tracking mode live in a
 * separate static; the slot holds the live counts of the loaded grenade kind, so they must be
 * stored before another kind replaces them.
 */
#include "player/marine_weapons.h"

#include <algorithm>

#include "frontend/statistics_counters.h"
#include "objects/projectiles.h"
#include "player/hud_gadgets.h"
#include "player/inventory.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_movement.h"
#include "player/targeting.h"
#include "player/vrask_attacks.h"
#include "player/weapon_state.h"
#include "render/lights.h"
#include "render/shape_animation.h"
#include "shell/core/language.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "sound/game_sounds.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"
#include "world/strategy_block.h"

namespace kov::player {
namespace {

using shell::DivideFixed;
using shell::kFixedOne;
using shell::MultiplyFixed;

// The sequence group passed with each marine weapon move; the subtype beside it selects the move.
// In the animation functions below 1 goes with reloading, 3 with raising, 4 with lowering and 5
// with the idle fidget, while the firing subtypes differ by weapon.
constexpr int32_t kMarineSequence = 10;
// An ammo id's position here is its index into the launcher's Rounds and Spare arrays, so id 10
// uses index 2. Reordering the list would attach stored rounds to the wrong kind. Id 9 has a
// place, but neither selection routine below offers it.
constexpr int32_t kGrenadeKinds[4] = {6, 9, 10, 11};
constexpr int32_t kSoundMinigunFire = 88;
constexpr int32_t kSoundMinigunSpinDown = 87;
constexpr int32_t kSoundMinigunSpinning = 110;
constexpr int32_t kSoundMinigunRaise = 143;
constexpr int32_t kSoundTrackingToggle = 111;
constexpr int32_t kSoundSkeeterLaunch = 185;
constexpr int32_t kCudgelAmmo = 57;
constexpr int32_t kFragmentKind = static_cast<int32_t>(world::BehaviourKind::ShapeFragment);

// The launcher part remembers the rounds of every grenade kind. Its entry for the loaded kind can
// lag behind the slot until StoreSlotIntoLoad runs.
struct MarineState {
    GrenadeLauncherState launcher;
    int32_t trackingMode = 0;
};

MarineState& State() {
    static MarineState state;
    return state;
}

WeaponWideState& W() {
    return WeaponWide();
}

// Rounds a 16.16 value up to whole units, with zero and below giving 0: 0x18000 (1.5) gives 2 and
// 0x10000 gives 1. The sum is made in 64 bits because adding 0xFFFF near the top of int32 would
// overflow.
int32_t Ceil16(int32_t v) {
    return v <= 0 ? 0 : static_cast<int32_t>((static_cast<int64_t>(v) + 0xFFFF) >> 16);
}

bool IsProjectileAmmo(int32_t ammoId) {
    const AmmoTemplate* a = GetAmmoTemplate(ammoId);
    return a != nullptr && (a->AmmoFlags & kAmmoProjectile);
}

int32_t CurrentSlotIndex() {
    return GetPlayerStatus().CurrentSlot;
}

// Books n shots for the current slot on either path. A projectile weapon gets a single
// FirePlayerProjectile call whatever n is, with the number left in ProjectilesThisFrame for
// PlayerProjectileCount to report. An n of zero is normal for a rate-fired weapon between two
// rounds and leaves the earlier count standing.
void FireRounds(int32_t ammoId, int32_t n) {
    if (n <= 0) return;
    if (IsProjectileAmmo(ammoId)) {
        W().ProjectilesThisFrame = n;
        objects::FirePlayerProjectile(ammoId);
        frontend::AddShotsFired(CurrentSlotIndex(), n);
        return;
    }
    ApplyHitscanHit(ammoId, n);
    frontend::AddShotsFired(CurrentSlotIndex(), n);
}

sound::SoundHandle& WeaponSound() {
    return sound::PlayerWeaponSoundHandle();
}

// Plays through the shared weapon handle, which is what lets WeaponSoundPlaying recognise the
// sound later and Sound_StopHandle end it. The noise flag is set here too, so sounds started
// directly with Sound_Play in this code do not set it themselves.
void PlayWeaponSound(int32_t index, const char* options) {
    sound::SoundHandle& h = WeaponSound();
    sound::Sound_Play(index, options, &h);
    sound::SetPlayerNoiseFlag(true);
}

// The playing sound's slot on the weapon handle, or -1.
int32_t WeaponSoundPlaying() {
    const sound::SoundHandle h = WeaponSound();
    if (h == sound::kNoSound) return -1;
    const sound::SoundChannel* c = sound::GetSoundChannel(h);
    return c != nullptr ? c->soundIndex : -1;
}

bool StateEntered(const PlayerWeaponSlot* slot) {
    return WeaponStateEntered(slot);
}


// Does nothing unless the state has just been entered, so the animation functions can call it on
// every update without restarting the sequence.
void StartOnEntry(const PlayerWeaponSlot* slot, int32_t subtype, int32_t length, bool looped = false) {
    if (!StateEntered(slot)) return;
    PlayModelSequence(kMarineSequence, subtype, length, looped);
    // The loop bit is cleared first and set again only on request, so a bit left by a looping idle
    // cannot carry over into a one-shot move.
    if (world::HModelController* m = WeaponModel()) m->ControllerFlags &= ~world::kHModelLooped;
    if (looped) {
        if (world::HModelController* m = WeaponModel()) m->ControllerFlags |= world::kHModelLooped;
    }
}

// The common idle: the idle sequence looping, then now and then a fidget once the idle timer passes 1.0.
void IdleAndFidget(PlayerWeaponSlot* slot, int32_t fidgetLength = kFixedOne) {
    const WeaponTemplate* t = SlotTemplate(slot);
    const int32_t idle = t != nullptr ? t->SequenceSubtype : 0;
    WeaponWideState& w = W();
    if (!ModelPlays(kMarineSequence, idle) && !ModelPlays(kMarineSequence, 5)) {
        PlayModelSequence(kMarineSequence, idle, kFixedOne, true);
        w.StateEntered = 0;
    }
    if (slot->StateTimer <= kFixedOne) return;
    world::HModelController* m = WeaponModel();
    if (m == nullptr) return;
    // Here StateEntered serves as the fidget marker: 1 while subtype 5 plays, 0 once the idle has
    // been blended back in.
    if (w.StateEntered) {
        if (world::HModelAnimationComplete(m)) {
            TweenModelSequence(kFixedOne / 4, kMarineSequence, idle, kFixedOne, true);
            w.StateEntered = 0;
        }
    } else if ((shell::FastRandom() & 255) == 0 && world::HModelSequenceExists(m, kMarineSequence, 5)) {
        // Reached with a chance of about 1 in 256 per call, and only for a model that has subtype
        // 5.
        TweenModelSequence(kFixedOne / 4, kMarineSequence, 5, fidgetLength, false);
        // Zeroing the timer also holds off the completion check above, because the function
        // returns early until the timer has passed 1.0 again.
        slot->StateTimer = 0;
        w.StateEntered = 1;
    }
}

// ---- Grenade launcher ----

void StoreSlotIntoLoad(const PlayerWeaponSlot* slot) {
    // Saves the slot's live counts under the kind loaded now. The slot must still belong to that
    // kind, so this has to run before LoadedAmmo changes.
    GrenadeLauncherState& g = State().launcher;
    const int k = GrenadeKindIndex(g.LoadedAmmo);
    g.Rounds[k] = slot->PrimaryRounds;
    g.Spare[k] = slot->PrimarySpare;
}

// Storing comes first because the slot has the only current counts of the outgoing kind and is
// overwritten next. With kind 6 loaded and 3 rounds left, a request for 10 saves the 3 at index 0
// and then copies index 2 into the slot.
void LoadKindIntoSlot(PlayerWeaponSlot* slot, int32_t kind) {
    GrenadeLauncherState& g = State().launcher;
    StoreSlotIntoLoad(slot);
    const int k = GrenadeKindIndex(kind);
    slot->PrimaryRounds = g.Rounds[k];
    slot->PrimarySpare = g.Spare[k];
    g.LoadedAmmo = kind;
}

// Even a fraction of a round or a single spare is enough. The test reads the stored counts, not
// the slot, so for the loaded kind it is current only after StoreSlotIntoLoad.
bool KindEligible(int32_t kind) {
    const GrenadeLauncherState& g = State().launcher;
    const int k = GrenadeKindIndex(kind);
    return g.Rounds[k] != 0 || g.Spare[k] != 0;
}

// ---- Minigun ----

void ClearMinigunRecoil() {
    WeaponWideState& w = W();
    std::fill(std::begin(w.RecoilCurrent), std::end(w.RecoilCurrent), 0);
    std::fill(std::begin(w.RecoilRemaining), std::end(w.RecoilRemaining), 0);
}

void SpinUpOnGround() {
    // The gain is sixteen times the decay that UpdateMinigun applies outside firing, so the spin
    // still climbs when both run in one frame. In the air nothing is added.
    if (PlayerOnGround()) W().MinigunSpin += 128 * shell::FrameTime();
}

// The barrels turn at a speed that follows the spin; a stopped spin stops them instead of dividing by 0.
void FollowSpinWithBarrels() {
    WeaponWideState& w = W();
    world::HModelController* m = WeaponModel();
    // An unchanged spin needs no work. This comparison is why callers may update
    // MinigunPreviousSpin only after this call.
    if (m == nullptr || w.MinigunSpin == w.MinigunPreviousSpin) return;
    if (w.MinigunSpin > 0) {
        // The sequence time is the reciprocal of the spin: a spin of 2.0 makes one pass last 0.5,
        // and a spin of 0.5 makes it last 2.0.
        world::SetHModelSequenceTime(m, DivideFixed(kFixedOne, w.MinigunSpin));
        m->ControllerFlags |= world::kHModelPlaying;
    } else {
        m->ControllerFlags &= ~world::kHModelPlaying;
    }
}

// Each step is four times the frame time multiplied by RecoilCurrent, which stays fixed while
// RecoilRemaining changes, so the kick comes at an even rate instead of fading. With a recoil of
// -100 and a frame time of 1/16 the step is -25. The first axis turns the view pitch and the
// second the player's yaw; the third is only counted down.
void WorkOffRecoil() {
    WeaponWideState& w = W();
    const int32_t ft4 = 4 * shell::FrameTime();
    for (int i = 0; i < 3; ++i) {
        int32_t step = MultiplyFixed(ft4, w.RecoilCurrent[i]);
        const int32_t rem = w.RecoilRemaining[i];
        if ((rem >= 0 && step > rem) || (rem < 0 && step < rem)) step = rem;
        w.RecoilRemaining[i] -= step;
        if (step == 0) continue;
        if (i == 0) {
            int32_t pitch = PlayerViewPitch() + step;
            const int32_t wrapped = pitch & 4095;
            // Angles have 4096 units to the turn, and the view may point from 3200 up through 0 to
            // 1024. A sum inside the gap is set to the 3200 end, the one that the negative pitch
            // kicks run towards: 3210 with a step of -78 gives 3132 and becomes 3200.
            if (wrapped > 1024 && wrapped < 3200) pitch = 3200;
            SetPlayerViewPitch(pitch & 4095);
        } else if (i == 1) {
            world::StrategyBlock* player = PlayerStrategyBlock();
            if (player != nullptr && player->DynPtr != nullptr) {
                world::DYNBLOCK* d = player->DynPtr;
                // The mask wraps negative sums as well: 10 - 78 becomes 4028. The orientation
                // matrix must be rebuilt right after, or it would disagree with the angles.
                d->OrientEuler.y = (d->OrientEuler.y + step) & 4095;
                shell::CreateEulerMatrix(d->OrientEuler, d->OrientMat);
                shell::TransposeMatrix(d->OrientMat);
            }
        }
    }
}

// While firing, this caps the burst count and keeps the firing sound going. In its other states it
// lets the spin decay, drops the recoil and chooses a sound by comparing the spin with the
// previous value. That value is saved last because both the sound choice and the barrel speed
// depend on the old one.
void UpdateMinigun(PlayerStatus*, PlayerWeaponSlot* slot) {
    WeaponWideState& w = W();
    if (slot->State == kWeaponPrimaryFiring) {
        SetPlayerWeaponBurstCount(std::min(PlayerWeaponBurstCount(), 25));
        if (WeaponSoundPlaying() != kSoundMinigunFire) {
            sound::Sound_StopHandle(&WeaponSound());
            PlayWeaponSound(kSoundMinigunFire, "elh");
        }
    } else {
        w.MinigunSpin = std::max(0, w.MinigunSpin - 8 * shell::FrameTime());
        // A count of -1 marks that no burst is running, and the fire routines turn it back into 0
        // before adding rounds. A count that is already 0 is left alone.
        if (PlayerWeaponBurstCount() != 0) SetPlayerWeaponBurstCount(-1);
        ClearMinigunRecoil();
        const int32_t playing = WeaponSoundPlaying();
        if (w.MinigunSpin == 0) {
            // With the barrels stopped, a spin-down sound may play to its end; another sound on
            // the handle is cut off.
            if (playing != kSoundMinigunSpinDown && playing >= 0) sound::Sound_StopHandle(&WeaponSound());
        } else if (w.MinigunSpin >= w.MinigunPreviousSpin) {
            // The decay has already been taken off, so a spin that has not dropped since the last
            // update is being driven by SpinUpOnGround.
            if (playing != kSoundMinigunSpinning) {
                sound::Sound_StopHandle(&WeaponSound());
                PlayWeaponSound(kSoundMinigunSpinning, "elh");
            }
        } else if (playing != kSoundMinigunSpinDown) {
            sound::Sound_StopHandle(&WeaponSound());
            PlayWeaponSound(kSoundMinigunSpinDown, "eh");
        }
    }
    FollowSpinWithBarrels();
    WorkOffRecoil();
    w.MinigunPreviousSpin = w.MinigunSpin;
}

void MinigunChangeRequested(PlayerStatus*, PlayerWeaponSlot* slot) {
    WeaponWideState& w = W();
    w.MinigunSpin = std::max(0, w.MinigunSpin - 8 * shell::FrameTime());
    // The timer is rewritten on each call, 1.0 while spin is left and 0 once it is gone, so the
    // length of this state follows the barrels instead of a fixed duration.
    slot->StateTimer = w.MinigunSpin > 0 ? kFixedOne : 0;
    if (w.MinigunSpin > 0 && WeaponSoundPlaying() != kSoundMinigunSpinDown) {
        sound::Sound_StopHandle(&WeaponSound());
        PlayWeaponSound(kSoundMinigunSpinDown, "eh");
    }
    FollowSpinWithBarrels();
    w.MinigunPreviousSpin = w.MinigunSpin;
}

// Clears what an earlier use left behind, so the gun starts with still barrels and no kick. The
// looping subtype 2 is started here because FollowSpinWithBarrels only sets its speed and playing
// flag and selects no sequence; GetMinigunSpinForNetwork also tests for that subtype.
void MinigunRaised(PlayerStatus*, PlayerWeaponSlot*) {
    WeaponWideState& w = W();
    SetPlayerWeaponBurstCount(-1);
    w.MinigunSpin = w.MinigunPreviousSpin = 0;
    ClearMinigunRecoil();
    PlayModelSequence(kMarineSequence, 2, kFixedOne, true);
}

void MinigunRaising(PlayerStatus*, PlayerWeaponSlot* slot) {
    SetPlayerWeaponBurstCount(-1);
    if (StateEntered(slot)) sound::Sound_Play(kSoundMinigunRaise, "h");
}

// ---- Pistols ----

// Lowering one pistol weapon hands its rounds to the other.
void ShareRoundsToPair(PlayerStatus* status, const PlayerWeaponSlot* pistol) {
    for (PlayerWeaponSlot& pair : status->WeaponSlot) {
        if (pair.WeaponId != kWeaponTwoPistols) continue;
        // The shift keeps only whole rounds from the 16.16 magazine count. Both magazines of the
        // pair are emptied before the split so that the reloads fill them from the new spares and
        // nothing is counted twice. An odd round goes to the primary side: 5 loaded and 10 spare
        // make 15, split into 8 and 7.
        const int32_t n = (pistol->PrimaryRounds >> 16) + pistol->PrimarySpare;
        pair.PrimaryRounds = pair.SecondaryRounds = 0;
        pair.PrimarySpare = n - n / 2;
        pair.SecondarySpare = n / 2;
        ReloadMagazine(&pair);
        ReloadSecondaryMagazine(&pair);
    }
}

// Reverses ShareRoundsToPair: both magazines and both spares are pooled as the pistol's spare
// rounds, and the reload fills its magazine from them. The pistol's old counts are replaced, not
// added to, since the two weapons carry the same rounds in turn.
void ShareRoundsToPistol(PlayerStatus* status, const PlayerWeaponSlot* pair) {
    for (PlayerWeaponSlot& pistol : status->WeaponSlot) {
        if (pistol.WeaponId != kWeaponPistol) continue;
        pistol.PrimaryRounds = 0;
        pistol.PrimarySpare = (pair->PrimaryRounds >> 16) + (pair->SecondaryRounds >> 16) + pair->PrimarySpare +
                              pair->SecondarySpare;
        ReloadMagazine(&pistol);
    }
}

// Used for either pistol of the pair, and always with PrimaryAmmo. The line of fire is updated
// right before the shot because FirePairedPistol has just changed MuzzleSection. The round itself
// has already been taken off by the caller.
void FirePistolRound(PlayerWeaponSlot* slot) {
    const WeaponTemplate* t = SlotTemplate(slot);
    if (t == nullptr) return;
    UpdatePlayerLineOfFire(t, slot);
    FireRounds(t->PrimaryAmmo, 1);
}

// A missing model or a sequence not yet added counts as not running, so the very first shot is not
// held back.
bool DeltaRunning(const char* name) {
    const world::HModelController* m = WeaponModel();
    const world::DeltaSequence* d = m != nullptr ? world::FindDeltaSequence(m, name) : nullptr;
    return d != nullptr && !world::DeltaSequenceComplete(d);
}

// Adds the named sequence only when the model lacks it and restarts it in either case, so one that
// has played out runs again. Its length of kFixedOne / 4 also limits how fast each pistol can
// fire, because FirePairedPistol waits on DeltaRunning.
void RestartDelta(const char* name, int32_t subtype) {
    world::HModelController* m = WeaponModel();
    if (m == nullptr) return;
    world::DeltaSequence* d = world::FindDeltaSequence(m, name);
    if (d == nullptr) d = world::AddDeltaSequence(m, name, kMarineSequence, subtype, kFixedOne / 4);
    if (d == nullptr) return;
    world::RestartDeltaSequence(d, kMarineSequence, subtype, kFixedOne / 4);
    world::SetDeltaSequenceActive(d, 1);
}

// ---- Cudgel ----

void CudgelSwing(PlayerStatus* status, PlayerWeaponSlot* slot) {
    WeaponWideState& w = W();
    world::HModelController* m = WeaponModel();
    const bool swinging = ModelPlays(kMarineSequence, 2) || ModelPlays(kMarineSequence, 6);
    if (!swinging) {
        const bool has2 = m != nullptr && world::HModelSequenceExists(m, kMarineSequence, 2);
        const bool has6 = m != nullptr && world::HModelSequenceExists(m, kMarineSequence, 6);
        // With both swings on the model, subtype 2 is taken about two times in three: the first
        // draw picks it in roughly 33% of cases, and the second in half of the rest. Without
        // subtype 6 it is the only choice.
        const bool first = ((shell::FastRandom() & 0xffff) < 21645 && has2) || (shell::FastRandom() & 0xffff) > 32766 || !has6;
        PlayModelSequence(kMarineSequence, first ? 2 : 6, 0, false);
        // Encodes the swing and the stance: 0 or 1 for subtype 2, 2 or 3 for subtype 6, the odd
        // value when crouched. It goes back to -1 when the swing ends.
        w.AttackRequest = (first ? 0 : 2) + (status->Crouched ? 1 : 0);
    }
    // Ties the length of the attack to the animation: the timer is topped up while the swing runs
    // and zeroed when it is complete. Without a model the attack ends at once.
    if (m != nullptr && !world::HModelAnimationComplete(m)) {
        slot->StateTimer = kFixedOne / 2;
    } else {
        slot->StateTimer = 0;
        w.AttackRequest = -1;
    }
    // The blow is struck on an event in the animation, so it lands at the point of the swing that
    // the model marks, not when the key goes down. The radius of 2500 applies only if the ammo has
    // no template.
    if (ModelEvents() != 0) {
        const DamageProfile p = AmmoProfile(kCudgelAmmo);
        const AmmoTemplate* a = GetAmmoTemplate(kCudgelAmmo);
        MeleeAttackInCone(&p, kFixedOne, a != nullptr ? a->AreaRadius : 2500);
        sound::PlayCudgelSwingSound();
        SetWeaponMeleeHitCount(WeaponMeleeHitCount() + 1);
    }
}

// ---- The HUD model animations, one function per weapon ----

void AnimateBurstRifle(PlayerStatus*, PlayerWeaponSlot* slot) {
    switch (slot->State) {
        case kWeaponIdle: IdleAndFidget(slot); break;
        case kWeaponSecondaryRecovery: StartOnEntry(slot, 6, kFixedOne); break;
        case kWeaponReloading: StartOnEntry(slot, 1, kFixedOne); break;
        case kWeaponRaising: StartOnEntry(slot, 3, kFixedOne / 8); break;
        case kWeaponLowering: StartOnEntry(slot, 4, kFixedOne / 8); break;
        default: break;
    }
}

void AnimateTrackingOrFlamer(PlayerStatus*, PlayerWeaponSlot* slot) {
    // FlameTimer is passed to the flame particles, so clearing it outside the firing state makes
    // each burst begin from zero.
    if (slot->State != kWeaponPrimaryFiring) W().FlameTimer = 0;
    switch (slot->State) {
        case kWeaponPrimaryFiring:
            if (!ModelPlays(kMarineSequence, 2)) TweenModelSequence(kFixedOne / 16, kMarineSequence, 2, 0, true);
            break;
        // The sequence is a sixteenth shorter than the state, so it is finished before the state
        // runs out; lowering does the same.
        case kWeaponReloading: StartOnEntry(slot, 1, StateDuration(slot, kWeaponReloading) - kFixedOne / 16); break;
        case kWeaponRaising: StartOnEntry(slot, 3, StateDuration(slot, kWeaponRaising)); break;
        case kWeaponLowering: StartOnEntry(slot, 4, StateDuration(slot, kWeaponLowering) - kFixedOne / 16); break;
        default: IdleAndFidget(slot); break;
    }
}

void AnimateRocketLauncher(PlayerStatus*, PlayerWeaponSlot* slot) {
    switch (slot->State) {
        case kWeaponIdle: IdleAndFidget(slot); break;
        case kWeaponPrimaryFiring: StartOnEntry(slot, 0, 0); break;
        case kWeaponPrimaryRecovery: StartOnEntry(slot, 2, kFixedOne / 6); break;
        case kWeaponReloading: StartOnEntry(slot, 1, kFixedOne * 3 / 2); break;
        case kWeaponRaising: StartOnEntry(slot, 3, kFixedOne); break;
        case kWeaponLowering: StartOnEntry(slot, 4, kFixedOne); break;
        default: break;
    }
}

void AnimateGrenadeLauncher(PlayerStatus*, PlayerWeaponSlot* slot) {
    // Multiplying before dividing gives 87381, which is 1.333 in 16.16; dividing 4 by 3 first
    // would truncate to 1.
    constexpr int32_t k133 = kFixedOne * 4 / 3;
    switch (slot->State) {
        case kWeaponIdle: IdleAndFidget(slot); break;
        case kWeaponPrimaryFiring:
            if (W().GrenadeSections[0] != nullptr) W().GrenadeSections[0]->SectionFlags |= world::kSectionRemoved;
            StartOnEntry(slot, 0, 0);
            break;
        case kWeaponPrimaryRecovery: StartOnEntry(slot, 2, k133); break;
        case kWeaponSecondaryRecovery:
        case kWeaponReloading:
            StartOnEntry(slot, 1, k133);
            // The magazine is filled on an event in the reload animation, not at the start of the
            // state. A change of grenade kind comes through here too, because
            // SelectNextGrenadeLoad enters the secondary recovery state.
            if (ModelEvents() != 0 && slot->PrimarySpare > 0) ReloadMagazine(slot);
            break;
        case kWeaponRaising: StartOnEntry(slot, 3, kFixedOne / 3); break;
        case kWeaponLowering: StartOnEntry(slot, 4, kFixedOne / 3); break;
        default: break;
    }
    ShowGrenadeLoad(slot);
}

// Finds the six sections by name once, so that ShowGrenadeLoad can switch them on each update
// without a search. A section that was not found stays null and is skipped there.
void GrenadeLauncherSetup(PlayerWeaponSlot*) {
    static constexpr const char* kNames[6] = {"bulletF", "bulletA", "bulletB", "bulletC", "bulletD", "bulletE"};
    for (int i = 0; i < 6; ++i) W().GrenadeSections[i] = WeaponModelSection(kNames[i]);
}

void AnimateCudgel(PlayerStatus* status, PlayerWeaponSlot* slot) {
    switch (slot->State) {
        case kWeaponPrimaryFiring:
        case kWeaponSecondaryFiring: CudgelSwing(status, slot); break;
        case kWeaponRaising: StartOnEntry(slot, 3, 0); break;
        case kWeaponLowering: StartOnEntry(slot, 4, 0); break;
        default: IdleAndFidget(slot); break;
    }
}

void AnimatePistol(PlayerStatus* status, PlayerWeaponSlot* slot) {
    switch (slot->State) {
        case kWeaponIdle:
            // With an empty magazine no idle is started, so the model keeps the pose that the last
            // sequence left.
            if (slot->PrimaryRounds != 0) IdleAndFidget(slot, 2 * kFixedOne);
            break;
        case kWeaponPrimaryFiring:
        case kWeaponSecondaryFiring:
            if (StateEntered(slot)) {
                if (world::HModelController* m = WeaponModel()) world::RemoveDeltaSequence(m, "StockBack");
                PlayModelSequence(kMarineSequence, slot->PrimaryRounds == 0 ? 6 : 2, kFixedOne / 64, false);
                EjectCaseFromSection(WeaponModel(), "Dum R Pistol round");
            }
            break;
        case kWeaponReloading: StartOnEntry(slot, 1, StateDuration(slot, kWeaponReloading) - kFixedOne / 16); break;
        case kWeaponRaising: StartOnEntry(slot, 3, 0); break;
        case kWeaponLowering:
            if (StateEntered(slot)) ShareRoundsToPair(status, slot);
            StartOnEntry(slot, 4, 0);
            break;
        default: break;
    }
}

void AnimateTwoPistols(PlayerStatus* status, PlayerWeaponSlot* slot) {
    switch (slot->State) {
        case kWeaponIdle: IdleAndFidget(slot, 2 * kFixedOne); break;
        case kWeaponPrimaryFiring:
        case kWeaponSecondaryFiring:
            if (StateEntered(slot)) {
                const bool right = W().SideFlag == 0;
                // FirePairedPistol takes the round off and sets SideFlag before it enters the
                // firing state. SideFlag therefore names the pistol being shown, and a count of
                // zero means this was its last round, which has its own subtype.
                const bool empty = right ? slot->PrimaryRounds == 0 : slot->SecondaryRounds == 0;
                PlayModelSequence(kMarineSequence, right ? (empty ? 8 : 2) : (empty ? 9 : 6), kFixedOne / 8, false);
                EjectCaseFromSection(WeaponModel(), right ? "Dum R Pistol round" : "Dum L Pistol round");
            }
            break;
        case kWeaponReloading: StartOnEntry(slot, 1, 0); break;
        case kWeaponRaising: StartOnEntry(slot, 3, 0); break;
        case kWeaponLowering:
            // Runs on entry only, so the rounds change hands once, at the start of the lowering.
            if (StateEntered(slot)) ShareRoundsToPistol(status, slot);
            StartOnEntry(slot, 4, 0);
            break;
        default: break;
    }
}

void AnimateSkeeter(PlayerStatus*, PlayerWeaponSlot* slot) {
    switch (slot->State) {
        case kWeaponIdle: IdleAndFidget(slot); break;
        case kWeaponPrimaryFiring:
            if (world::DisplayBlock* player = world::PlayerDisplayBlock()) render::AttachLightOfKind(player, 2);
            StartOnEntry(slot, 6, 0);
            break;
        case kWeaponPrimaryRecovery:
            if (StateEntered(slot)) {
                sound::Sound_StopHandle(&WeaponSound());
                sound::Sound_Play(kSoundSkeeterLaunch, "h");
                PlayModelSequence(kMarineSequence, 2, 0, false);
                // The round leaves here, on entry to the recovery state. The firing state before
                // it only plays the warm-up sequence and lights the player, and the sound on the
                // weapon handle is stopped before the launch sound starts.
                FireSingleRound(slot);
            }
            break;
        case kWeaponReloading: StartOnEntry(slot, 1, kFixedOne * 3 / 2); break;
        case kWeaponRaising: StartOnEntry(slot, 3, 0); break;
        case kWeaponLowering: StartOnEntry(slot, 4, 0); break;
        default: break;
    }
}

// Row 9 has no model: its change states drive the display block's own shape animation.
void AnimateNoModelRow(PlayerStatus*, PlayerWeaponSlot* slot) {
    world::DisplayBlock* block = PlayerWeaponModelBlock();
    if (block == nullptr) return;
    if (StateEntered(slot)) {
        render::ShapeAnimInstruction change;
        change.FrameTime = 1820;
        change.Flags = slot->State == kWeaponChangeRequested ? 7 : 5;
        // Entry to any state fills in the instruction, but only these three states start it.
        if (slot->State == kWeaponRaising || slot->State == kWeaponLowering || slot->State == kWeaponChangeRequested)
            render::StartDisplayBlockShapeAnim(block, &change);
    }
    if (slot->State == kWeaponRaised) render::UpdateShapeAnimation(block);
}

// Reports success without touching the rounds, because AnimateSkeeter fires the shot and takes the
// round off later.
int32_t FireAlwaysSucceedsSkeeter(PlayerWeaponSlot*) {
    return 1;
}

}  // namespace

GrenadeLauncherState& GetGrenadeLauncherState() {
    return State().launcher;
}

// An unknown id gives index 0, so the result can always be used on the launcher's arrays. A caller
// cannot tell that fallback from a real kind 6.
int GrenadeKindIndex(int32_t ammoId) {
    for (int i = 0; i < 4; ++i)
        if (kGrenadeKinds[i] == ammoId) return i;
    return 0;
}

int32_t TrackingGunMode() {
    return State().trackingMode;
}

// Any non-zero mode is stored as 1 because ToggleTrackingGunMode flips the value with an XOR of 1:
// a stored 2 would alternate with 3 and never reach 0.
void SetTrackingGunMode(int32_t mode) {
    State().trackingMode = mode != 0 ? 1 : 0;
}

int32_t PlayerProjectileCount() {
    return W().ProjectilesThisFrame;
}

// Burns rounds by time and fires whenever the count crosses a whole round. At 0.4 rounds a frame,
// 10.0 falls to 9.6, 9.2 and 8.8; rounded up that is 10, 10 and 9, so the third frame fires one.
// The fraction stays in the slot between frames, which keeps the rate independent of frame length.
// A last remainder of 0.3 still counts as one shot when it drops to 0.
int32_t FireRoundsByRate(PlayerWeaponSlot* slot) {
    const WeaponTemplate* t = SlotTemplate(slot);
    if (t == nullptr) return 0;
    const int32_t before = slot->PrimaryRounds;
    slot->PrimaryRounds = std::max(0, slot->PrimaryRounds - MultiplyFixed(t->FireRate, shell::FrameTime()));
    const int32_t n = Ceil16(before) - Ceil16(slot->PrimaryRounds);
    FireRounds(t->PrimaryAmmo, n);
    return n;
}

int32_t ContinuousFire(PlayerWeaponSlot* slot) {
    // The no-burst mark of -1 has to become 0 first, or the first round of a burst would bring the
    // count to 0 instead of 1.
    if (PlayerWeaponBurstCount() == -1) SetPlayerWeaponBurstCount(0);
    const int32_t n = FireRoundsByRate(slot);
    SetPlayerWeaponBurstCount(PlayerWeaponBurstCount() + n);
    // The result does not depend on n: between two rounds of a slow rate the weapon still counts
    // as firing.
    return 1;
}

// Takes off one whole round and turns a leftover fraction into 0 instead of a negative count. The
// shot is fired without testing the magazine, so the caller must already know that a round is
// loaded.
int32_t FireSingleRound(PlayerWeaponSlot* slot) {
    const WeaponTemplate* t = SlotTemplate(slot);
    if (t == nullptr) return 0;
    slot->PrimaryRounds = std::max(0, slot->PrimaryRounds - kFixedOne);
    FireRounds(t->PrimaryAmmo, 1);
    return 1;
}

int32_t FireSingleSecondaryRound(PlayerWeaponSlot* slot) {
    const WeaponTemplate* t = SlotTemplate(slot);
    if (t == nullptr) return 0;
    slot->SecondaryRounds = std::max(0, slot->SecondaryRounds - kFixedOne);
    FireRounds(t->SecondaryAmmo, 1);
    return 1;
}

int32_t ToggleTrackingGunMode(PlayerWeaponSlot* slot) {
    MarineState& s = State();
    s.trackingMode ^= 1;
    if (const char* text = shell::GetTextString(s.trackingMode ? 1040 : 1041)) PostHUDMessage(text);
    sound::Sound_Play(kSoundTrackingToggle, "h");
    // Leaving for the wait-release state keeps a held key from flipping the mode again on each
    // update.
    SetWeaponState(&GetPlayerStatus(), slot, kWeaponWaitRelease, kFixedOne);
    return 0;
}

int32_t FireFlamethrower(PlayerWeaponSlot* slot) {
    const WeaponTemplate* t = SlotTemplate(slot);
    if (t == nullptr) return 0;
    WeaponWideState& w = W();
    world::HModelController* m = WeaponModel();
    // The model is posed before its block and the muzzle section are read below; otherwise the
    // flame could start from an outdated position.
    if (m != nullptr) world::PROVEHMODEL(m, &w.ModelBlock);
    slot->PrimaryRounds = std::max(0, slot->PrimaryRounds - MultiplyFixed(t->FireRate, shell::FrameTime()));
    // The flame has no separate rounds, so the statistics receive the frame time as the amount
    // fired.
    frontend::AddShotsFired(CurrentSlotIndex(), shell::FrameTime());
    const shell::Matrix3& mm = w.ModelBlock.ObMatrix;
    const shell::Vector3 base = w.ModelBlock.ObWorld;
    // Starts at the model's origin and adds 200 along the matrix's third row, 50 along the second
    // and 200 along the first, which gives a point that stays fixed to the gun however it is
    // turned.
    shell::Vector3 from{base.x + MultiplyFixed(mm.m31, 200) + MultiplyFixed(mm.m21, 50) + MultiplyFixed(mm.m11, 200),
                        base.y + MultiplyFixed(mm.m32, 200) + MultiplyFixed(mm.m22, 50) + MultiplyFixed(mm.m12, 200),
                        base.z + MultiplyFixed(mm.m33, 200) + MultiplyFixed(mm.m23, 50) + MultiplyFixed(mm.m13, 200)};
    const int32_t aim = PlayerLineOfFire().Distance;
    // The blend toward the muzzle needs the section; a model without one flames from the model alone.
    if (w.MuzzleSection != nullptr && m != nullptr) {
        const shell::Vector3 muzzle = w.MuzzleSection->WorldPosition;
        if (aim > 2500) {
            from = muzzle;
        } else {
            // Close targets are flamed from the point on the model and far ones from the muzzle,
            // with a blend between. Up to 1600 f is 0, at 2050 it is 450 / 900 = 0.5, and at 2500
            // it reaches 1.0, so the origin does not jump where the branch above takes over.
            const int32_t f = std::min(kFixedOne, DivideFixed(std::max(0, aim - 1600), 900));
            from = {MultiplyFixed(from.x, kFixedOne - f) + MultiplyFixed(muzzle.x, f),
                    MultiplyFixed(from.y, kFixedOne - f) + MultiplyFixed(muzzle.y, f),
                    MultiplyFixed(from.z, kFixedOne - f) + MultiplyFixed(muzzle.z, f)};
        }
    }
    objects::EmitFlamethrowerParticles(from, {0, 0, 0}, mm, 0, w.FlameTimer);
    return 1;
}

int32_t FireMinigun(PlayerWeaponSlot* slot) {
    WeaponWideState& w = W();
    SpinUpOnGround();
    // No round leaves until the barrels reach full spin. Until then the burst count and recoil are
    // kept at zero, so the first real shot starts a fresh burst.
    if (w.MinigunSpin < kMinigunFullSpin) {
        SetPlayerWeaponBurstCount(0);
        ClearMinigunRecoil();
        return 0;
    }
    // Without this cap the spin would keep growing while the trigger is held and take longer to
    // run down. UpdateMinigun takes nothing off in the firing state, so a burst begun on the
    // ground keeps its full spin in the air.
    w.MinigunSpin = kMinigunFullSpin;
    const int32_t n = FireRoundsByRate(slot);
    SetPlayerWeaponBurstCount(std::max(0, PlayerWeaponBurstCount()) + n);
    world::StrategyBlock* player = PlayerStrategyBlock();
    if (player != nullptr && player->DynPtr != nullptr) {
        world::DYNBLOCK* d = player->DynPtr;
        // Only a player who is already moving is pushed back, so firing from a standstill does not
        // make him slide. The push runs against the model's third matrix row and scales with the
        // frame time, which keeps its total independent of the frame rate.
        if (d->LinVelocity.x != 0 || d->LinVelocity.y != 0 || d->LinVelocity.z != 0) {
            const int32_t push = MultiplyFixed(-36000, shell::FrameTime());
            const shell::Matrix3& mm = w.ModelBlock.ObMatrix;
            d->LinImpulse.x += MultiplyFixed(mm.m31, push);
            d->LinImpulse.y += MultiplyFixed(mm.m32, push);
            d->LinImpulse.z += MultiplyFixed(mm.m33, push);
        }
    }
    // The pitch and yaw kicks are drawn separately, each from -78 to -141. They replace what is
    // left of the previous kick instead of adding to it, and they are set on every call at full
    // spin, even when no round fell due.
    w.RecoilCurrent[0] = w.RecoilRemaining[0] = -(shell::FastRandom() & 63) - 78;
    w.RecoilCurrent[1] = w.RecoilRemaining[1] = -(shell::FastRandom() & 63) - 78;
    w.RecoilCurrent[2] = w.RecoilRemaining[2] = 300;
    return 1;
}

// Adds spin in the same way as FireMinigun but fires nothing. It returns 1 while the spin is held
// at full and 0 on the way there, when the burst count and recoil are also cleared.
int32_t SpinDownMinigun() {
    WeaponWideState& w = W();
    SpinUpOnGround();
    if (w.MinigunSpin >= kMinigunFullSpin) {
        w.MinigunSpin = kMinigunFullSpin;
        return 1;
    }
    SetPlayerWeaponBurstCount(0);
    ClearMinigunRecoil();
    return 0;
}

// A result of -1 means that the minigun is not in hand or its barrel sequence is not on the model,
// which keeps it distinct from 0, a minigun with still barrels.
int32_t GetMinigunSpinForNetwork() {
    const PlayerWeaponSlot* slot = CurrentWeaponSlot(&GetPlayerStatus());
    if (slot == nullptr || slot->WeaponId != kWeaponMinigun || !ModelPlays(kMarineSequence, 2)) return -1;
    return W().MinigunSpin;
}

int32_t SelectNextGrenadeLoad(PlayerWeaponSlot* slot) {
    GrenadeLauncherState& g = State().launcher;
    StoreSlotIntoLoad(slot);
    // The kinds run 6, 10, 11 and back to 6; any other loaded kind leads to 10.
    auto next = [](int32_t k) { return k == 10 ? 11 : k == 11 ? 6 : 10; };
    int32_t kind = g.LoadedAmmo;
    for (int i = 0; i < 3; ++i) {
        kind = next(kind);
        // Coming back to the loaded kind means that no other kind has rounds. A loaded kind
        // outside the ring never matches here, and the limit of three tries ends the loop instead.
        if (kind == g.LoadedAmmo) return 0;
        if (!KindEligible(kind)) continue;
        LoadKindIntoSlot(slot, kind);
        const int32_t text = kind == 6 ? 1209 : kind == 10 ? 1215 : 1216;
        if (const char* s = shell::GetTextString(text)) PostHUDMessage(s);
        SetWeaponState(&GetPlayerStatus(), slot, kWeaponSecondaryRecovery, kFixedOne);
        return 1;
    }
    return 0;
}

// Unlike SelectNextGrenadeLoad, this tries the other kinds in a fixed order with the lowest id
// first, posts no message and leaves the weapon state alone. With 11 loaded, 6 is tried before 10.
// If neither has rounds, the slot stays as it was.
void CycleGrenadeLoad(PlayerWeaponSlot* slot) {
    GrenadeLauncherState& g = State().launcher;
    int32_t choice[2] = {0, 0};
    switch (g.LoadedAmmo) {
        case 6: choice[0] = 10; choice[1] = 11; break;
        case 10: choice[0] = 6; choice[1] = 11; break;
        case 11: choice[0] = 6; choice[1] = 10; break;
        default: return;
    }
    for (int32_t kind : choice) {
        if (KindEligible(kind)) {
            LoadKindIntoSlot(slot, kind);
            return;
        }
    }
}

void ShowGrenadeLoad(PlayerWeaponSlot* slot) {
    WeaponWideState& w = W();
    const int32_t whole = slot->PrimaryRounds >> 16;
    for (int i = 0; i < 6; ++i) {
        world::HModelSection* s = w.GrenadeSections[i];
        if (s == nullptr) continue;
        // A section stays visible when its index is not above the whole rounds: with 3 rounds,
        // sections 0 to 3 show and 4 and 5 are removed.
        if (whole < i) {
            s->SectionFlags |= world::kSectionRemoved;
        } else {
            s->SectionFlags &= ~world::kSectionRemoved;
        }
    }
    // AnimateGrenadeLauncher ends each call here, so the stored loads follow the slot through
    // shots and reloads.
    StoreSlotIntoLoad(slot);
}

int32_t FirePairedPistol(PlayerWeaponSlot* slot) {
    WeaponWideState& w = W();
    PlayerStatus& status = GetPlayerStatus();
    // Records only which key asked, so that the slot enters the matching firing state; the choice
    // of pistol does not depend on it. With both keys down the primary one counts.
    const bool secondaryKey = (status.RequestFlags & kRequestSecondaryFire) && !(status.RequestFlags & kRequestPrimaryFire);
    int side = -1;
    // The pistols alternate; the one that fired last must finish its recoil first.
    if (w.SideFlag == 0) {
        // A SideFlag of 0 means that the right pistol fired last, so it is the left one's turn
        // once its own FireLeft has finished. The right may fire again only if the left magazine
        // is empty and FireRight is done. The other branch mirrors this.
        if (DeltaRunning("FireLeft")) return 0;
        if (slot->SecondaryRounds != 0) {
            side = 1;
        } else if (!DeltaRunning("FireRight") && slot->PrimaryRounds != 0) {
            side = 0;
        }
    } else {
        if (DeltaRunning("FireRight")) return 0;
        if (slot->PrimaryRounds != 0) {
            side = 0;
        } else if (!DeltaRunning("FireLeft") && slot->SecondaryRounds != 0) {
            side = 1;
        }
    }
    if (side < 0) return 0;
    if (side == 0) {
        slot->PrimaryRounds = std::max(0, slot->PrimaryRounds - kFixedOne);
        w.MuzzleSection = WeaponModelSection("Dum Flash");
        RestartDelta("FireRight", 2);
    } else {
        slot->SecondaryRounds = std::max(0, slot->SecondaryRounds - kFixedOne);
        w.MuzzleSection = WeaponModelSection("Dum Flash L");
        RestartDelta("FireLeft", 6);
    }
    w.SideFlag = side;
    // The state follows SideFlag because AnimateTwoPistols reads that flag when it sees the new
    // state.
    SetWeaponState(&status, slot, secondaryKey ? kWeaponSecondaryFiring : kWeaponPrimaryFiring, kFixedOne);
    FirePistolRound(slot);
    return 1;
}

int32_t IsPlayerFiringPistol() {
    const PlayerWeaponSlot* slot = CurrentWeaponSlot(&GetPlayerStatus());
    const world::HModelController* m = WeaponModel();
    // Subtype 7 on the model counts as firing whatever the weapon or its state, and it is the only
    // way that the pair of pistols can give 1 here.
    if (m != nullptr && m->SequenceSubtype == 7) return 1;
    return (slot != nullptr && slot->WeaponId == kWeaponPistol &&
            (slot->State == kWeaponPrimaryFiring || slot->State == kWeaponSecondaryFiring))
               ? 1
               : 0;
}

void EjectCaseFromSection(world::HModelController* model, const char* sectionName) {
    if (model == nullptr || model->RootSection == nullptr) return;
    const world::HModelSection* s = world::GetSectionByName(model->RootSection, sectionName);
    if (s == nullptr) return;
    const shell::EulerAngles rotation{0, (shell::FastRandom() & 4095) * 4, 0};
    // Given in the section's own axes; EjectShellCase turns it by the section's orientation. The
    // two random parts act as bit masks, so they run from 0 down to -1000 and -2000 in uneven
    // steps.
    const shell::Vector3 velocity{-(shell::FastRandom() & 1000), -(shell::FastRandom() & 2000), 6000};
    EjectShellCase("Pistol case", s->WorldPosition, s->WorldOrientation, rotation, velocity, 4 * kFixedOne);
}

void EjectShellCase(const char* shapeName, const shell::Vector3& position, const shell::Matrix3& orientation,
                    const shell::EulerAngles& rotation, const shell::Vector3& velocity, int32_t life) {
    // A case is mere decoration, so above these counts of active blocks it is skipped and leaves
    // the remaining blocks to other objects.
    if (world::NumActiveDisplayBlocks() > 745 || world::NumActiveStrategyBlocks() > 995) return;
    world::DisplayBlock* block = world::SpawnObjectOfKind(kFragmentKind, position);
    if (block == nullptr || block->SBptr == nullptr) return;
    world::StrategyBlock* sb = block->SBptr;
    world::SetShapeReferenceByName(nullptr, shapeName);
    auto* data = static_cast<int32_t*>(shell::AllocateMem(sizeof(int32_t)));
    world::DYNBLOCK* dyn = world::AllocateDynamicsBlock(4);
    // Either allocation can fail alone. The one that succeeded is freed here because the strategy
    // block does not hold it yet, and the block itself is flagged for destruction so that no
    // half-built case remains.
    if (data == nullptr || dyn == nullptr) {
        if (data != nullptr) shell::DeallocateMem(data);
        if (dyn != nullptr) world::DeallocateDynamicsBlock(dyn);
        world::FlagStrategyBlockForDestruction(sb);
        return;
    }
    *data = life;
    // The behaviour data of a case is a single int32 with its life. From here on the strategy
    // block holds both allocations.
    sb->BehaviourData = data;
    sb->DynPtr = dyn;
    // Previous and current placement start out equal, so the first update does not see a jump from
    // some other place.
    dyn->Position = dyn->PrevPosition = position;
    dyn->OrientMat = dyn->PrevOrientMat = orientation;
    shell::MatrixToEuler(orientation, dyn->OrientEuler);
    dyn->PrevOrientEuler = dyn->OrientEuler;
    shell::Vector3 v = velocity;
    shell::RotateVector(v, orientation);
    dyn->LinVelocity = v;
    dyn->AngularVelocity = rotation;
}

// Writes only the hooks that a weapon uses. Other hooks, such as the flamethrower's SecondaryFire,
// and the rows of weapons not listed keep what they had.
void AttachMarineWeaponRoutines(int32_t weaponId, WeaponTemplate& row) {
    switch (weaponId) {
        case kWeaponBurstRifle:
            row.PrimaryFire = ContinuousFire;
            row.SecondaryFire = FireSingleSecondaryRound;
            SetAllStateFunctions(row, AnimateBurstRifle);
            break;
        case kWeaponTrackingGun:
            row.PrimaryFire = ContinuousFire;
            row.SecondaryFire = ToggleTrackingGunMode;
            SetAllStateFunctions(row, AnimateTrackingOrFlamer);
            break;
        case kWeaponFlamethrower:
            row.PrimaryFire = FireFlamethrower;
            SetAllStateFunctions(row, AnimateTrackingOrFlamer);
            break;
        case kWeaponRocketLauncher:
            row.PrimaryFire = FireSingleRound;
            SetAllStateFunctions(row, AnimateRocketLauncher);
            break;
        case kWeaponGrenadeLauncher:
            row.PrimaryFire = FireSingleRound;
            row.SecondaryFire = SelectNextGrenadeLoad;
            row.SetupHook = GrenadeLauncherSetup;
            SetAllStateFunctions(row, AnimateGrenadeLauncher);
            break;
        case kWeaponMinigun:
            row.PrimaryFire = FireMinigun;
            // These states share UpdateMinigun so that the spin, sound and barrels are kept up
            // outside firing too; the three states set below have routines of their own.
            for (int s : {0, 1, 2, 3, 4, 5, 6, 9, 10}) row.StateFunction[s] = UpdateMinigun;
            row.StateFunction[kWeaponRaising] = MinigunRaising;
            row.StateFunction[kWeaponRaised] = MinigunRaised;
            row.StateFunction[kWeaponChangeRequested] = MinigunChangeRequested;
            break;
        case kWeaponNoModel9:
            row.PrimaryFire = FireRoundsByRate;
            SetAllStateFunctions(row, AnimateNoModelRow);
            break;
        // No fire routine is set here, because CudgelSwing runs the whole attack from the state
        // function.
        case kWeaponCudgel: SetAllStateFunctions(row, AnimateCudgel); break;
        case kWeaponPistol:
            row.PrimaryFire = FireSingleRound;
            row.SecondaryFire = FireSingleRound;
            SetAllStateFunctions(row, AnimatePistol);
            break;
        case kWeaponSkeeter:
            row.PrimaryFire = FireAlwaysSucceedsSkeeter;
            SetAllStateFunctions(row, AnimateSkeeter);
            break;
        case kWeaponTwoPistols:
            row.PrimaryFire = FirePairedPistol;
            row.SecondaryFire = FirePairedPistol;
            SetAllStateFunctions(row, AnimateTwoPistols);
            break;
        default: break;
    }
}

// Drops the stored grenade loads and the tracking mode together. The WeaponWide() values are not
// touched; MinigunRaised, for one, clears the spin and recoil itself.
void ResetMarineWeapons() {
    State() = MarineState{};
}

}  // namespace kov::player

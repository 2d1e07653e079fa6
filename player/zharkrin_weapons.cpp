/*
 * Supplies the fire routines and per-state functions of six weapons, which
 * AttachZharkrinWeaponRoutines plugs into their template rows by weapon id. Fire routines check
 * and pay field charge where the weapon costs any, and return 1 or 0 for success; state functions
 * pick model sequences and often act only when the model raises an event. The weapon-wide Working
 * profile is shared by the armblade and the shoulder cannon. ArmbladeCharge must run before
 * ArmbladeStrike, which reads the steps it counted. A spear shot can pass through
 * HandleSpeargunImpact to MakeSpear, which leaves a spear object in the world.
 */
#include "player/zharkrin_weapons.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "net/object_messages.h"
#include "frontend/statistics_counters.h"
#include "npc/ai_support.h"
#include "objects/explosions.h"
#include "objects/projectiles.h"
#include "player/hit_location.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/targeting.h"
#include "player/vrask_attacks.h"
#include "player/weapon_state.h"
#include "render/decals.h"
#include "render/frame_render.h"
#include "render/lights.h"
#include "render/view_transform.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "sound/game_sounds.h"
#include "sound/sound_system.h"
#include "sound/voices.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_options.h"
#include "world/hmodel_sections.h"
#include "world/line_of_sight.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

using shell::DivideFixed;
using shell::kFixedOne;
using shell::MultiplyFixed;

constexpr int32_t kZharSequence = 9;
constexpr int32_t kPistolBoltAmmo = 15;
constexpr int32_t kSpearAmmo = 16;
constexpr int32_t kArmbladeAmmo = 14;
constexpr int32_t kArmbladeChargeAmmo = 46;
constexpr int32_t kTrophyAmmo = 56;
constexpr int32_t kSoundCasterCharge = 128;
constexpr int32_t kSoundSpearCarry = 92;
constexpr int32_t kSoundSpearWall = 89;
constexpr int32_t kSoundMedkitHeal = 49;
constexpr int32_t kSpearKind = static_cast<int32_t>(world::BehaviourKind::Spear);
constexpr int32_t kQueenKind = 5;
constexpr int32_t kSentinelKind = 72;

WeaponWideState& W() {
    return WeaponWide();
}

// Takes the amount without checking it, so callers must first make sure that the field charge
// covers it. The same amount goes into the energy statistics, which would drift if the charge were
// lowered directly.
void PayCharge(PlayerStatus* status, int32_t amount) {
    status->FieldCharge -= amount;
    frontend::AddEnergyUsed(amount);
}

// Returns a reference, so callers can test the handle, start a sound into it and stop it, all on
// the one shared handle.
sound::SoundHandle& WeaponSound() {
    return sound::PlayerWeaponSoundHandle();
}

// Tests for any non-zero velocity component, so even a slight drift counts as moving. Without a
// player block or dynamics the answer is false.
bool PlayerMoving() {
    const world::StrategyBlock* p = PlayerStrategyBlock();
    return p != nullptr && p->DynPtr != nullptr &&
           (p->DynPtr->LinVelocity.x != 0 || p->DynPtr->LinVelocity.y != 0 || p->DynPtr->LinVelocity.z != 0);
}

bool PlayerBurning(const PlayerStatus* status) {
    return status->BurnTimer > 0;
}

// Difficulty is clamped to 0..3 before it indexes the table: difficulty 2 reads row 20, and 7 is
// treated as 3. The row holds whole points, so 100 becomes 6553600 in 16.16. UseMedkitHeal
// compares against this same value, so healing and the test for full health agree.
int32_t PlayerFullHealth() {
    static constexpr int32_t kRows[4] = {14, 17, 20, 23};
    const world::NPCData* row = world::FindNPCData(kRows[std::clamp(world::GameState().Difficulty, 0, 3)]);
    return row != nullptr ? row->Health << 16 : 100 * kFixedOne;
}

// Starts the sequence only on the entry frame, so callers can run it every frame without
// restarting the animation.
void StartOnEntry(const PlayerWeaponSlot* slot, int32_t subtype, int32_t length) {
    if (WeaponStateEntered(slot)) PlayModelSequence(kZharSequence, subtype, length, false);
}

// Holds the state's timer at 0.5 until the model's sequence ends.
void HoldUntilSequenceEnds(PlayerWeaponSlot* slot) {
    world::HModelController* m = WeaponModel();
    // The timer is written again on each call, so the state cannot run out before the animation
    // does. With no model it drops to 0 at once, which keeps the weapon from hanging in the state.
    slot->StateTimer = (m != nullptr && !world::HModelAnimationComplete(m)) ? kFixedOne / 2 : 0;
}

// ---- Shoulder cannon ----

void CasterUpkeep(PlayerStatus* status) {
    // Tops the cannon up to its resting level, all or nothing: if the field charge does not cover
    // the whole gap, neither value changes.
    if (status->WeaponCharge >= kCasterRestingLevel) return;
    const int32_t cost = MultiplyFixed(kCasterRestingLevel - status->WeaponCharge, kCasterChargePerUnit);
    if (status->FieldCharge < cost) return;
    PayCharge(status, cost);
    status->WeaponCharge = kCasterRestingLevel;
}

void CasterIdle(PlayerStatus* status, PlayerWeaponSlot* slot) {
    // Because this serves as the cannon's default state function, a cannon left below its resting
    // level is topped up as soon as the field charge allows.
    CasterUpkeep(status);
    ZharkrinIdleWithWalk(status, slot);
    // Ends a charging sound still held in the shared handle when the cannon leaves its charging
    // state.
    sound::Sound_StopHandle(&WeaponSound());
}

void CasterFlag(PlayerStatus*, PlayerWeaponSlot*) {
    if (world::HModelController* m = WeaponModel()) m->ControllerFlags |= world::kHModelPlaying;
    sound::Sound_StopHandle(&WeaponSound());
}

void CasterRelease(PlayerStatus* status, PlayerWeaponSlot* slot) {
    // The entry check makes one release fire one bolt, however long the recovery state lasts.
    if (WeaponStateEntered(slot)) FireShoulderCannon(status, slot);
}

// ---- Speargun, pistol, disc ----

void SpeargunAnimate(PlayerStatus* status, PlayerWeaponSlot* slot) {
    // The recovery and reload sequences are asked for 1/16 shorter than their states: a state of
    // 65536 gets a sequence of 61440. The animation is thus over just before the state changes.
    switch (slot->State) {
        case kWeaponPrimaryRecovery: StartOnEntry(slot, 4, StateDuration(slot, 2) - kFixedOne / 16); break;
        case kWeaponReloading: StartOnEntry(slot, 6, StateDuration(slot, 3) - kFixedOne / 16); break;
        case kWeaponRaising: StartOnEntry(slot, 2, 0); break;
        case kWeaponLowering: StartOnEntry(slot, 3, 0); break;
        default: ZharkrinIdleWithWalk(status, slot); break;
    }
}

// Both fire states share sequence 4, matching the single fire routine that both triggers use.
void PistolAnimate(PlayerStatus* status, PlayerWeaponSlot* slot) {
    switch (slot->State) {
        case kWeaponPrimaryFiring:
        case kWeaponSecondaryFiring: StartOnEntry(slot, 4, 0); break;
        case kWeaponRaising: StartOnEntry(slot, 2, StateDuration(slot, 7)); break;
        case kWeaponLowering: StartOnEntry(slot, 3, StateDuration(slot, 8) - kFixedOne / 16); break;
        default: ZharkrinIdleWithWalk(status, slot); break;
    }
}

// Called from the firing and the recovery state, so an event that arrives just after the state has
// changed still throws the disc. Without an event it does nothing.
void ThrowDiscOnEvent(PlayerWeaponSlot* slot) {
    if (ModelEvents() == 0) return;
    world::HModelSection* disk = WeaponModelSection("disk");
    // The disc in the hand is hidden as the thrown one appears; recovery and reload show it again.
    if (disk != nullptr) disk->SectionFlags |= world::kSectionRemoved;
    // The disc homes on the locked target, if there is one.
    world::DisplayBlock* locked = AutoTargetLocked() ? AutoTarget() : nullptr;
    objects::LaunchThrownDisc(locked != nullptr ? locked->SBptr : nullptr, disk);
    // Rounds are 16.16, so one disc costs kFixedOne, and the floor of 0 keeps the count from going
    // negative.
    slot->PrimaryRounds = std::max(0, slot->PrimaryRounds - kFixedOne);
}

void DiscAnimate(PlayerStatus* status, PlayerWeaponSlot* slot) {
    switch (slot->State) {
        case kWeaponPrimaryFiring:
            StartOnEntry(slot, 1, 0);
            ThrowDiscOnEvent(slot);
            break;
        case kWeaponPrimaryRecovery: {
            // The disc is shown before ThrowDiscOnEvent runs below, so an event in this same frame
            // can hide it again. The other way round, a disc just thrown would still be drawn in
            // the hand.
            if (world::HModelSection* disk = WeaponModelSection("disk")) disk->SectionFlags &= ~world::kSectionRemoved;
            world::HModelController* m = WeaponModel();
            if (m != nullptr && world::HModelAnimationComplete(m)) PlayModelSequence(kZharSequence, 2, 0, false);
            ZharkrinIdleWithWalk(status, slot);
            ThrowDiscOnEvent(slot);
            break;
        }
        case kWeaponReloading:
            StartOnEntry(slot, 3, 0);
            if (world::HModelSection* disk = WeaponModelSection("disk")) disk->SectionFlags &= ~world::kSectionRemoved;
            break;
        case kWeaponRaising: StartOnEntry(slot, 2, 0); break;
        case kWeaponLowering: StartOnEntry(slot, 3, 0); break;
        default: ZharkrinIdleWithWalk(status, slot); break;
    }
}

// Reports success at once and takes nothing; the disc and its round go later, when DiscAnimate
// sees the model's event.
int32_t FireAlwaysSucceedsDisc(PlayerWeaponSlot*) {
    return 1;
}

// ---- Medkit ----

void MedkitHealState(PlayerStatus* status, PlayerWeaponSlot* slot) {
    // The charge was already paid in UseMedkitHeal, so this state only plays out the effects at
    // the moments the model marks.
    EndPlayerCloak(nullptr);
    HoldUntilSequenceEnds(slot);
    const int32_t events = ModelEvents();
    // The event bits are tested separately: 1 puts out the fire and 2 restores health. Both can
    // arrive in the same frame and both then take effect.
    if (events & 1) status->BurnTimer = 0;
    if (events & 2) {
        if (world::StrategyBlock* player = PlayerStrategyBlock()) {
            player->Health = PlayerFullHealth();
            // LastHealth moves with Health, so the jump to full does not leave a difference
            // between the two.
            status->LastHealth = player->Health;
        }
        sound::Sound_StopHandle(&status->VoiceHandle);
        sound::Sound_Play(kSoundMedkitHeal, "hev", &status->VoiceHandle, 127);
        if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer) SetLastVoiceCategory(9);
        sound::SetPlayerNoiseFlag(true);
        SetWorstHitPercent(std::max(WorstHitPercent(), 5 * kFixedOne));
        int32_t back = status->PreviousSlot;
        // After healing, the player goes back to the previous slot. If that is out of range or is
        // the slot in use, the armblade's slot is taken instead, and with no armblade no change is
        // requested.
        if (back < 0 || back >= kMaxPlayerWeaponSlots || back == status->CurrentSlot) {
            back = -1;
            for (int32_t i = 0; i < kMaxPlayerWeaponSlots; ++i)
                if (status->WeaponSlot[i].WeaponId == kWeaponArmblade) back = i;
        }
        if (back >= 0) {
            status->SwitchToSlot = back;
            SetWeaponState(status, slot, kWeaponChangeRequested, kFixedOne);
        }
    }
}

void MedkitExtinguishState(PlayerStatus* status, PlayerWeaponSlot* slot) {
    EndPlayerCloak(nullptr);
    HoldUntilSequenceEnds(slot);
    // Unlike the healing state, any event puts out the fire, and health and the selected slot stay
    // as they are.
    if (ModelEvents() != 0) status->BurnTimer = 0;
}

// ---- Armblade ----

void ArmbladeSwing(PlayerStatus*, PlayerWeaponSlot* slot) {
    world::HModelController* m = WeaponModel();
    // While one of the three swings plays no new one is chosen, so holding the state chains
    // complete swings.
    const bool swinging = ModelPlays(kZharSequence, 4) || ModelPlays(kZharSequence, 5) || ModelPlays(kZharSequence, 7);
    if (!swinging) {
        int32_t sub = 7;
        // The first roll gives sequence 4 in 21645 of 65536 cases, about 33%. The second gives 5
        // in half of the rest, about 33.5%, and 7 takes what remains, so the three are nearly
        // even. If the model lacks 4 or 5 the choice moves on, ending at 7.
        if ((shell::FastRandom() & 0xffff) < 21645 && m != nullptr && world::HModelSequenceExists(m, kZharSequence, 4)) {
            sub = 4;
        } else if ((shell::FastRandom() & 0xffff) < 32767 && m != nullptr &&
                   world::HModelSequenceExists(m, kZharSequence, 5)) {
            sub = 5;
        }
        PlayModelSequence(kZharSequence, sub, 0, false);
        // Maps sequences 4, 5 and 7 to requests 0, 1 and 2.
        W().AttackRequest = sub == 4 ? 0 : sub == 5 ? 1 : 2;
    }
    HoldUntilSequenceEnds(slot);
    if (ModelEvents() != 0) {
        const DamageProfile p = AmmoProfile(kArmbladeAmmo);
        MeleeAttackInCone(&p, kFixedOne, 2500);
        sound::PlayZharkrinPlayerVoice0();
        // The count goes up once per frame with an event, whether or not the cone met anything.
        SetWeaponMeleeHitCount(WeaponMeleeHitCount() + 1);
    }
}

// Winds the blade up and then holds it. Entry resets the timer and the step count, and
// ArmbladeStrike later reads the steps gathered here.
void ArmbladeCharge(PlayerStatus*, PlayerWeaponSlot* slot) {
    WeaponWideState& w = W();
    if (WeaponStateEntered(slot)) {
        PlayModelSequence(kZharSequence, 10, 0, false);
        w.StrikeChargeTimer = 0;
        w.StrikeChargeSteps = 0;
        w.Working = AmmoProfile(kArmbladeChargeAmmo);
        w.Working.DamageFlags &= ~0x200u;
    }
    world::HModelController* m = WeaponModel();
    // A timer of zero or more means the wind-up is still running. Once it is -1 this branch is
    // closed, so the step count stays frozen however long the blade is held.
    if (w.StrikeChargeTimer >= 0) {
        w.StrikeChargeTimer += shell::FrameTime();
        // One step is added per frame with any of the low six event bits set, even if several are
        // set together.
        if (ModelEvents() & 0x3F) ++w.StrikeChargeSteps;
        if (m == nullptr || world::HModelAnimationComplete(m)) {
            // The holding sequence loops, unlike the wind-up, because the player may stay in this
            // state for any length of time.
            PlayModelSequence(kZharSequence, 11, 0, true);
            w.StrikeChargeTimer = -1;
        }
    }
}

void ArmbladeStrike(PlayerStatus*, PlayerWeaponSlot* slot) {
    WeaponWideState& w = W();
    if (WeaponStateEntered(slot)) {
        // The choice hangs on the steps counted in ArmbladeCharge. With none, sequence 14 or 15
        // plays, with request 2 or 3; with one or more, 12 or 13 plays, with request 4 or 5.
        const bool full = w.StrikeChargeSteps == 0;
        const bool rnd = (shell::FastRandom() & 1) != 0;
        PlayModelSequence(kZharSequence, full ? (rnd ? 14 : 15) : (rnd ? 12 : 13), 0, false);
        w.AttackRequest = full ? (rnd ? 2 : 3) : (rnd ? 4 : 5);
        // The profile is read afresh before it is changed, so the halving below starts from the
        // template's amounts and does not build up from one strike to the next.
        w.Working = AmmoProfile(kArmbladeChargeAmmo);
        if (full) {
            w.Working.DamageFlags |= 0x200u;
        } else {
            // Integer division drops the fraction, so 25 becomes 12 and an amount of 1 becomes 0.
            auto half = [](int16_t& a) { a = static_cast<int16_t>(a / 2); };
            half(w.Working.Amount1); half(w.Working.Amount2); half(w.Working.Amount3);
            half(w.Working.Amount4); half(w.Working.Amount5); half(w.Working.Amount6);
            w.Working.DamageFlags &= ~0x200u;
        }
    }
    HoldUntilSequenceEnds(slot);
    if (ModelEvents() == 0) return;
    // Bit 0x200 doubles as the permission to look for a trophy; without it, or with no body in
    // reach, the strike is an ordinary cone attack.
    world::DisplayBlock* trophy = (w.Working.DamageFlags & 0x200u) ? FindTrophyTarget() : nullptr;
    if (trophy != nullptr) {
        auto* model = static_cast<world::HModelController*>(trophy->ObHModel);
        // FindTrophyTarget returns only blocks that passed CanTakeTrophy, which has already
        // checked the model and its "head" section.
        world::HModelSection* head = world::GetSectionByName(model->RootSection, "head");
        const DamageProfile p = AmmoProfile(kTrophyAmmo);
        CauseDamageToHModel(model, trophy->SBptr, &p, kFixedOne, head, nullptr, nullptr, 0);
        sound::SetPlayerNoiseFlag(true);
    } else {
        MeleeAttackInCone(&w.Working, kFixedOne, 2500);
    }
    sound::PlayZharkrinPlayerVoice0();
    SetWeaponMeleeHitCount(WeaponMeleeHitCount() + 1);
}

void ArmRaise(PlayerStatus* status, PlayerWeaponSlot* slot) {
    if (!WeaponStateEntered(slot)) return;
    PlayModelSequence(kZharSequence, 2, kFixedOne / 3, false);
    if (slot->WeaponId == kWeaponArmblade) {
        // Working may still hold a cannon bolt or a charged strike from earlier use. Raising the
        // blade replaces it with profile 17, all amounts at zero and bit 0x200 cleared, so that
        // none of it carries over.
        W().Working = AmmoProfile(17);
        W().Working.Amount1 = W().Working.Amount2 = W().Working.Amount3 = 0;
        W().Working.Amount4 = W().Working.Amount5 = W().Working.Amount6 = 0;
        W().Working.DamageFlags &= ~0x200u;
        sound::Sound_StopHandle(&status->VoiceHandle);
    }
}

void ArmLower(PlayerStatus*, PlayerWeaponSlot* slot) {
    StartOnEntry(slot, 3, kFixedOne / 3);
}

void ArmRaised(PlayerStatus*, PlayerWeaponSlot* slot) {
    if (!WeaponStateEntered(slot)) return;
    if (slot->WeaponId == kWeaponMedkit) {
        // The product is formed before the division: 65536 * 1975 is 129433600, which fits 32
        // bits, and gives 129433, or 1.975. Dividing first would leave just 1.
        PlayModelSequence(kZharSequence, 2, kFixedOne * 1975 / 1000, false);
        sound::Sound_StopHandle(&WeaponSound());
    } else {
        PlayModelSequence(kZharSequence, 2, kFixedOne / 2, false);
    }
}

void ArmChangeRequested(PlayerStatus*, PlayerWeaponSlot* slot) {
    // The medkit gets 1.475 here, which is 96665 in 16.16, against 0.5 for the other weapons.
    StartOnEntry(slot, 3, slot->WeaponId == kWeaponMedkit ? kFixedOne * 1475 / 1000 : kFixedOne / 2);
}

// Must be called after SetAllStateFunctions, which would otherwise overwrite these four states.
void ArmRows(WeaponTemplate& row) {
    row.StateFunction[kWeaponRaising] = ArmRaise;
    row.StateFunction[kWeaponLowering] = ArmLower;
    row.StateFunction[kWeaponRaised] = ArmRaised;
    row.StateFunction[kWeaponChangeRequested] = ArmChangeRequested;
}

}  // namespace

// Shared resting routine: on entry it blends to sequence 0, then movement takes precedence over
// rest, and now and then an idle fidget, sequence 8, is played. Other animate functions fall back
// to it for states they do not handle.
void ZharkrinIdleWithWalk(PlayerStatus*, PlayerWeaponSlot* slot) {
    WeaponWideState& w = W();
    world::HModelController* m = WeaponModel();
    if (m == nullptr) return;
    if (WeaponStateEntered(slot)) {
        TweenModelSequence(kFixedOne / 8, kZharSequence, 0, 0, true);
        w.StateEntered = 0;
        return;
    }
    if (PlayerMoving()) {
        // A model without a walking sequence of its own uses sequence 0, subsequence 0 instead.
        // The ModelPlays tests keep either one from being restarted each frame.
        if (world::HModelSequenceExists(m, kZharSequence, 1)) {
            if (!ModelPlays(kZharSequence, 1)) PlayModelSequence(kZharSequence, 1, 0, true);
        } else if (!ModelPlays(0, 0)) {
            TweenModelSequence(kFixedOne / 8, 0, 0, 0, true);
        }
        return;
    }
    // In this routine StateEntered marks a running fidget: it is set when sequence 8 starts, and
    // while it is set the resting loop does not cut in until the model reports completion.
    if (w.StateEntered) {
        if (world::HModelAnimationComplete(m)) {
            TweenModelSequence(kFixedOne / 4, kZharSequence, 0, 0, true);
            w.StateEntered = 0;
        }
        return;
    }
    if (!ModelPlays(kZharSequence, 0)) PlayModelSequence(kZharSequence, 0, 0, true);
    // A fidget needs the idle state, more than 1.0 on the timer and a roll of one in 256.
    // Resetting the timer puts off the next one.
    if (slot->State == kWeaponIdle && slot->StateTimer > kFixedOne && (shell::FastRandom() & 255) == 0 &&
        world::HModelSequenceExists(m, kZharSequence, 8)) {
        TweenModelSequence(kFixedOne / 4, kZharSequence, 8, 0, false);
        slot->StateTimer = 0;
        w.StateEntered = 1;
    }
}

// The charge is checked before anything is spent, so a refused shot costs nothing and is not
// counted as fired.
int32_t FireZharkrinPistol(PlayerWeaponSlot*) {
    PlayerStatus& status = GetPlayerStatus();
    if (status.FieldCharge < kZharkrinPistolShotCost) return 0;
    PayCharge(&status, kZharkrinPistolShotCost);
    objects::FirePlayerProjectile(kPistolBoltAmmo);
    frontend::AddShotsFired(status.CurrentSlot, 1);
    return 1;
}

// Called repeatedly while the trigger is held, it adds a little charge each time and fires nothing
// itself; the bolt leaves later through CasterRelease. It returns 1 even when no charge could be
// added.
int32_t ChargeShoulderCannon(PlayerWeaponSlot*) {
    PlayerStatus& status = GetPlayerStatus();
    if (!ModelPlays(kZharSequence, 4)) TweenModelSequence(kFixedOne / 16, kZharSequence, 4, 0, false);
    if (status.WeaponCharge >= kFixedOne) {
        sound::Sound_StopHandle(&WeaponSound());
        return 1;
    }
    // The rise is this frame's share of the full charging time. A charging time of zero or less
    // would make the division impossible, so it means a full charge at once.
    int32_t rise = kCasterChargeTime > 0 ? DivideFixed(shell::FrameTime(), kCasterChargeTime) : kFixedOne;
    // Caps the rise at the room left: at a charge of 0.9, a rise of 0.2 is cut to 0.1. The charge
    // thus stops at 1.0, and only what is really added gets paid for.
    rise = std::min(rise, kFixedOne - status.WeaponCharge);
    if (status.FieldCharge > 0) {
        // A second cap, at what the field charge can buy. With 0.5 units' worth left, the rise
        // cannot exceed 0.5.
        rise = std::min(rise, DivideFixed(status.FieldCharge, kCasterChargePerUnit));
    } else {
        rise = 0;
    }
    if (rise > 0) {
        PayCharge(&status, MultiplyFixed(rise, kCasterChargePerUnit));
        status.WeaponCharge += rise;
        // The sound starts only while the handle is empty, so it is not begun anew on each frame
        // of charging.
        if (WeaponSound() == sound::kNoSound) sound::Sound_Play(kSoundCasterCharge, "ehl", &WeaponSound());
    } else {
        sound::Sound_StopHandle(&WeaponSound());
    }
    return 1;
}

// Builds the bolt's damage from two ammo profiles. Below a quarter charge, profile 49 is scaled up
// from zero; above it, a growing share of profile 50 is added to the whole of 49.
DamageProfile ShoulderCannonProfile(int32_t level) {
    const DamageProfile base = AmmoProfile(49);
    DamageProfile p = AmmoProfile(50);
    int16_t* out[6] = {&p.Amount1, &p.Amount2, &p.Amount3, &p.Amount4, &p.Amount5, &p.Amount6};
    const int16_t b[6] = {base.Amount1, base.Amount2, base.Amount3, base.Amount4, base.Amount5, base.Amount6};
    const int16_t e[6] = {p.Amount1, p.Amount2, p.Amount3, p.Amount4, p.Amount5, p.Amount6};
    for (int i = 0; i < 6; ++i) {
        int32_t v;
        if (level < kFixedOne / 4) {
            // A signed 16-bit amount times 65536 still fits 32 bits. With a base of 20, a level of
            // 0.125 is half of the quarter and gives 10.
            v = MultiplyFixed(b[i] * kFixedOne, DivideFixed(level, kFixedOne / 4)) >> 16;
        } else {
            // With a base of 20 and an extra of 100, level 0.25 gives 20, which meets the lower
            // branch without a jump. Level 0.75 gives 120, and level 1.0 gives a factor of 1.5 and
            // so 170. The result is clamped before it is narrowed to 16 bits.
            const int32_t f = DivideFixed(level - kFixedOne / 4, kFixedOne / 2);
            v = b[i] + (MultiplyFixed(e[i] * kFixedOne, f) >> 16);
        }
        *out[i] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
    }
    p.DamageFlags |= 0x100u;
    // ArmbladeStrike reads bit 0x200 of the shared Working profile as leave to take a trophy, so
    // the bolt's profile does not carry it.
    p.DamageFlags &= ~0x200u;
    return p;
}

void FireShoulderCannon(PlayerStatus* status, PlayerWeaponSlot*) {
    // The level is read first because the charge is replaced below, while both the damage and the
    // bolt depend on the level at release.
    const int32_t level = status->WeaponCharge;
    W().Working = ShoulderCannonProfile(level);
    objects::FirePlayerPlasmaBolt(W().Working, level);
    frontend::AddShotsFired(status->CurrentSlot, 1);
    int32_t next = kCasterRestingLevel;
    // The next charge is the resting level, or less if the field charge cannot pay for that.
    // Unlike CasterUpkeep this accepts a partial refill, and a negative field charge counts as 0.
    const int32_t affordable = DivideFixed(std::max(0, status->FieldCharge), kCasterChargePerUnit);
    if (affordable < next) next = affordable;
    PayCharge(status, MultiplyFixed(next, kCasterChargePerUnit));
    status->WeaponCharge = next;
}

int32_t FireSpeargun(PlayerWeaponSlot* slot) {
    PlayerStatus& status = GetPlayerStatus();
    if (status.FieldCharge < 0) return 0;
    const LineOfFire& lof = PlayerLineOfFire();
    world::StrategyBlock* target = (lof.Hit && lof.Object != nullptr) ? lof.Object->SBptr : nullptr;
    frontend::AddShotsFired(status.CurrentSlot, 1);
    if (CountsAsStatisticsHit(target)) frontend::AddShotsHit(status.CurrentSlot, 1);
    if (world::BonusMode() != 0) {
        slot->PrimaryRounds = std::max(0, slot->PrimaryRounds - kFixedOne);
        HandleSpeargunImpact(lof.Point, target, kSpearAmmo, PlayerShotDirection(), kFixedOne, lof.Section);
    } else {
        // Thirteen directions spread around the line of sight. The widest, 100 sideways on 600
        // forward, lies about 9.5 degrees off the centre.
        static constexpr shell::Vector3 kFan[] = {
            {0, 0, 600},    {100, 0, 600},  {-100, 0, 600}, {50, 0, 600},    {-50, 0, 600},
            {25, 50, 600},  {-25, 50, 600}, {75, 50, 600},  {-75, 50, 600},  {25, -50, 600},
            {-25, -50, 600}, {75, -50, 600}, {-75, -50, 600}, {-1, -1, -1}};
        shell::Vector3 at;
        shell::Matrix3 view;
        if (ViewFrame(at, view)) {
            for (const shell::Vector3& e : kFan) {
                // The last entry only ends the list; its negative depth stops the loop before it
                // is fired.
                if (e.z <= 0) break;
                // RotateVector and Normalise work in place, so the constant table entry is copied
                // first.
                shell::Vector3 d = e;
                shell::RotateVector(d, view);
                shell::Normalise(d);
                npc::NPCFireHitscan(PlayerStrategyBlock(), at, d, kSpearAmmo, kFixedOne, 0);
            }
        }
    }
    world::StrategyBlock* player = PlayerStrategyBlock();
    if (player != nullptr && player->DynPtr != nullptr) {
        world::DYNBLOCK* d = player->DynPtr;
        // Recoil is left out only if the player has not moved since the last position and stands
        // on a surface. A player hanging in the air is pushed even with no change of position.
        const bool still = d->Position == d->PrevPosition && (d->DynFlags & world::kDynOnSurface);
        if (!still) {
            const shell::Matrix3& m = W().ModelBlock.ObMatrix;
            // The third matrix row is the weapon's forward axis, so the negative factor pushes the
            // player backwards: a full component of 65536 adds -8000.
            d->LinImpulse.x += MultiplyFixed(m.m31, -8000);
            d->LinImpulse.y += MultiplyFixed(m.m32, -8000);
            d->LinImpulse.z += MultiplyFixed(m.m33, -8000);
        }
    }
    return 1;
}

// Deals the damage first, then decides what the spear does from what came off the target. A
// severed part is carried away, some targets show just the impact effect or nothing, and otherwise
// a new spear is pinned.
void HandleSpeargunImpact(const shell::Vector3& hitPoint, world::StrategyBlock* target, int32_t ammoId,
                          const shell::Vector3& direction, int32_t multiplier, world::HModelSection* section) {
    const DamageProfile p = AmmoProfile(ammoId);
    world::DisplayBlock* debris = nullptr;
    if (target != nullptr) {
        shell::Vector3 local;
        // The damage calls take the direction in the target's own space, while the pushes and the
        // spear below use the world direction.
        WorldVectorToObjectSpace(target, direction, local);
        world::DisplayBlock* block = target->DisplayPtr;
        auto* model = block != nullptr ? static_cast<world::HModelController*>(block->ObHModel) : nullptr;
        // Section damage needs both the struck section and a model; otherwise the whole object is
        // hurt, and then no part can come off.
        if (section != nullptr && model != nullptr) {
            render::AddObjectDecal(PlayerLineOfFire().Normal, hitPoint, section);
            debris = CauseDamageToHModel(model, target, &p, multiplier, section, &local, &hitPoint, 0);
        } else {
            CauseDamageToObject(target, &p, multiplier, &local);
        }
        // If nothing was cut off this kind, only the impact effect is made and no spear is left.
        if (target->Kind == kSentinelKind && debris == nullptr) {
            MakeSpearWallEffect(hitPoint, direction);
            return;
        }
        // Two kinds are never pushed. Other targets get an impulse of up to 20000 per axis along
        // the shot, and a severed part gets the same, so the two start off together.
        if (target->Kind != kQueenKind && target->Kind != kSentinelKind) {
            auto push = [&](world::DYNBLOCK* d) {
                if (d == nullptr) return;
                d->LinImpulse.x += MultiplyFixed(direction.x, 20000);
                d->LinImpulse.y += MultiplyFixed(direction.y, 20000);
                d->LinImpulse.z += MultiplyFixed(direction.z, 20000);
            };
            push(target->DynPtr);
            if (debris != nullptr && debris->SBptr != nullptr) push(debris->SBptr->DynPtr);
        }
        // With no severed part, a spear is pinned only on a target whose display block has an
        // owner module and does not refuse decals. Other targets take the damage and nothing is
        // left in them.
        if (debris == nullptr &&
            (block == nullptr || block->ObOwnerModule == nullptr || (block->ObFlagsC & world::kObFlagCRefusesDecals)))
            return;
    } else if (!PlayerLineOfFire().Hit) {
        // A shot into nothing struck no wall: there is no point to pin a spear at.
        return;
    }
    // Null debris makes MakeSpear pin a new spear at the point; otherwise the severed part itself
    // becomes the spear's load.
    MakeSpear(debris, world::NearestRayHit().HitPoint, direction);
}

// Returns the block that now acts as a spear, or null if it could not be made. Severed debris is
// converted in place, while without debris a new block is spawned, already stuck.
world::StrategyBlock* MakeSpear(world::DisplayBlock* debris, const shell::Vector3& point, const shell::Vector3& d) {
    shell::Matrix3 orientation;
    shell::MakeOrientationFromDirection(d, orientation);
    if (debris != nullptr && debris->SBptr != nullptr) {
        world::StrategyBlock* sb = debris->SBptr;
        // Allocated before the debris is touched, so a failure here leaves it as ordinary debris.
        auto* data = static_cast<objects::SpearData*>(shell::AllocateMem(sizeof(objects::SpearData)));
        if (data == nullptr) return nullptr;
        new (data) objects::SpearData{};
        data->Life = 5 * kFixedOne;
        // The old kind has to be noted before Kind is overwritten below.
        data->Carried[1] = sb->Kind;
        data->Carried[3] = 1;
        if (debris->ObHModel != nullptr) {
            // Moves the model into the spear's record. The old controller is blanked so that two
            // controllers do not claim the same sections, and the sections are then attached to
            // the new address. All this comes before the old behaviour record is freed, in case
            // the old controller lives inside it.
            data->Model = *static_cast<world::HModelController*>(debris->ObHModel);
            *static_cast<world::HModelController*>(debris->ObHModel) = world::HModelController{};
            debris->ObHModel = &data->Model;
            world::AttachSectionsToController(&data->Model, data->Model.RootSection);
        }
        // The debris record is the spear's now: its old one goes.
        if (sb->BehaviourData != nullptr) shell::DeallocateMem(sb->BehaviourData);
        sb->BehaviourData = data;
        // Kind and data change together: from now on the block is handled as a spear, and
        // CanTakeTrophy accepts it under this kind too.
        sb->Kind = kSpearKind;
        if (world::DYNBLOCK* dyn = sb->DynPtr) {
            // The flight starts at a quarter of the 16.16 direction, so a full component of 65536
            // becomes 16384. The impulse and spin left from the severing are cleared, so the part
            // follows the spear.
            dyn->LinVelocity = {d.x / 4, d.y / 4, d.z / 4};
            dyn->LinImpulse = {};
            dyn->AngularVelocity = {};
            dyn->DynFlags |= world::kDynGravity;
            dyn->OrientMat = orientation;
            shell::MatrixToEuler(orientation, dyn->OrientEuler);
        }
        if (data->Model.RootSection != nullptr) world::SetHModelSequence(&data->Model, 0, 1, kFixedOne);
        shell::Vector3 at = point;
        sound::Sound_Play(kSoundSpearCarry, "d", &at);
        return sb;
    }
    world::DisplayBlock* block = world::SpawnObjectOfKind(kSpearKind, point);
    if (block == nullptr || block->SBptr == nullptr) return nullptr;
    world::StrategyBlock* sb = block->SBptr;
    auto* data = static_cast<objects::SpearData*>(shell::AllocateMem(sizeof(objects::SpearData)));
    world::DYNBLOCK* dyn = world::AllocateDynamicsBlock(3);
    // Both allocations are tried before this one test. Neither is attached to the block yet, so
    // whichever succeeded must be released here, and the spawned block is flagged as well.
    if (data == nullptr || dyn == nullptr) {
        if (data != nullptr) shell::DeallocateMem(data);
        if (dyn != nullptr) world::DeallocateDynamicsBlock(dyn);
        world::FlagStrategyBlockForDestruction(sb);
        return nullptr;
    }
    new (data) objects::SpearData{};
    // A pinned spear lasts 20.0, against 5.0 for one that carries a severed part.
    data->Life = 20 * kFixedOne;
    data->Flags |= objects::kSpearIsStuck;
    sb->BehaviourData = data;
    sb->DynPtr = dyn;
    // The previous position and orientation match the current ones, so the new spear shows no
    // movement on its first frame.
    dyn->Position = dyn->PrevPosition = point;
    dyn->OrientMat = dyn->PrevOrientMat = orientation;
    shell::MatrixToEuler(orientation, dyn->OrientEuler);
    dyn->PrevOrientEuler = dyn->OrientEuler;
    block->ObWorld = point;
    block->ObMatrix = orientation;
    block->ObExtents = {-10, 10, -10, 10, -10, 10};
    MakeSpearWallEffect(point, d);
    // Sent last, once position, orientation and data are in place, and only in network games.
    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer) net::AddNetMsg_LocalObjectState(sb);
    return sb;
}

// The second point gives the spray its heading, one direction vector on from the impact. It serves
// pinned spears and targets that keep no spear.
void MakeSpearWallEffect(const shell::Vector3& point, const shell::Vector3& direction) {
    const shell::Vector3 to{point.x + direction.x, point.y + direction.y, point.z + direction.z};
    objects::SprayParticlesAroundPoint(point, to, 20, 20);
    render::AddLightElement(6, point);
    // Sound_Play takes the address of a position, so a local copy stands in for the const
    // reference.
    shell::Vector3 at = point;
    sound::Sound_Play(kSoundSpearWall, "d", &at);
}

// Checks, pays and starts the animation; the healing itself waits for the events in
// MedkitHealState. A refusal returns 0 before the cloak is ended or any charge is taken.
int32_t UseMedkitHeal(PlayerWeaponSlot*) {
    PlayerStatus& status = GetPlayerStatus();
    const world::StrategyBlock* player = PlayerStrategyBlock();
    if (status.FieldCharge <= 10 * kFixedOne) return 0;
    // A player at full health is turned away unless burning, since the same use also puts out the
    // fire.
    if (player != nullptr && player->Health == PlayerFullHealth() && !PlayerBurning(&status)) return 0;
    EndPlayerCloak(GetWeaponTemplate(kWeaponMedkit));
    // 0x9FFFF is 655359, one step below 10.0 in 16.16. As the test above demands more than 10.0,
    // the charge stays above zero.
    PayCharge(&status, 0x9FFFF);
    PlayModelSequence(kZharSequence, 5, 0, false);
    return 1;
}

int32_t UseMedkitExtinguish(PlayerWeaponSlot*) {
    PlayerStatus& status = GetPlayerStatus();
    // Needs strictly more than the 3.0 it costs, and a fire to put out.
    if (status.FieldCharge <= 3 * kFixedOne || !PlayerBurning(&status)) return 0;
    EndPlayerCloak(GetWeaponTemplate(kWeaponMedkit));
    PayCharge(&status, 3 * kFixedOne);
    PlayModelSequence(kZharSequence, 4, 0, false);
    return 1;
}

// Accepts null and blocks without a model. The head must still be on the body, so one whose head
// was removed or severed does not count.
int32_t CanTakeTrophy(const world::StrategyBlock* block) {
    if (block == nullptr || block->DisplayPtr == nullptr || block->DisplayPtr->ObHModel == nullptr) return 0;
    const auto* model = static_cast<const world::HModelController*>(block->DisplayPtr->ObHModel);
    const world::HModelSection* head = world::GetSectionByName(model->RootSection, "head");
    if (head == nullptr || (head->SectionFlags & (world::kSectionRemoved | world::kSectionSevered))) return 0;
    const int32_t kind = block->Kind;
    // The spear kind is accepted because MakeSpear turns severed debris into a spear block, and
    // such a part may still carry its head.
    return (kind == static_cast<int32_t>(world::BehaviourKind::Corpse) || kind == 23 || kind == kSpearKind) ? 1 : 0;
}

world::DisplayBlock* FindTrophyTarget() {
    const bool bonus = world::BonusMode() == 2;
    const render::VDB* vdb = render::ActiveVDB();
    if (vdb == nullptr) return nullptr;
    const auto blocks = render::OnScreenBlockList();
    // Walks the list from its end and returns the first match, not the nearest. The decrement
    // inside the test lets the unsigned index reach 0 without wrapping round.
    for (size_t i = blocks.size(); i-- > 0;) {
        world::DisplayBlock* block = blocks[i];
        if (block == nullptr || CanTakeTrophy(block->SBptr) == 0) continue;
        const auto* model = static_cast<const world::HModelController*>(block->ObHModel);
        const world::HModelSection* head = world::GetSectionByName(model->RootSection, "head");
        shell::Vector3 v;
        shell::MakeVectorDifference(head->WorldPosition, vdb->CameraPosition, v);
        // In view space z is the depth ahead of the camera, so the limits below form a box in
        // front of the player.
        shell::RotateVector(v, vdb->ViewMatrix);
        const int32_t radius = bonus ? 3000 : 200;
        // Normally the head must be within 200 units sideways and up or down, and at most 3000
        // deep: (150, -50, 2500) passes and (250, 0, 2500) fails. Bonus mode 2 widens this to 3000
        // and 100000.
        if (v.z <= 0 || v.z > (bonus ? 100000 : 3000) || std::abs(v.x) >= radius || std::abs(v.y) >= radius) continue;
        // Visibility is tested last, only for heads already inside the box.
        if (!world::IsObjectVisibleFromPointIgnoring(block, world::PlayerDisplayBlock(), vdb->CameraPosition)) continue;
        return block;
    }
    return nullptr;
}

void SelectDiscWeapon(PlayerStatus* status) {
    if (status == nullptr) return;
    for (int32_t i = 0; i < kMaxPlayerWeaponSlots; ++i) {
        if (status->WeaponSlot[i].WeaponId == kWeaponDisc && IsSlotHeld(status->WeaponSlot[i])) {
            // Leaves a request for the weapon change instead of switching here. The first held
            // slot with the disc wins, and without one the pending selection is untouched.
            WeaponWide().PendingDirectSelection = i;
            return;
        }
    }
}

// In the cases that call SetAllStateFunctions, that call comes first and the special states
// follow; reversed, the special ones would be lost. An id not listed leaves the row as it was.
void AttachZharkrinWeaponRoutines(int32_t weaponId, WeaponTemplate& row) {
    switch (weaponId) {
        case kWeaponArmblade:
            SetAllStateFunctions(row, ZharkrinIdleWithWalk);
            row.StateFunction[kWeaponPrimaryFiring] = ArmbladeSwing;
            row.StateFunction[kWeaponSecondaryFiring] = ArmbladeCharge;
            row.StateFunction[kWeaponSecondaryRecovery] = ArmbladeStrike;
            ArmRows(row);
            break;
        case kWeaponZharkrinPistol:
            row.PrimaryFire = FireZharkrinPistol;
            row.SecondaryFire = FireZharkrinPistol;
            SetAllStateFunctions(row, PistolAnimate);
            break;
        case kWeaponSpeargun:
            row.PrimaryFire = FireSpeargun;
            SetAllStateFunctions(row, SpeargunAnimate);
            break;
        case kWeaponShoulderCannon:
            // Both triggers charge the cannon, and the bolt is fired from the primary recovery
            // state by CasterRelease.
            row.PrimaryFire = ChargeShoulderCannon;
            row.SecondaryFire = ChargeShoulderCannon;
            SetAllStateFunctions(row, CasterIdle);
            // Charging is the deferred fire itself, served each frame the key keeps the cannon in state 1.
            row.StateFunction[kWeaponPrimaryFiring] = nullptr;
            row.StateFunction[kWeaponPrimaryRecovery] = CasterRelease;
            row.StateFunction[kWeaponReloading] = CasterFlag;
            row.StateFunction[kWeaponSecondaryRecovery] = CasterFlag;
            ArmRows(row);
            break;
        case kWeaponDisc:
            row.PrimaryFire = FireAlwaysSucceedsDisc;
            SetAllStateFunctions(row, DiscAnimate);
            break;
        case kWeaponMedkit:
            row.PrimaryFire = UseMedkitHeal;
            row.SecondaryFire = UseMedkitExtinguish;
            SetAllStateFunctions(row, ZharkrinIdleWithWalk);
            // The fire routines above pay and start the animation, and these two states then wait
            // for its events to apply the effect.
            row.StateFunction[kWeaponPrimaryFiring] = MedkitHealState;
            row.StateFunction[kWeaponSecondaryFiring] = MedkitExtinguishState;
            ArmRows(row);
            break;
        default: break;
    }
}

}  // namespace kov::player

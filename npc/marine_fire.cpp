/*
 * Runs the marines' shooting frame by frame: aiming, muzzle flash and weapon sound, counting
 * rounds out of the magazine, hit rolls, launched weapons, and the suppress and cower behaviour.
 * The entry functions set StateTimer to the weapon's BurstTime and must run before a fire routine,
 * because the timer measures the burst and, for some weapons, its equality with BurstTime marks
 * that nothing has been fired yet. A fire routine then stops the marine, tests sight and magazine,
 * turns towards AimPoint and shoots only when facing and not blending. It answers with a small
 * integer: 0 keeps the routine going, other values ask for a change, such as 5 for a lost target
 * or 11 for an empty magazine. MarineData carries what passes from one frame to the next, above
 * all StateTimer, BurstShots, ClipRounds, HitSection and the flash and sound handles.
 */
#include "npc/marine_fire.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "level/rif_library.h"
#include "npc/marine_damage.h"
#include "npc/marine_data.h"
#include "npc/marine_squad.h"
#include "npc/marine_states.h"
#include "objects/projectiles.h"
#include "objects/sfx_blocks.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_status.h"
#include "player/hit_location.h"
#include "render/lights.h"
#include "shell/core/dx_log.h"
#include "shell/core/frametime.h"
#include "shell/core/random.h"
#include "sound/sound_system.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/hmodel_passes.h"
#include "world/hmodel_sections.h"

namespace kov::npc {
namespace {

using shell::MultiplyFixed;
using shell::Vector3;
using world::StrategyBlock;

constexpr int32_t kTween8th = kOneSecond / 8;

// The result of GetMarineData is dereferenced without a test, so the block must still have its
// marine data. After dealing damage, the routines below ask GetMarineData(b) again before they go
// on.
MarineData& M(StrategyBlock* b) {
    return *GetMarineData(b);
}

const Vector3& Pos(const StrategyBlock* b) {
    return b->DynPtr->Position;
}

// World y grows downwards, so without a muzzle section the shot starts 1200 units above the
// block's position.
Vector3 MuzzlePosition(StrategyBlock* b) {
    const MarineData& m = M(b);
    return m.MuzzleSection != nullptr ? m.MuzzleSection->WorldPosition
                                      : Vector3{Pos(b).x, Pos(b).y - 1200, Pos(b).z};
}

const shell::Matrix3& MuzzleMatrix(StrategyBlock* b) {
    const MarineData& m = M(b);
    return m.MuzzleSection != nullptr ? m.MuzzleSection->WorldOrientation : b->DynPtr->OrientMat;
}

// The model's forward axis is +z, so a forward vector of length 65535 turned by the muzzle matrix
// gives the line of fire.
Vector3 MuzzleDirection(StrategyBlock* b) {
    Vector3 v{0, 0, 65535};
    shell::RotateVector(v, MuzzleMatrix(b));
    return v;
}

const player::DamageProfile* ShotProfile(const MarineData& m) {
    return &player::AmmunitionDamageProfile(m.Weapon->Ammunition, world::GameState().Difficulty);
}

bool HasTarget(const MarineData& m) {
    return m.Target != nullptr && m.Target->DynPtr != nullptr;
}

// Shifts the aim point against the body's first axis by the weapon's SideOffset, so that a gun
// held to one side is lined up rather than the middle of the body. Without a target AimPoint keeps
// its last value, which the suppress code later uses as the place to suspect.
void Aim(StrategyBlock* b) {
    MarineData& m = M(b);
    if (!HasTarget(m)) return;
    GetTargetPosition(m.AimPoint, m.Target);
    const shell::Matrix3& o = b->DynPtr->OrientMat;
    const int32_t s = m.Weapon->SideOffset;
    m.AimPoint.x -= MultiplyFixed(s, o.m11);
    m.AimPoint.y -= MultiplyFixed(s, o.m12);
    m.AimPoint.z -= MultiplyFixed(s, o.m13);
}

// Raises no second alert while AlertTimer is still running. With a target the alert is level 2 at
// AimPoint, so callers that run Aim first report the current spot and the others report the one
// from before; with no target it is level 1 at the marine itself.
void SquadNoise(StrategyBlock* b) {
    MarineData& m = M(b);
    if (MarineSquad().AlertTimer != 0) return;
    if (m.Target != nullptr) AlertMarineSquad(2, m.AimPoint);
    else AlertMarineSquad(1, Pos(b));
}

// A HitDelta that is present but not flagged as playing does not count, which matters because the
// weapon changes add it in an inactive state.
bool HitDeltaPlaying(const MarineData& m) {
    const world::DeltaSequence* d = world::FindDeltaSequence(&m.Model, "HitDelta");
    return d != nullptr && (d->Flags & world::kDeltaPlaying) && !world::DeltaSequenceComplete(d);
}

bool Tweening(const MarineData& m) {
    return (m.Model.ControllerFlags & world::kHModelTweening) != 0;
}

// The turn is made before the HitDelta test, so the marine goes on turning while that delta plays
// but is not reported as ready to fire until it has ended.
bool FaceAim(StrategyBlock* b) {
    const bool facing = MarineTurnTowards(b, M(b).AimPoint, 4096);
    return facing && !HitDeltaPlaying(M(b));
}

// The loop handle tells a new sound from a running one: the first call starts both sounds, later
// calls only move the loop with the marine. A weapon without a LoopSound never fills the handle
// here, so its StartSound plays on every call, which gives single-shot weapons one sound per shot.
void WeaponSound(StrategyBlock* b) {
    MarineData& m = M(b);
    if (m.WeaponSound == sound::kNoSound) {
        if (m.Weapon->StartSound != kNoSoundId) sound::Sound_Play(m.Weapon->StartSound, "d", &b->DynPtr->Position);
        if (m.Weapon->LoopSound != kNoSoundId)
            sound::Sound_Play(m.Weapon->LoopSound, "del", &b->DynPtr->Position, &m.WeaponSound);
    } else {
        sound::Sound_UpdatePosition(m.WeaponSound, &b->DynPtr->Position);
    }
}

// Returns early when no handle is held, so EndSound is heard once after a running loop and
// repeated calls do nothing. Passing false cuts the loop silently, for short interruptions such as
// turning.
void StopLoop(StrategyBlock* b, bool endSound) {
    MarineData& m = M(b);
    if (m.WeaponSound == sound::kNoSound) return;
    sound::Sound_StopHandle(&m.WeaponSound);
    if (endSound && m.Weapon->EndSound != kNoSoundId) sound::Sound_Play(m.Weapon->EndSound, "d", &b->DynPtr->Position);
}

// The pointer must be cleared along with the display block, since Flash moves whatever MuzzleFlash
// points to instead of making a new one.
void RemoveFlash(MarineData& m) {
    RemoveMuzzleFlash(m.MuzzleFlash);
    m.MuzzleFlash = nullptr;
}

// Creates the flash on the first call and moves it on later ones, so a long burst keeps one
// object. If creation fails the pointer stays null and the next call tries again.
void Flash(StrategyBlock* b) {
    MarineData& m = M(b);
    if (m.Weapon->FlashType == 0) return;
    if (m.MuzzleFlash == nullptr) {
        m.MuzzleFlash = MakeMuzzleFlash(MuzzlePosition(b), MuzzleMatrix(b), m.Weapon->FlashType);
    } else {
        MoveMuzzleFlash(m.MuzzleFlash, MuzzlePosition(b), MuzzleMatrix(b));
    }
}

// The shots a burst owes this frame, taken from the magazine.
int32_t BurstCount(StrategyBlock* b) {
    MarineData& m = M(b);
    m.StateTimer -= shell::FrameTime();
    // The count is worked out from the start of the burst, not from this frame alone, so the part
    // of a shot lost in the shift is still owed next time. With 5 shots due and BurstShots at 3,
    // fresh becomes 2.
    const int32_t due = MultiplyFixed(m.Weapon->BurstTime - m.StateTimer, m.Weapon->Rate) >> 16;
    int32_t fresh = std::max(0, due - m.BurstShots);
    // BurstShots follows what was due, not what the magazine could give: with 2 shots owed and 1
    // round left, one is fired and the other is dropped rather than carried over.
    m.BurstShots = std::max(m.BurstShots, due);
    // A ClipRounds of -1 marks a magazine that does not run down, so neither the limit nor the
    // deduction applies.
    if (m.ClipRounds != -1) {
        fresh = std::min(fresh, m.ClipRounds);
        m.ClipRounds -= fresh;
    }
    return fresh;
}

// One aimed hit: the line of fire, then the section the hits strike.
void AimedHit(StrategyBlock* b, int32_t hits) {
    MarineData& m = M(b);
    if (!HasTarget(m) || hits <= 0) return;
    const Vector3 origin = MuzzlePosition(b);
    const int32_t distance = PointDistance(origin, m.Target->DynPtr->Position);
    if (!NPCCheckLineOfFire(b, m.Target, origin, MuzzleDirection(b), m.Weapon->Ammunition, hits, distance)) return;
    Vector3 to{m.Target->DynPtr->Position.x - origin.x, m.Target->DynPtr->Position.y - origin.y,
               m.Target->DynPtr->Position.z - origin.z};
    Vector3 local;
    player::WorldVectorToObjectSpace(m.Target, to, local);
    StrategyBlock* target = m.Target;
    void* model = target->DisplayPtr != nullptr ? target->DisplayPtr->ObHModel : nullptr;
    // A section is picked only when none is held, so the hits of a streak keep landing on the same
    // part until ShootMarineBurst clears HitSection.
    if (m.HitSection == nullptr && model != nullptr)
        m.HitSection = player::ChooseHitLocationSection(target, b);
    // Targets without a hierarchical model, or with no section chosen, take the damage as a whole
    // object.
    if (m.HitSection != nullptr && model != nullptr) {
        player::CauseDamageToHModel(static_cast<world::HModelController*>(model), target, ShotProfile(m), hits * kOneSecond, m.HitSection, &local, nullptr, 0);
    } else {
        player::CauseDamageToObject(target, ShotProfile(m), hits * kOneSecond, &local);
    }
}

// With a target the shots go through NPCFireAimedShot; without one they simply follow the muzzle.
// A count of zero or less is ignored, so callers can pass a difference such as fresh - hits
// directly.
void Misses(StrategyBlock* b, int32_t shots) {
    MarineData& m = M(b);
    if (shots <= 0) return;
    if (HasTarget(m)) {
        NPCFireAimedShot(b, m.Target, MuzzlePosition(b), MuzzleMatrix(b), m.Weapon->Ammunition, shots);
    } else {
        NPCFireShotInDirection(b, MuzzlePosition(b), MuzzleDirection(b), m.Weapon->Ammunition, shots, 1);
    }
}

// Takes the rounds due this frame, rolls each for a hit, then deals the hits together and sends
// the rest out as misses.
void ShootMarineBurst(StrategyBlock* b) {
    MarineData& m = M(b);
    Flash(b);
    WeaponSound(b);
    const int32_t fresh = BurstCount(b);
    m.ShotsFired += fresh;
    if (!HasTarget(m)) {
        Misses(b, fresh);
        return;
    }
    int32_t chance = MarineHitChance(b, m.Target);
    // The stored section belongs to the target's model, so it is dropped once it has been removed
    // or severed, or when the target now has another model or none. Otherwise AimedHit would
    // damage a part that no longer belongs to this target.
    if (m.HitSection != nullptr &&
        ((m.HitSection->SectionFlags & (world::kSectionRemoved | world::kSectionSevered)) ||
         m.Target->DisplayPtr == nullptr || m.HitSection->Controller != m.Target->DisplayPtr->ObHModel))
        m.HitSection = nullptr;
    if (!m.HitStreak) m.HitSection = nullptr;
    int32_t hits = 0;
    for (int32_t i = 0; i < fresh; ++i) {
        // A running streak adds 8192 before each roll. Starting at 20000 with no streak, three
        // hits in a row are rolled against 20000, 28192 and 36384. A miss ends the streak and so
        // the rise, but does not take back what was already added in this frame.
        if (m.HitStreak) chance += 8192;
        if (MarineRandom16() < chance) {
            ++hits;
            m.HitStreak = 1;
        } else {
            m.HitStreak = 0;
        }
    }
    AimedHit(b, hits);
    // The hits may have cost the marine its own data, so the misses are fired only if the data is
    // still there.
    if (GetMarineData(b) != nullptr) Misses(b, fresh - hits);
}

// True tells the caller to return 9, after effects and streak have been cleared. A burst weapon
// must first have reached MinimumBurst, while a pistol needs the soldier flag and either exactly
// one shot fired or MarineIsFrightened. If FindMarineTarget still finds somebody the answer is
// false and the routine simply carries on.
bool KillCheck(StrategyBlock* b, bool pistol) {
    MarineData& m = M(b);
    if (m.Target == nullptr || !IsTargetDead(m.Target)) return false;
    if (pistol) {
        if (!(m.Weapon->Flags & kMarineWeaponSoldier)) return false;
        if (m.ShotsFired != 1 && !MarineIsFrightened(b)) return false;
    } else {
        if (m.BurstShots < m.Weapon->MinimumBurst || !MarineIsFrightened(b)) return false;
    }
    if (FindMarineTarget(Pos(b), b) != nullptr) return false;
    StopMarineWeaponEffects(b);
    m.HitStreak = 0;
    m.HitSection = nullptr;
    return true;
}

// One aimed pistol shot: -1 when the routine goes on, else its result.
int32_t PistolShot(StrategyBlock* b) {
    MarineData& m = M(b);
    // The test for more than zero leaves an unlimited magazine at -1.
    if (m.ClipRounds > 0) --m.ClipRounds;
    ++m.ShotsFired;
    Flash(b);
    WeaponSound(b);
    if (MarineRandom16() < MarineHitChance(b, m.Target)) {
        AimedHit(b, 1);
        if (GetMarineData(b) == nullptr) return 0;
    } else {
        Misses(b, 1);
    }
    return KillCheck(b, true) ? 9 : -1;
}

// The opening of the sustained weapons (tracking gun, minigun): -1 when the routine goes on to fire, else
// its result (reload when empty, wait while turning or tweening).
int32_t SustainedAim(StrategyBlock* b) {
    MarineData& m = M(b);
    if (m.ClipRounds == 0) return 11;
    Aim(b);
    SquadNoise(b);
    const bool facing = FaceAim(b);
    // A burst that has begun but not reached MinimumBurst goes on even if the marine is no longer
    // facing the aim point. With a minimum of 5, shots 1 to 4 hold it open; before the first shot
    // and from the fifth on, facing is required again. Blending stops the fire in either case.
    const bool between = m.BurstShots > 0 && m.BurstShots < m.Weapon->MinimumBurst;
    if ((!facing && !between) || Tweening(m)) {
        StopMarineWeaponEffects(b);
        return 0;
    }
    return -1;
}

// Returns 0 until StateTimer has run out. A target at 3000 units or more, or none, ends the fire
// with 1. A nearer one gets a new burst on the spot and the caller's own code; flash and loop are
// left running so that the bursts join up, and a marine that is not an android pays 8192 Courage
// for each.
int32_t EndOfBurst(StrategyBlock* b, int32_t again) {
    MarineData& m = M(b);
    if (m.StateTimer > 0) return 0;
    if (!HasTarget(m) || PointDistance(Pos(b), m.Target->DynPtr->Position) >= 3000) {
        StopMarineWeaponEffects(b);
        return 1;
    }
    m.BurstShots = 0;
    m.StateTimer = m.Weapon->BurstTime;
    m.AimPoint = m.Target->DynPtr->Position;
    if (!m.Android) m.Courage -= 8192;
    return again;
}

bool NamedSectionExists(MarineData& m, const char* name) {
    return m.Model.RootSection != nullptr && world::GetSectionByName(m.Model.RootSection, name) != nullptr;
}

void PlayOnce(MarineData& m) {
    m.Model.ControllerFlags |= world::kHModelPlaying;
    m.Model.ControllerFlags &= ~world::kHModelLooped;
}

// Puts the model back at the start of its sequence and leaves it stopped, so that PlayOnce runs
// the fire animation from its first frame.
void ResetAnimation(MarineData& m) {
    world::SetHModelSequenceTime(&m.Model, m.Model.SequenceLength);
    m.Model.SequenceTimer = 0;
    m.Model.ControllerFlags &= ~world::kHModelPlaying;
}

// Fires a flat fan of five pellets: one straight ahead, two about 7 degrees to the sides (50 in
// 400) and two about 14 degrees (100 in 400). The magazine is not touched here; callers take one
// round for the whole fan.
void Pellets(StrategyBlock* b) {
    MarineData& m = M(b);
    static constexpr Vector3 kPellets[5] = {{0, 0, 400}, {100, 0, 400}, {-100, 0, 400}, {50, 0, 400}, {-50, 0, 400}};
    // Each direction is copied because the rotation changes it in place. It is normalised
    // afterwards since the offsets give the pellets different lengths.
    for (Vector3 d : kPellets) {
        shell::RotateVector(d, MuzzleMatrix(b));
        shell::Normalise(d);
        NPCFireShotInDirection(b, MuzzlePosition(b), d, m.Weapon->Ammunition, 1, 0);
    }
}

// Returns the pitch from the gun to the target in units of 4096 to a full turn, positive when the
// target is higher, and 0 without a target.
int32_t ElevationAngle(StrategyBlock* b) {
    MarineData& m = M(b);
    if (!HasTarget(m)) return 0;
    const Vector3 from = m.GunSection != nullptr ? m.GunSection->WorldPosition : Pos(b);
    // The vector is halved until no part exceeds 16384, which keeps the angle but bounds x * x + z
    // * z at 536870912, inside 32 bits.
    Vector3 v{m.Target->DynPtr->Position.x - from.x, m.Target->DynPtr->Position.y - from.y,
              m.Target->DynPtr->Position.z - from.z};
    while (std::abs(v.x) > 16384 || std::abs(v.y) > 16384 || std::abs(v.z) > 16384) v = {v.x / 2, v.y / 2, v.z / 2};
    // The mask brings the angle into 0 to 4095, and the last quarter stands for downward angles:
    // 4000 becomes -96. The clamp then limits the result to straight up or straight down.
    int32_t a = shell::ArcTan(-v.y, shell::SquareRoot32(v.x * v.x + v.z * v.z)) & 4095;
    if (a >= 3072) a -= 4096;
    return std::clamp(a, -1024, 1024);
}

// Chooses the aiming sequence that fits the target's elevation, with five steps for burst weapons
// and three for the others. A sequence is only set when it differs from the current one, since
// setting it each frame would start the blend over and Tweening would hold the fire back for good.
void SuppressSequence(StrategyBlock* b, bool burst) {
    MarineData& m = M(b);
    // The current subtype lowers the limits for staying in a steep pose, so an angle near a limit
    // does not make the model flip back and forth. At 750 a marine already in 44 stays there, its
    // limit being 730, while one in 43 stays in 43, because entering 44 takes more than 768.
    const int32_t s = m.Model.SequenceType == 7 ? m.Model.SequenceSubtype : -1;
    int32_t pick = 34;
    if (HasTarget(m)) {
        const int32_t a = ElevationAngle(b);
        if (burst) {
            // Ordered from steepest to level. A model that lacks the wanted sequence falls through
            // to the next flatter one and ends at 34, which is not tested here because
            // EnterMarineSuppressing has already asked for it.
            static constexpr int32_t kBands[5] = {44, 43, 42, 52, 34};
            int band = 4;
            if (a > (s == 44 ? 730 : 768)) band = 0;
            else if (a > (s == 43 || s == 44 ? 490 : 512)) band = 1;
            else if (a > (s >= 42 && s <= 44 ? 220 : 256)) band = 2;
            else if (a > (s == 52 || (s >= 42 && s <= 44) ? 70 : 90)) band = 3;
            while (band < 4 && !MarineHasSequence(m, 7, kBands[band])) ++band;
            pick = kBands[band];
        } else if (a > (s == 44 ? 724 : 768)) {
            pick = MarineHasSequence(m, 7, 44) ? 44 : 34;
        } else if (a > (s == 42 || s == 44 ? 90 : 128)) {
            pick = MarineHasSequence(m, 7, 42) ? 42 : 34;
        }
    }
    if (!MarineSequenceIs(m, 7, pick)) SetMarineSequence(b, 7, pick, -1, kTween8th);
}

// The common opening of the suppress routines: -1 goes on, any other value is the result.
int32_t SuppressOpening(StrategyBlock* b, bool burst, bool sideOffset) {
    MarineData& m = M(b);
    StopMarine(b);
    SuppressSequence(b, burst);
    if (HasTarget(m)) {
        if (sideOffset) Aim(b);
        else m.AimPoint = m.Target->DynPtr->Position;
        if (MarineTurnTowards(b, m.AimPoint, 4096) && MarineCanStillSeeTarget(b)) m.Target = nullptr;
    } else if (m.Tick && !MarineIsFrightened(b)) {
        StopMarineWeaponEffects(b);
        SetMarineSuspectPoint(b, m.AimPoint, kSuppressSuspectTime);
        return 5;
    }
    SquadNoise(b);
    if (Tweening(m)) {
        StopMarineWeaponEffects(b);
        return 0;
    }
    return -1;
}

// Ends the suppressing with 6 only on a Tick frame that passes the MarineIsFrightened tests. In
// other frames effects keep running and 0 brings the routine round again.
int32_t SuppressClosing(StrategyBlock* b) {
    if (M(b).Tick && MarineIsFrightened(b) && MarineIsFrightened(b)) {
        StopMarineWeaponEffects(b);
        return 6;
    }
    return 0;
}

// Gives the marine the weapon row for weaponId together with that row's model, and enters the
// given state. The row is used without a test, so weaponId must be one that FindMarineWeaponData
// knows. With clip false ClipRounds keeps its value, and with face false the wanted expression
// does.
void SwitchWeapon(StrategyBlock* b, int32_t state, int32_t weaponId, int32_t type, int32_t subtype, bool clip,
                  bool face) {
    MarineData& m = M(b);
    const MarineWeaponData* row = FindMarineWeaponData(weaponId);
    const world::SectionTemplate* hierarchy = level::FindNamedHierarchy(row->ModelRif, row->Hierarchy);
    BeginMarineState(b, state);
    m.StateTimer = MarineShortTimer();
    m.StateFlag = 0;
    // The delta sequences go before the hierarchy is exchanged; only HitDelta is built again for
    // the new model further down.
    for (const char* name : {"sprintheaddelta", "Minigun", "HitDelta"}) world::RemoveDeltaSequence(&m.Model, name);
    if (hierarchy != nullptr && m.Model.RootSection != nullptr) {
        // The sequence is written into the controller before the swap, so the new hierarchy is set
        // up with a pose meant for it.
        m.Model.SequenceType = type;
        m.Model.SequenceSubtype = subtype;
        world::SwapHModelTemplate(b, &m.Model, hierarchy, true, false, false);
    }
    m.Weapon = row;
    // Section pointers taken from the old hierarchy no longer apply after the swap, so both are
    // looked up again by name. They become null when the row names none, and the muzzle helpers
    // then fall back to the body.
    m.MuzzleSection = row->MuzzleSectionName != nullptr && m.Model.RootSection != nullptr
                          ? world::GetSectionByName(m.Model.RootSection, row->MuzzleSectionName)
                          : nullptr;
    m.GunSection = row->GunSectionName != nullptr && m.Model.RootSection != nullptr
                       ? world::GetSectionByName(m.Model.RootSection, row->GunSectionName)
                       : nullptr;
    if (clip) m.ClipRounds = row->Clip;
    if (face) m.WantedExpression = 1;
    StopMarineWeaponEffects(b);
    SetMarineSequence(b, type, subtype, -1, kTween8th);
    PlayOnce(m);
    // FaceAim finds this delta by name, so it is recreated for models that have the sequence, but
    // left inactive until something plays it.
    if (MarineHasSequence(m, 7, 16))
        if (world::DeltaSequence* d = world::AddDeltaSequence(&m.Model, "HitDelta", 7, 16, kOneSecond / 4))
            world::SetDeltaSequenceActive(d, 0);
    if (m.Model.RootSection != nullptr) world::PROVEHMODEL_FAR(&m.Model, b);
}

}  // namespace

// ---- Effects ----

world::DisplayBlock* MakeMuzzleFlash(const Vector3& position, const shell::Matrix3& orientation, int32_t flashType) {
    world::DisplayBlock* flash = objects::CreateSfxObject(flashType);
    if (flash == nullptr) return nullptr;
    MoveMuzzleFlash(flash, position, orientation);
    return flash;
}

void MoveMuzzleFlash(world::DisplayBlock* flash, const Vector3& position, const shell::Matrix3& orientation) {
    if (flash == nullptr) return;
    flash->ObWorld = position;
    flash->ObMatrix = orientation;
}

void RemoveMuzzleFlash(world::DisplayBlock* flash) {
    if (flash != nullptr) world::DestroyDisplayBlock(flash);
}

// Can be called on any frame, since both steps do nothing when there is no flash or loop. EndSound
// is therefore heard only when a loop was really cut off.
void StopMarineWeaponEffects(StrategyBlock* b) {
    MarineData& m = M(b);
    RemoveFlash(m);
    StopLoop(b, true);
}

// The penalty grows with distance and with movement across the line of fire, o being the offset to
// the target and v its movement. At distance 8000 a still target costs 8000 / 4 = 2000. If it
// moves 100 at right angles, cross is 65536 * 100 / 8000 = 819, and 8 * 819 brings the total to
// 8552.
int32_t MarineAimPenalty(const Vector3& o, const Vector3& v) {
    const int32_t a = shell::ApproximateMagnitude(o);
    const int32_t b = shell::ApproximateMagnitude(v);
    const int32_t ab = MultiplyFixed(a, b);
    int32_t d = 0;
    // When the product of the two lengths is zero, as for a still target, the division is skipped
    // and d stays 0, which counts as movement straight across. The upper limit keeps the argument
    // of ArcCos at 1.0 or less.
    if (ab != 0) d = std::min(shell::DivideFixed(std::abs(shell::DotProduct(o, v)), 2 * ab), 65536);
    const int32_t sine = world::SineOfAngle(shell::ArcCos(d));
    // The 64-bit product keeps sine times speed from overflowing, and a zero distance skips the
    // division. The clamp on the next line leaves room for the factor of 8 in 32 bits.
    const int64_t cross = a != 0 ? int64_t(sine) * b / a : 1;
    return a / 4 + 8 * static_cast<int32_t>(std::clamp<int64_t>(cross, -0x7fffffff / 8, 0x7fffffff / 8));
}

// The result is compared with a 16-bit random number, so zero or less cannot hit and larger values
// hit more often. A skill of 30000 with no bonus and a penalty of 8552 gives 21448, about one shot
// in three. The target must have a dynamics block.
int32_t MarineHitChance(StrategyBlock* b, StrategyBlock* target) {
    MarineData& m = M(b);
    int32_t skill = m.Skill;
    if (target == player::PlayerStrategyBlock()) {
        const int32_t species = world::GameState().Species;
        if (species == world::kSpeciesVrask ||
            (species == world::kSpeciesZharkrin && (player::GetPlayerStatus().SpeciesFlags & player::kSpeciesCloaked)))
            skill = MultiplyFixed(skill, player::PlayerLightLevel() / 2 + 32767);
    }
    const Vector3 o{target->DynPtr->Position.x - Pos(b).x, target->DynPtr->Position.y - Pos(b).y,
                    target->DynPtr->Position.z - Pos(b).z};
    const Vector3 v{target->DynPtr->Position.x - target->DynPtr->PrevPosition.x,
                    target->DynPtr->Position.y - target->DynPtr->PrevPosition.y,
                    target->DynPtr->Position.z - target->DynPtr->PrevPosition.z};
    return skill + m.Weapon->AccuracyBonus - MarineAimPenalty(o, v);
}

// ---- Entries and weapon changes ----

void EnterMarineFiring(StrategyBlock* b) {
    MarineData& m = M(b);
    BeginMarineState(b, kMarineFiring);
    if (m.Weapon->Id != 7) m.HitStreak = 0;
    if (m.Weapon->Id == 1 || m.Weapon->Id == 8) m.WeaponAccumulator = 0;
    m.HitSection = nullptr;
    m.StateTimer = m.Weapon->BurstTime;
    if (HasTarget(m)) m.AimPoint = m.Target->DynPtr->Position;
    world::RemoveDeltaSequence(&m.Model, "sprintheaddelta");
    if (m.Android) {
        m.Crouching = 0;
    } else if (HasTarget(m)) {
        const int32_t d = PointDistance(Pos(b), m.Target->DynPtr->Position);
        // The roll is out of 65536: 30000 for a target nearer than 6000, 20000 beyond that, and
        // 20000 more if it is over 3000 units below. A near target far below thus gives 50000,
        // roughly three in four. A failed roll leaves Crouching as it was.
        int32_t chance = d >= 6000 ? 20000 : 30000;
        if (m.Target->DynPtr->Position.y - Pos(b).y > 3000) chance += 20000;
        if (MarineRandom16() < chance) m.Crouching = 1;
    }
    // The roll runs from 0 to 131071, so less Courage makes the high aim more likely. At a Courage
    // of 65536 the limit is 32768 and about three in four pass; on guard duty it rises to 65535
    // and half do. A crouching marine still uses the crouch sequence.
    m.AimHigh = MarineHasSequence(m, 7, 40) &&
                (shell::FastRandom() & 0x1ffff) > m.Courage / 2 + (m.Mission == kMissionGuard ? 32767 : 0);
    if (m.Crouching) SetMarineSequence(b, 8, 3, -1, kTween8th);
    else if (m.AimHigh) SetMarineSequence(b, 7, 40, -1, kTween8th);
    else if (m.Weapon->Id == 17) SetMarineSequence(b, 7, 0, -1, kTween8th);
    else SetMarineSequence(b, 7, 3, -1, kTween8th);
    m.WantedExpression = m.Weapon->Id == 0 && !m.Crouching && !m.AimHigh ? 7 : 1;
    // The model stops once it has blended into the pose, and the fire routine starts it again when
    // it wants the animation.
    m.Model.ControllerFlags |= world::kHModelStopAfterTween;
    const int32_t id = m.Weapon->Id;
    if (id == 4) {
        // StateFlag makes the shotgun and grenade launcher routines wait until the blend into the
        // pose is over before they reset the animation.
        m.StateFlag = 1;
        m.Model.ControllerFlags &= ~(world::kHModelLooped | world::kHModelLoopAfterTween);
        const int32_t d = PointDistance(Pos(b), m.AimPoint);
        // Raises the aim by an eighth of the distance for the arc of the shot: at 8000 units it is
        // 1000 higher, as smaller y is up.
        m.AimPoint.y -= d / 8;
    } else if (id == 6 || id == 12 || id == 13) {
        m.StateFlag = 1;
        m.Model.ControllerFlags &= ~world::kHModelLooped;
    }
}

void EnterMarineSuppressing(StrategyBlock* b) {
    MarineData& m = M(b);
    m.LookPointValid = 0;
    world::RemoveDeltaSequence(&m.Model, "sprintheaddelta");
    const int32_t id = m.Weapon->Id;
    // These weapons have no suppress fire of their own here; the marine changes to the pistol, and
    // that change begins its own state.
    if (id == 3 || id == 18) {
        SwitchMarineToPistol(b);
        return;
    }
    if (id == 10) {
        if (m.Target != nullptr) EnterMarineFiring(b);
        else EnterMarineWaiting(b);
        return;
    }
    m.StateFlag = 0;
    BeginMarineState(b, kMarineSuppressing);
    if (id != 7) m.HitStreak = 0;
    if (id == 1 || id == 8) m.WeaponAccumulator = 0;
    m.HitSection = nullptr;
    m.StateTimer = m.Weapon->BurstTime;
    if (HasTarget(m)) m.AimPoint = m.Target->DynPtr->Position;
    // About half the time the marine stays silent with expression 1; otherwise it takes expression
    // 2 and calls out.
    if (MarineRandom16() > 32766) {
        m.WantedExpression = 1;
    } else {
        m.WantedExpression = 2;
        PlayMarineVoiceCategory(b, id == 9 ? kVoiceRetreat : kVoiceShout);
    }
    // Every suppress pose falls back on sequence 34, so a model without it retreats instead.
    if (!MarineHasSequence(m, 7, 34)) {
        EnterMarineRetreating(b);
        m.SuspectTimer = kSuppressSuspectTime;
    }
}

void SwitchMarineToPistol(StrategyBlock* b) {
    SwitchWeapon(b, kMarineChangingWeapon, 11, 7, 47, true, true);
}

void SwitchAndroidToPistol(StrategyBlock* b) {
    SwitchWeapon(b, kMarineChangingWeapon, 14, 7, 47, true, true);
}

// Goes straight into the waiting state instead of the weapon-changing one, and keeps the current
// ClipRounds and expression.
void SwitchAndroidToShotgun(StrategyBlock* b) {
    SwitchWeapon(b, kMarineWaiting, 13, 7, 0, false, false);
}

// ---- Fire routines ----

int32_t MarineFireBurstRifle(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    m.Model.ControllerFlags |= world::kHModelPlaying;
    if (m.BurstShots >= m.Weapon->MinimumBurst && !MarineCanStillSeeTarget(b)) {
        StopMarineWeaponEffects(b);
        m.HitStreak = 0;
        m.HitSection = nullptr;
        return 5;
    }
    if (m.ClipRounds == 0) {
        StopMarineWeaponEffects(b);
        return 11;
    }
    Aim(b);
    SquadNoise(b);
    const bool facing = FaceAim(b);
    const bool between = m.BurstShots > 0 && m.BurstShots < m.Weapon->MinimumBurst;
    if ((!facing && !between) || Tweening(m)) {
        StopMarineWeaponEffects(b);
        return 0;
    }
    // A grenade can replace a burst only before its first round, while no time has been used.
    // Requiring no flash rules out bursts that follow directly on another, where EndOfBurst leaves
    // the flash up. It also takes an even roll, a standing marine, the weapon flag, a target
    // beyond 3000 units and one not more than 2500 above.
    if (m.StateTimer == m.Weapon->BurstTime && m.MuzzleFlash == nullptr && HasTarget(m) &&
        MarineRandom16() < 16384 && !m.Crouching && (m.Weapon->Flags & kMarineWeaponPulseGrenades) &&
        PointDistance(Pos(b), m.Target->DynPtr->Position) > 3000 &&
        !(m.AimPoint.y - Pos(b).y < -2500)) {
        objects::LaunchGrenadeOfKind(41, MuzzlePosition(b), MuzzleMatrix(b), 0);
        m.BurstShots = 0;
        m.StateTimer = MarineShortTimer();
        return 1;
    }
    ShootMarineBurst(b);
    if (GetMarineData(b) == nullptr) return 0;
    if (KillCheck(b, false)) return 9;
    return EndOfBurst(b, 2);
}

int32_t MarineFireTrackingGun(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    m.Model.ControllerFlags |= world::kHModelPlaying;
    if (m.BurstShots < m.Weapon->MinimumBurst || MarineCanStillSeeTarget(b)) {
        if (const int32_t result = SustainedAim(b); result >= 0) return result;
        Flash(b);
        WeaponSound(b);
        const int32_t fresh = BurstCount(b);
        // These rounds are not rolled for hits. Each is fired on its own along the muzzle, read
        // afresh for every shot, so the direction of the gun decides what it strikes.
        for (int32_t i = 0; i < fresh; ++i)
            NPCFireShotInDirection(b, MuzzlePosition(b), MuzzleDirection(b), m.Weapon->Ammunition, 1, 1);
        m.ShotsFired += fresh;
        if (m.Target == nullptr) return 0;
        if (KillCheck(b, false)) return 9;
        return EndOfBurst(b, 2);
    }
    StopMarineWeaponEffects(b);
    return 5;
}

int32_t MarineFireMinigun(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    m.Model.ControllerFlags |= world::kHModelPlaying;
    if (m.BurstShots < m.Weapon->MinimumBurst || MarineCanStillSeeTarget(b)) {
        if (const int32_t result = SustainedAim(b); result >= 0) return result;
        // The barrels must spin up before the first shot. At 128 times the frame time the limit of
        // 20 seconds is reached in about 0.16 seconds, and the burst timer does not run meanwhile
        // because BurstCount has not been called.
        m.WeaponAccumulator = std::min(m.WeaponAccumulator + 128 * shell::FrameTime(), 20 * kOneSecond);
        if (m.WeaponAccumulator < 20 * kOneSecond) return 0;
        ShootMarineBurst(b);
        if (GetMarineData(b) == nullptr) return 0;
        if (KillCheck(b, false)) return 9;
        return EndOfBurst(b, 2);
    }
    StopMarineWeaponEffects(b);
    return 5;
}

namespace {
void Flame(StrategyBlock* b) {
    MarineData& m = M(b);
    WeaponSound(b);
    m.StateTimer -= shell::FrameTime();
    const Vector3 none{};
    objects::EmitFlamethrowerParticles(MuzzlePosition(b), none, MuzzleMatrix(b), 0, m.WeaponAccumulator);
    if (b->DisplayPtr != nullptr) render::AttachLightOfKind(b->DisplayPtr, 2);
    // For the flamer ClipRounds holds burning time, not rounds, and loses a frame's length per
    // call. The value -1 is therefore not endless here: the flamer routines treat zero or less as
    // empty.
    m.ClipRounds = std::max(0, m.ClipRounds - shell::FrameTime());
}
}  // namespace

int32_t MarineFireFlamer(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    RemoveFlash(m);
    if (!MarineCanStillSeeTarget(b)) {
        StopLoop(b, true);
        return 5;
    }
    Aim(b);
    SquadNoise(b);
    const int32_t d = PointDistance(Pos(b), m.Target->DynPtr->Position);
    // Leaving MaximumRange and running out of burst time end the same way, with the closing sound
    // and 1. While the marine only turns or blends, the loop is cut without its closing sound and
    // the timer stands still.
    if (d <= m.Weapon->MaximumRange && m.StateTimer > 0) {
        if (!FaceAim(b) || Tweening(m)) {
            StopLoop(b, false);
            return 0;
        }
        if (m.ClipRounds <= 0) return 11;
        Flame(b);
        if (m.StateTimer > 0) return 0;
    }
    StopLoop(b, true);
    return 1;
}

int32_t MarineFirePistol(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    if (!MarineCanStillSeeTarget(b)) {
        StopMarineWeaponEffects(b);
        return 5;
    }
    if (m.ClipRounds == 0) {
        RemoveFlash(m);
        return 11;
    }
    SquadNoise(b);
    // The fire animation sets the pace. After the first shot no other is made while it runs with
    // no keyframe flag up; a keyframe flag or the end of the animation opens the next one.
    if (m.Model.KeyframeFlags == 0 && (m.Model.ControllerFlags & world::kHModelPlaying) &&
        !world::HModelAnimationComplete(&m.Model) && m.ShotsFired > 0) {
        RemoveFlash(m);
        StopLoop(b, false);
    } else {
        const bool tweening = (m.Model.ControllerFlags & (world::kHModelTweening | world::kHModelTweenFinished)) ==
                              world::kHModelTweening;
        // Stopping the model mid-blend would freeze the blend into the aim, and no shot would ever come.
        if (!tweening) ResetAnimation(m);
        Aim(b);
        if (!FaceAim(b) || tweening) {
            StopMarineWeaponEffects(b);
            return 0;
        }
        PlayOnce(m);
        if (const int32_t result = PistolShot(b); result >= 0) return result;
    }
    // The timer also runs between shots. When it is used up, a marine that is not an android
    // leaves with 1 if the target is beyond 2999 units; otherwise the burst begins again in place.
    m.StateTimer -= shell::FrameTime();
    if (m.StateTimer >= 1) return 0;
    if (HasTarget(m) && PointDistance(Pos(b), m.Target->DynPtr->Position) > 2999 && !m.Android) {
        RemoveFlash(m);
        return 1;
    }
    m.StateTimer = m.Weapon->BurstTime;
    m.BurstShots = 0;
    if (HasTarget(m)) m.AimPoint = m.Target->DynPtr->Position;
    if (!m.Android) m.Courage -= 8192;
    return 0;
}

// Here BurstShots is only a marker: 0 means a shot is due, 1 means waiting for StateTimer. Both
// muzzle sections must exist, since the shots change hands between them; a model lacking either
// returns 5.
int32_t MarineFireTwoPistols(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    if (!NamedSectionExists(m, "dum flash") || !NamedSectionExists(m, "dum L flash")) return MarineStopAndWait(b);
    if (!MarineCanStillSeeTarget(b)) {
        StopMarineWeaponEffects(b);
        return 5;
    }
    if (m.ClipRounds == 0) {
        RemoveFlash(m);
        return 11;
    }
    SquadNoise(b);
    if (m.BurstShots == 0) {
        Aim(b);
        if (!FaceAim(b) || Tweening(m)) {
            StopMarineWeaponEffects(b);
            return 0;
        }
        m.BurstShots = 1;
        // Compares the name of the muzzle used last, so the hands alternate: after "dum flash"
        // comes "dum L flash", and any other or missing section leads back to "dum flash". The old
        // flash is removed so that a new one is made at the new hand.
        const bool left = m.MuzzleSection != nullptr && m.MuzzleSection->Template != nullptr &&
                          m.MuzzleSection->Template->SectionName != nullptr &&
                          std::strcmp(m.MuzzleSection->Template->SectionName, "dum flash") == 0;
        m.MuzzleSection = world::GetSectionByName(m.Model.RootSection, left ? "dum L flash" : "dum flash");
        RemoveFlash(m);
        if (const int32_t result = PistolShot(b); result >= 0) return result;
    }
    m.StateTimer -= shell::FrameTime();
    if (m.StateTimer > 0) return 0;
    m.BurstShots = 0;
    m.StateTimer = m.Weapon->BurstTime;
    if (HasTarget(m) && PointDistance(Pos(b), m.Target->DynPtr->Position) >= 3000 && !m.Android) {
        RemoveFlash(m);
        return 1;
    }
    return 0;
}

int32_t MarineFireShotgun(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    if (!MarineCanStillSeeTarget(b)) {
        StopMarineWeaponEffects(b);
        return 5;
    }
    if (m.ClipRounds == 0) return 11;
    SquadNoise(b);
    // Nothing is fired until the blend into the aiming pose has ended, because resetting the
    // animation earlier would cut the blend off.
    if (m.StateFlag) {
        if (!Tweening(m)) {
            ResetAnimation(m);
            m.StateFlag = 0;
        }
        return 0;
    }
    // A new shot needs the last fire animation to be stopped or complete, so its length sets the
    // pace. The frames in between clear the flash and sound, which leaves the flash up for a
    // single frame.
    if (!((m.Model.ControllerFlags & world::kHModelPlaying) && !world::HModelAnimationComplete(&m.Model))) {
        Aim(b);
        if (!FaceAim(b) || Tweening(m)) {
            StopMarineWeaponEffects(b);
            return 0;
        }
        ResetAnimation(m);
        PlayOnce(m);
        Flash(b);
        WeaponSound(b);
        Pellets(b);
        if (m.ClipRounds > 0) --m.ClipRounds;
        return 0;
    }
    StopMarineWeaponEffects(b);
    m.StateTimer -= shell::FrameTime();
    return world::HModelAnimationComplete(&m.Model) ? 12 : 0;
}

int32_t MarineFireGrenadeLauncher(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    if (!MarineCanStillSeeTarget(b)) {
        RemoveFlash(m);
        StopLoop(b, false);
        return 5;
    }
    if (m.ClipRounds == 0) return 11;
    SquadNoise(b);
    if (m.StateFlag) {
        if (!Tweening(m)) {
            ResetAnimation(m);
            m.StateFlag = 0;
        }
        return 0;
    }
    // ShotsFired separates the animation of a real launch from a model that happens to be playing
    // before the first one.
    if ((m.Model.ControllerFlags & world::kHModelPlaying) && m.ShotsFired > 0) {
        StopMarineWeaponEffects(b);
        m.StateTimer -= shell::FrameTime();
        return world::HModelAnimationComplete(&m.Model) ? 12 : 0;
    }
    Aim(b);
    // Aim has just written AimPoint afresh, so the lift of an eighth of the distance does not
    // build up from frame to frame.
    m.AimPoint.y -= PointDistance(Pos(b), m.AimPoint) / 8;
    if (!FaceAim(b) || Tweening(m)) {
        StopMarineWeaponEffects(b);
        return 0;
    }
    ResetAnimation(m);
    PlayOnce(m);
    // The target is too near for the launcher, and the routine answers 13 or 6, according to
    // MarineIsFrightened, before a round is spent.
    if (PointDistance(Pos(b), m.Target->DynPtr->Position) < m.Weapon->MinimumRange) {
        if (!MarineIsFrightened(b)) return 13;
        if (MarineIsFrightened(b)) return 6;
    }
    Flash(b);
    WeaponSound(b);
    objects::LaunchGrenadeOfKind(27, MuzzlePosition(b), MuzzleMatrix(b), 0);
    if (m.ClipRounds > 0) --m.ClipRounds;
    ++m.ShotsFired;
    m.StateTimer -= shell::FrameTime();
    return world::HModelAnimationComplete(&m.Model) ? 12 : 0;
}

int32_t MarineFireRocket(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    if (m.ClipRounds == 0) return 11;
    SquadNoise(b);
    // StateTimer still at BurstTime means the rocket has not left. Launching starts the timer, so
    // later frames only clear the effects and wait until it falls below 1. That gives one rocket
    // per entry, and sight no longer matters once it is away.
    if (m.StateTimer == m.Weapon->BurstTime) {
        if (!Tweening(m)) m.Model.ControllerFlags &= ~world::kHModelPlaying;
        if (!MarineCanStillSeeTarget(b)) {
            StopMarineWeaponEffects(b);
            return 5;
        }
        Aim(b);
        if (!FaceAim(b) || Tweening(m)) {
            StopMarineWeaponEffects(b);
            return 0;
        }
        PlayOnce(m);
        if (PointDistance(Pos(b), m.Target->DynPtr->Position) < m.Weapon->MinimumRange) {
            if (!MarineIsFrightened(b)) return 13;
            if (MarineIsFrightened(b)) return 6;
        }
        world::HModelSection* tube =
            m.Model.RootSection != nullptr ? world::GetSectionByName(m.Model.RootSection, "dum flash") : nullptr;
        // The section is looked up before flash, sound and round are spent, so a model without it
        // gives up with nothing used.
        if (tube == nullptr) return MarineStopAndWait(b);
        Flash(b);
        WeaponSound(b);
        objects::LaunchRocket(tube->WorldPosition, tube->WorldOrientation, 0);
        if (m.ClipRounds > 0) --m.ClipRounds;
    } else {
        RemoveFlash(m);
        StopLoop(b, false);
    }
    m.StateTimer -= shell::FrameTime();
    return m.StateTimer >= 1 ? 0 : 1;
}

// Works in three stages read from StateTimer. At BurstTime it looks for a visible target far
// enough away and starts the sound; while the timer runs it follows the target and shows the
// flash; when it has run out it launches, even if the target has gone in the meantime.
int32_t MarineLaunchSkeeter(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    if (m.ClipRounds == 0) return 11;
    if (m.Target != nullptr) SquadNoise(b);
    if (m.StateTimer == m.Weapon->BurstTime) {
        if (!Tweening(m)) m.Model.ControllerFlags &= ~world::kHModelPlaying;
        if (!MarineTargetVisible(b)) {
            StopMarineWeaponEffects(b);
            return 5;
        }
        Aim(b);
        const bool facing = FaceAim(b);
        if (PointDistance(Pos(b), m.Target->DynPtr->Position) < m.Weapon->MinimumRange) return 13;
        if (!facing) return 0;
        ResetAnimation(m);
        PlayOnce(m);
        m.StateTimer -= shell::FrameTime();
        // StartSound takes over the loop's handle, so the old sound is stopped first. Holding the
        // handle lets the next stage move the sound with the marine and StopMarineWeaponEffects
        // end it.
        sound::Sound_StopHandle(&m.WeaponSound);
        sound::Sound_Play(m.Weapon->StartSound, "de", &b->DynPtr->Position, &m.WeaponSound);
        return 0;
    }
    if (m.StateTimer > 0) {
        if (HasTarget(m)) {
            Aim(b);
            FaceAim(b);
        }
        Flash(b);
        if (m.WeaponSound != sound::kNoSound) sound::Sound_UpdatePosition(m.WeaponSound, &b->DynPtr->Position);
        m.StateTimer -= shell::FrameTime();
        return 0;
    }
    StopMarineWeaponEffects(b);
    world::HModelSection* tube =
        m.Model.RootSection != nullptr ? world::GetSectionByName(m.Model.RootSection, "dum flash") : nullptr;
    if (tube != nullptr) objects::LaunchSkeeter(tube->WorldPosition, tube->WorldOrientation, 0);
    if (m.ClipRounds > 0) --m.ClipRounds;
    if (!HasTarget(m)) return 5;
    if (PointDistance(Pos(b), m.Target->DynPtr->Position) >= 3000) return 1;
    m.BurstShots = 0;
    // Putting the timer back to BurstTime returns to the first stage for another launch, which
    // happens only for targets nearer than 3000.
    m.StateTimer = m.Weapon->BurstTime;
    return 0;
}

int32_t MarineThrowBottle(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    if (m.StateTimer == m.Weapon->BurstTime) {
        ResetAnimation(m);
        // Taking 1 off the timer breaks the equality, so the animation is reset once per entry and
        // not on every frame of the throw.
        m.StateTimer -= 1;
    }
    if (m.Target == nullptr) return 0;
    if (!MarineCanStillSeeTarget(b)) {
        StopLoop(b, false);
        return 5;
    }
    Aim(b);
    SquadNoise(b);
    if (!FaceAim(b)) {
        StopLoop(b, false);
        return 0;
    }
    PlayOnce(m);
    WeaponSound(b);
    // The bottle leaves the hand on the first frame where the throw animation raises a keyframe
    // flag. The section itself becomes the flying object.
    if (m.MuzzleSection != nullptr && m.Model.KeyframeFlags != 0) {
        objects::CreateThrownModelPart(m.MuzzleSection, b->DynPtr->OrientMat);
        // Cleared before the hierarchy is swapped, because the section has been handed over. From
        // here on the marine is a non-combatant with weapon row 9 and that row's model.
        m.MuzzleSection = nullptr;
        m.Mission = kMissionNonCombatant;
        world::RemoveDeltaSequence(&m.Model, "HitDelta");
        const MarineWeaponData* unarmed = FindMarineWeaponData(9);
        if (const world::SectionTemplate* h = level::FindNamedHierarchy(unarmed->ModelRif, unarmed->Hierarchy))
            world::SwapHModelTemplate(b, &m.Model, h, true, false, false);
        m.Weapon = unarmed;
        if (MarineHasSequence(m, 7, 16))
            if (world::DeltaSequence* d = world::AddDeltaSequence(&m.Model, "HitDelta", 7, 16, kOneSecond / 4))
                world::SetDeltaSequenceActive(d, 0);
        return 6;
    }
    return 0;
}

int32_t MarineStopAndWait(StrategyBlock* b) {
    StopMarine(b);
    return 5;
}

// ---- Suppress routines ----

int32_t MarineSuppressBurst(StrategyBlock* b) {
    const int32_t open = SuppressOpening(b, true, false);
    if (open >= 0) return open;
    MarineData& m = M(b);
    if (m.ClipRounds == 0) return 14;
    Flash(b);
    WeaponSound(b);
    // StateTimer is not refilled here, so it runs on below zero and BurstCount keeps owing rounds;
    // the fire lasts until the magazine is empty or the closing test ends it.
    const int32_t fresh = BurstCount(b);
    for (int32_t i = 0; i < fresh; ++i)
        NPCFireShotInDirection(b, MuzzlePosition(b), MuzzleDirection(b), m.Weapon->Ammunition, 1, 1);
    return SuppressClosing(b);
}

int32_t MarineSuppressFlamer(StrategyBlock* b) {
    const int32_t open = SuppressOpening(b, false, false);
    if (open >= 0) return open;
    MarineData& m = M(b);
    // An empty tank gives 13 to a soldier weapon when MarineIsFrightened holds, and 14 otherwise.
    if (m.ClipRounds <= 0) return (m.Weapon->Flags & kMarineWeaponSoldier) && MarineIsFrightened(b) ? 13 : 14;
    Flame(b);
    return SuppressClosing(b);
}

int32_t MarineSuppressGrenades(StrategyBlock* b) {
    const int32_t open = SuppressOpening(b, false, false);
    if (open >= 0) return open;
    MarineData& m = M(b);
    if (m.ClipRounds == 0) return 14;
    StopMarineWeaponEffects(b);
    if (HasTarget(m) && PointDistance(Pos(b), m.Target->DynPtr->Position) < 9000 &&
        !MarineIsFrightened(b))
        return 13;
    // The animation decides when to launch: flags 1 to 4, masks 2 to 16, each stand for one
    // grenade. Two flags in the same frame launch two, and the magazine is tested again before
    // each.
    for (int bit = 1; bit <= 4; ++bit) {
        if (!(m.Model.KeyframeFlags & (1 << bit)) || m.ClipRounds == 0) continue;
        Flash(b);
        WeaponSound(b);
        objects::LaunchGrenadeOfKind(27, MuzzlePosition(b), MuzzleMatrix(b), 0);
        if (m.ClipRounds > 0) --m.ClipRounds;
    }
    return SuppressClosing(b);
}

int32_t MarineSuppressMinigun(StrategyBlock* b) {
    const int32_t open = SuppressOpening(b, true, false);
    if (open >= 0) return open;
    MarineData& m = M(b);
    if (m.ClipRounds == 0) return MarineIsFrightened(b) ? 13 : 14;
    // Uses the same spin-up as MarineFireMinigun, but then shoots through ShootMarineBurst, so
    // these rounds are rolled for hits if there is a target.
    m.WeaponAccumulator = std::min(m.WeaponAccumulator + 128 * shell::FrameTime(), 20 * kOneSecond);
    if (m.WeaponAccumulator >= 20 * kOneSecond) ShootMarineBurst(b);
    if (GetMarineData(b) == nullptr) return 0;
    // At least 25 shots must be counted before the closing test may end the suppressing.
    if (m.BurstShots > 24) return SuppressClosing(b);
    return 0;
}

int32_t MarineSuppressPistol(StrategyBlock* b) {
    const int32_t open = SuppressOpening(b, false, true);
    if (open >= 0) return open;
    MarineData& m = M(b);
    m.Model.ControllerFlags |= world::kHModelPlaying;
    if (m.ClipRounds == 0) return 14;
    StopMarineWeaponEffects(b);
    // Flags 1 to 6, masks 2 to 64, each fire one round. Stopping the effects just before this
    // makes the flash last one frame and gives each shot its own StartSound when the weapon has no
    // loop.
    for (int bit = 1; bit <= 6; ++bit) {
        if (!(m.Model.KeyframeFlags & (1 << bit)) || m.ClipRounds == 0) continue;
        Flash(b);
        WeaponSound(b);
        NPCFireShotInDirection(b, MuzzlePosition(b), MuzzleDirection(b), m.Weapon->Ammunition, 1, 1);
        if (m.ClipRounds > 0) --m.ClipRounds;
    }
    return SuppressClosing(b);
}

int32_t MarineSuppressShotgun(StrategyBlock* b) {
    const int32_t open = SuppressOpening(b, false, false);
    if (open >= 0) return open;
    MarineData& m = M(b);
    if (m.ClipRounds == 0) return 14;
    StopMarineWeaponEffects(b);
    // Flags 1 to 3, masks 2 to 8, each release one fan of five pellets for one round.
    for (int bit = 1; bit <= 3; ++bit) {
        if (!(m.Model.KeyframeFlags & (1 << bit)) || m.ClipRounds == 0) continue;
        Pellets(b);
        if (m.ClipRounds > 0) --m.ClipRounds;
    }
    return SuppressClosing(b);
}

// Moves between two sets of poses, cowering (48 and 49) and aiming (34, 42 and 44), with the
// changes mostly decided on Tick frames. It returns 6 or 5 to leave and 0 to stay.
int32_t MarineCower(StrategyBlock* b) {
    MarineData& m = M(b);
    StopMarine(b);
    auto aim = [&] {
        const int32_t r = MarineRandom16();
        // With two even rolls, 44 comes up a third of the time, 34 four times in nine and 42 twice
        // in nine.
        const int32_t sub = r <= 21844 ? 44 : MarineRandom16() > 21844 ? 34 : 42;
        SetMarineSequence(b, 7, sub, -1, kOneSecond / 2);
    };
    auto cower = [&] { SetMarineSequence(b, 7, MarineRandom16() < 32768 ? 48 : 49, -1, kOneSecond / 2); };
    const bool cowering = MarineSequenceIs(m, 7, 48) || MarineSequenceIs(m, 7, 49);
    const bool aiming = MarineSequenceIs(m, 7, 34) || MarineSequenceIs(m, 7, 42) || MarineSequenceIs(m, 7, 44);
    // Set when the marine is about to leave from an aiming pose: the routine only waits for the
    // blend into the cowering pose to end and for a Tick, then answers 6.
    if (m.StateFlag == 1) return m.Tick && !Tweening(m) ? 6 : 0;
    if (!cowering && !aiming) {
        if (MarineIsFrightened(b)) aim();
        else cower();
        m.WantedExpression = 2;
        return 0;
    }
    if (m.Courage == 0 && m.Target == nullptr) m.Courage = 5000;
    // Nobody is left to fear, so the last AimPoint becomes the suspect point. An aiming marine
    // goes back to a cowering pose first and can leave with 5 on a later Tick.
    if (m.Target == nullptr && m.Tick && !MarineIsFrightened(b)) {
        SetMarineSuspectPoint(b, m.AimPoint, kSuppressSuspectTime);
        if (cowering) return 5;
        cower();
        return 0;
    }
    if (aiming && m.Tick && MarineRandom16() < 13107 && !MarineIsFrightened(b) && !MarineIsFrightened(b)) cower();
    if (cowering && m.Tick) {
        StrategyBlock* near = FindMarineTarget(Pos(b), b);
        // The 100000 stands for no target near, so the distance test below needs no separate null
        // check.
        const int32_t d = near != nullptr ? PointDistance(Pos(b), near->DynPtr->Position) : 100000;
        if (d < 3000) {
            if (!m.Android) m.Courage -= 5000;
            aim();
        } else if (MarineIsFrightened(b)) {
            aim();
        } else if (!MarineIsFrightened(b)) {
            m.WantedExpression = 1;
        }
    }
    if (m.VoiceSound == sound::kNoSound && m.Tick) {
        if (m.Expression == 2 || m.Expression == 5) PlayMarineVoiceCategory(b, kVoiceUnarmedDanger);
        else if (MarineIsFrightened(b)) m.WantedExpression = 2;
    }
    // Roughly one Tick in five passes this roll. A cowering marine leaves at once, while an aiming
    // one lowers itself first and leaves through StateFlag.
    if (!Tweening(m) && m.Tick && MarineRandom16() <= 13106 && !(MarineIsFrightened(b) && MarineIsFrightened(b))) {
        StopMarineWeaponEffects(b);
        if (cowering) return 6;
        cower();
        m.StateFlag = 1;
        if (!m.Android) m.Courage -= 5000;
    }
    return 0;
}

// Needs only a section and the accumulator, not the marine's data, so the flame does not depend on
// the marine still having any. The accumulator is read and not changed.
void MarineAfterDeathFlame(world::HModelSection* section, int32_t* accumulator) {
    if (section == nullptr || accumulator == nullptr) return;
    const Vector3 none{};
    objects::EmitFlamethrowerParticles(section->WorldPosition, none, section->WorldOrientation, 0, *accumulator);
}

void UpdateMinigunDelta(StrategyBlock* b) {
    MarineData& m = M(b);
    const bool spinning = m.State == kMarineFiring && (m.Model.ControllerFlags & world::kHModelPlaying) && !Tweening(m);
    // Outside steady firing the barrels run down at 8 times the frame time, so a full spin of 20
    // seconds' worth takes about 2.5 seconds to fade, far longer than the spin-up.
    if (!spinning) m.WeaponAccumulator = std::max(0, m.WeaponAccumulator - 8 * shell::FrameTime());
    if (m.WeaponAccumulator != m.PreviousAccumulator) {
        if (world::DeltaSequence* d = world::FindDeltaSequence(&m.Model, "Minigun")) {
            if (m.WeaponAccumulator != 0) {
                // A larger accumulator shortens the delta's cycle: at kOneSecond it lasts one
                // second, at the limit of 20 * kOneSecond a twentieth. Zero is handled apart, as
                // it would divide by zero, and stops the delta.
                world::SetDeltaSequenceTime(d, shell::DivideFixed(kOneSecond, m.WeaponAccumulator));
                d->Flags |= world::kDeltaPlaying;
            } else {
                d->Flags &= ~world::kDeltaPlaying;
            }
        }
    }
    m.PreviousAccumulator = m.WeaponAccumulator;
}

}  // namespace kov::npc

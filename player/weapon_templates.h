// The weapon, ammunition and damage tables: 25 weapons by id, 63 kinds of ammunition by id, each with
// a damage profile per difficulty. Compiled-in constants, except the Vrask claws' and jaws' first-state
// rate and single-shot bit, which the Vrask attacks rewrite in play; a level start puts them back.
#pragma once

#include <cstdint>

namespace kov::player {

struct PlayerStatus;
struct PlayerWeaponSlot;

// Six damage amounts (the fourth is fire), a flag word and the id of the profile; 20 bytes on the wire
// and in the energy bolts' save blocks.
struct DamageProfile {
    int16_t Amount1 = 0;
    int16_t Amount2 = 0;
    int16_t Amount3 = 0;
    int16_t Amount4 = 0;
    int16_t Amount5 = 0;
    int16_t Amount6 = 0;
    uint32_t DamageFlags = 0;
    int32_t ProfileId = 0;
};

// Bits of DamageProfile::DamageFlags.
inline constexpr uint32_t kDamageExplosionKindMask = 0x7;
inline constexpr uint32_t kDamageSeverMask = 0x18;
inline constexpr uint32_t kDamageBlowOffChildren = 0x100;
inline constexpr uint32_t kDamageSprays = 0x400;

inline constexpr int kNumDifficulties = 4;
inline constexpr int32_t kNumAmmoTemplates = 63;
inline constexpr int32_t kNumWeaponTemplates = 25;
inline constexpr int32_t kNumWeaponStates = 29;
inline constexpr int32_t kNoAmmo = -1;
// A state rate that hands the end of the state to StateTimeHook.
inline constexpr int32_t kStateRateHook = 65538;

// Bits of AmmoTemplate::AmmoFlags.
inline constexpr int32_t kAmmoProjectile = 0x1;
inline constexpr int32_t kAmmoNoFallOff = 0x2;

struct AmmoTemplate {
    int32_t MagazineSize = 0;  // 16.16 rounds
    DamageProfile Profiles[kNumDifficulties];
    int32_t AreaRadius = 0;
    int32_t NameTextId = 0;
    int32_t AmmoFlags = 0;
};

// How freely the player moves while a weapon is in a given phase: 16.16 multipliers of move, turn,
// jump and look speed, then bit 0 may crouch, bit 1 may run.
struct WeaponMovement {
    int32_t MoveSpeed = 65536;
    int32_t TurnSpeed = 65536;
    int32_t JumpSpeed = 65536;
    int32_t LookSpeed = 65536;
    int32_t MovementFlags = 3;
};

using WeaponFireFunction = int (*)(PlayerWeaponSlot* slot);
using WeaponSetupFunction = void (*)(PlayerWeaponSlot* slot);
using WeaponStateFunction = void (*)(PlayerStatus* status, PlayerWeaponSlot* slot);
using WeaponQueryFunction = int (*)(PlayerStatus* status, PlayerWeaponSlot* slot);
using WeaponStateChangeFunction = void (*)(PlayerStatus* status, PlayerWeaponSlot* slot, int32_t newState);

// Bits of WeaponTemplate::Flags read outside the weapon families.
inline constexpr int32_t kWeaponRecoils = 0x1;
inline constexpr int32_t kWeaponAutomaticPrimary = 0x4;
inline constexpr int32_t kWeaponSingleShotPrimary = 0x8;

struct WeaponTemplate {
    int32_t PrimaryAmmo = kNoAmmo;
    int32_t SecondaryAmmo = kNoAmmo;
    WeaponFireFunction PrimaryFire = nullptr;
    WeaponFireFunction SecondaryFire = nullptr;
    WeaponSetupFunction SetupHook = nullptr;
    int32_t StateRate[kNumWeaponStates] = {};  // 16.16 per second; 0 ends at once
    WeaponStateFunction StateFunction[kNumWeaponStates] = {};
    int32_t JamThreshold = 0;
    int32_t FireRate = 65536;
    int32_t AimDisplay1 = 0;
    int32_t AimDisplay2 = 0;
    int32_t SightRange = 0;
    int32_t ModelOffset[3] = {};
    int32_t KickBack = 0;
    int32_t KickBackJitter = 0;
    int32_t KickSide = 0;
    int32_t KickUp = 0;
    int32_t AttackOffset[3] = {};
    int32_t NameTextId = 0;
    const char* ModelShapeName = nullptr;
    const char* MuzzleFlashShapeName = nullptr;
    const char* HierarchyName = nullptr;
    const char* SectionName = nullptr;
    int32_t SequenceType = 0;
    int32_t SequenceSubtype = 0;
    WeaponMovement IdleMovement;
    WeaponMovement PrimaryFireMovement;
    WeaponMovement SecondaryFireMovement;
    int32_t Flags = 0;
    WeaponQueryFunction FrameHook = nullptr;
    WeaponQueryFunction StateTimeHook = nullptr;
    WeaponQueryFunction StateEndHook = nullptr;
    WeaponStateChangeFunction StateChangeHook = nullptr;
};

// Weapon ids the rules name.
inline constexpr int32_t kWeaponTrackingGun = 2;
inline constexpr int32_t kWeaponMinigun = 7;
inline constexpr int32_t kWeaponSpeargun = 13;
inline constexpr int32_t kWeaponShoulderCannon = 14;
inline constexpr int32_t kWeaponDisc = 15;
inline constexpr int32_t kWeaponMedkit = 16;
inline constexpr int32_t kWeaponClaws = 18;
inline constexpr int32_t kWeaponEatAttack = 19;
inline constexpr int32_t kWeaponTwoPistols = 24;

// The row of an id; null for an id outside the table (the medkit's ammunition -1 among them).
const AmmoTemplate* GetAmmoTemplate(int32_t ammoId);
const WeaponTemplate* GetWeaponTemplate(int32_t weaponId);
// The ammunition's profile at the game's current difficulty; null outside the table.
const DamageProfile* GetDamageProfile(int32_t ammoId);
// The profile at a given difficulty (clamped to 0..3); null outside the table.
const DamageProfile* GetDamageProfileAt(int32_t ammoId, int32_t difficulty);

// The weapon families give their rows the state-change hook they run, at start-up; ids outside the table
// are ignored. ResetWeaponTemplates takes them away again.
void SetWeaponStateChangeHook(int32_t weaponId, WeaponStateChangeFunction hook);
// Every weapon family's change of state: the slot's state, and its timer when `timer` is 0 or more (a
// negative one keeps it), then the weapon's state-change hook with the new state, when it has one.
void SetWeaponState(PlayerStatus* status, PlayerWeaponSlot* slot, int32_t state, int32_t timer);

// Amount1 + Amount2 + Amount3; 0 for a missing profile.
int32_t TotalDamageOfProfile(const DamageProfile* profile);
// 1 when the six amounts, flag bits 0-10 and the id agree; 0 when either is missing.
int32_t AreDamageProfilesEqual(const DamageProfile* a, const DamageProfile* b);

// The Vrask attacks' run-time changes, to the claws (18) and the jaws (19) only; other ids are ignored.
void SetVraskAttackStateRate(int32_t weaponId, int32_t rate);
void SetVraskAttackSingleShot(int32_t weaponId, bool singleShot);
// Puts the rewritten rows back as compiled; every level start calls it.
void ResetWeaponTemplates();

}  // namespace kov::player

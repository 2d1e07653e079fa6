// The player's weapon state machine: one small machine per weapon slot, driven once a frame from inside
// the frame's drawing (after the list of blocks to draw is built, so a hitscan weapon casts against this
// frame's list). Everything particular to a weapon comes from its template row: state rates, per-state
// functions, fire routines and the hooks through which the weapon families bend the common rules.
// The weapon-wide state (the HUD weapon model, burst counter, minigun spin, working close-combat
// profile...) lives in one file-local record behind WeaponWide(); ResetWeaponState() clears it.
#pragma once

#include <cstdint>

#include "player/player_status.h"
#include "player/weapon_templates.h"
#include "shell/core/maths.h"
#include "world/display_block.h"
#include "world/hmodel.h"
#include "world/strategy_block.h"

namespace kov::player {

// Weapon states the families name.
inline constexpr int32_t kWeaponIdle = 0;
inline constexpr int32_t kWeaponPrimaryFiring = 1;
inline constexpr int32_t kWeaponPrimaryRecovery = 2;
inline constexpr int32_t kWeaponReloading = 3;
inline constexpr int32_t kWeaponSecondaryFiring = 4;
inline constexpr int32_t kWeaponSecondaryRecovery = 5;
inline constexpr int32_t kWeaponSecondaryReloading = 6;
inline constexpr int32_t kWeaponRaising = 7;
inline constexpr int32_t kWeaponLowering = 8;
inline constexpr int32_t kWeaponJammed = 9;
inline constexpr int32_t kWeaponWaitRelease = 10;
inline constexpr int32_t kWeaponRaised = 11;
inline constexpr int32_t kWeaponChangeRequested = 12;
inline constexpr int32_t kWeaponSecondaryHeld = 13;

// Weapon ids the machine's rules name, besides those of weapon_templates.h.
inline constexpr int32_t kWeaponBurstRifle = 0;
inline constexpr int32_t kWeaponShotgun = 1;
inline constexpr int32_t kWeaponFlamethrower = 3;
inline constexpr int32_t kWeaponRocketLauncher = 5;
inline constexpr int32_t kWeaponGrenadeLauncher = 6;
inline constexpr int32_t kWeaponNoModel9 = 9;
inline constexpr int32_t kWeaponArmblade = 11;
inline constexpr int32_t kWeaponZharkrinPistol = 12;
inline constexpr int32_t kWeaponStaff = 17;
inline constexpr int32_t kWeaponSpit = 20;
inline constexpr int32_t kWeaponCudgel = 21;
inline constexpr int32_t kWeaponPistol = 22;
inline constexpr int32_t kWeaponSkeeter = 23;

// Template Flags bits the machine reads.
inline constexpr int32_t kWeaponFireAtEnd = 0x10;
inline constexpr int32_t kWeaponAutomaticSecondary = 0x20;
inline constexpr int32_t kWeaponSingleShotSecondary = 0x40;
inline constexpr int32_t kWeaponSecondaryFireAtEnd = 0x80;
inline constexpr int32_t kWeaponShowsMuzzleAnim = 0x100;
inline constexpr int32_t kWeaponCollectsMuzzlePolygons = 0x200;
inline constexpr int32_t kWeaponKeepsCloak = 0x400;
inline constexpr int32_t kWeaponDeferredPrimary = 0x1000;
inline constexpr int32_t kWeaponDeferredSecondary = 0x2000;
inline constexpr int32_t kWeaponPrimaryLight = 0x4000;
inline constexpr int32_t kWeaponSecondaryLight = 0x8000;
inline constexpr int32_t kWeaponHoldFireMovement = 0x40000;

// The minigun's full spin and the claws' and tail's names of the HUD model state.
inline constexpr int32_t kMinigunFullSpin = 20 * shell::kFixedOne;
inline constexpr int32_t kVraskModelClaws = 0;
inline constexpr int32_t kVraskModelTail = 1;
inline constexpr int32_t kVraskModelJaws = 2;

// The shotgun's own state, saved with the player (the mode) and otherwise kept here.
struct ShotgunState {
    int32_t Mode = 1;
    int32_t MovementLimit = 0;
    int32_t ChangeAfterReload = 0;
    int32_t EmptyAtReload = 0;
    int32_t ReloadInterrupt = 0;
};

struct WeaponWideState {
    // Deferred fire requests, served once the model is placed.
    int32_t DeferredPrimary = 0;
    int32_t DeferredSecondary = 0;
    // Set while an idle fidget plays (and by the per-state functions on a state's first frame).
    int32_t StateEntered = 0;
    // The HUD weapon model: a display block of its own and its model controller.
    world::DisplayBlock ModelBlock;
    world::HModelController Model;
    bool ModelBuilt = false;
    int32_t ModelSetupWeapon = kNoWeapon;
    shell::Vector3 CameraRootOffset;
    world::HModelSection* MuzzleSection = nullptr;
    shell::Vector3 MuzzlePosition;
    shell::Matrix3 MuzzleOrientation;
    shell::Vector3 MuzzleOffset;  // from the model's position, in the model's frame
    MuzzlePolygonNode* MuzzlePolygons = nullptr;
    render::ShapeAnimController* MuzzleAnim = nullptr;
    int32_t PendingDirectSelection = -1;
    // The current slot's weapon and state when the frame's weapon work began: a state function sees
    // its state's first frame when either differs.
    int32_t FrameStartWeapon = kNoWeapon;
    int32_t FrameStartState = -1;
    // Where PlaceWeaponModel put the model this frame: its offset from the view and its world position.
    shell::Vector3 PlacedOffset;
    shell::Vector3 PlacedPosition;
    // Marine weapons.
    int32_t MinigunSpin = 0;
    int32_t MinigunPreviousSpin = 0;
    int32_t RecoilCurrent[3] = {};
    int32_t RecoilRemaining[3] = {};
    int32_t SideFlag = 0;  // the claw that struck last, or the pistol that fired last (0 right)
    int32_t FlameTimer = 0;
    int32_t AttackRequest = -1;
    int32_t TrackingGunMode = 0;
    int32_t ProjectilesThisFrame = 0;
    world::HModelSection* GrenadeSections[6] = {};
    // Zharkrin and Vrask close combat.
    int32_t VraskModel = kVraskModelClaws;
    int32_t StrikeChargeTimer = -1;
    int32_t StrikeChargeSteps = 0;
    DamageProfile Working;
    int32_t TailRemainder = 0;
    world::SBHandle TailTarget;
    world::SBHandle BiteTarget;
    int32_t BiteUnderWay = 0;
    int32_t BiteDone = 0;
    int32_t StaffFlourishPlaying = 0;
    // Words the save block restores as they were.
    int32_t DisplayWord = 0;
    shell::Vector3 AimResult;
    ShotgunState Shotgun;
    float FieldOfViewFactor = 1.0f;
    // Rounds fired in the current burst, -1 while the weapon is not firing one.
    int32_t BurstCount = -1;
};

WeaponWideState& WeaponWide();
// Everything above back to its start (the model destroyed), for tests and a new game.
void ResetWeaponState();

// The burst under way (WeaponWideState::BurstCount): the fire routines count it, the targeting and the
// save block read it.
int32_t PlayerWeaponBurstCount();
void SetPlayerWeaponBurstCount(int32_t count);

// The Zharkrin's and the Vrask's muzzle-flash display block, drawn by their HUDs while the slot fires;
// null, as no weapon of theirs makes one.
world::DisplayBlock* MuzzleFlashDisplayBlock();

// The looping sounds of the weapon in hand stop (death, respawn).
void StopLoopingWeaponSounds();

// ---- The machine ----

void UpdatePlayerWeapon();
void ClearWeaponFiredMarkers(PlayerStatus* status);
void RecordWeaponFired(PlayerStatus* status, PlayerWeaponSlot* slot);
int32_t SlotHasAmmunition(int32_t slotIndex);
int32_t IsMarineSlotEmpty(const PlayerWeaponSlot* slot);
int32_t IsZharkrinSlotUnusable(const PlayerStatus* status, const PlayerWeaponSlot* slot);
int32_t IsZharkrinSlotUsable(const PlayerStatus* status, int32_t slotIndex);
int32_t AreSharedModelWeapons(int32_t a, int32_t b);
void PostPendingWeaponName(PlayerStatus* status);
void RestorePlayerWeaponModel();
void InitialiseSlotMuzzleFlash(PlayerWeaponSlot* slot);
void SetupWeaponModel(PlayerWeaponSlot* slot);
// Builds the HUD model from the named hierarchy and section and starts the sequence over 1.0 s; false
// (the model destroyed) when the hierarchy is not loaded.
bool SetupWeaponHierarchy(const char* hierarchyName, const char* sectionName, int32_t type, int32_t subtype);
void UpdateIdleWeapon(PlayerStatus* status, PlayerWeaponSlot* slot, const WeaponTemplate* weapon,
                      int32_t primaryCarry, int32_t secondaryCarry, int32_t endKind);
void AutoSwitchMarineWeapon(PlayerStatus* status, PlayerWeaponSlot* slot);
void AutoSwitchZharkrinWeapon(PlayerStatus* status, PlayerWeaponSlot* slot);
int32_t CheckWeaponChangeRequest(PlayerStatus* status, PlayerWeaponSlot* slot);
int32_t CheckWeaponRetarget(PlayerStatus* status, PlayerWeaponSlot* slot);
void UpdateChangeRequested(PlayerStatus* status, PlayerWeaponSlot* slot);
void UpdateWeaponModelMotion(PlayerStatus* status, PlayerWeaponSlot* slot);
void PlaceWeaponModel();
void PlaceMuzzleFlash();
// The HUD weapon model's display block while the current weapon has a model, else null.
world::DisplayBlock* PlayerWeaponModelBlock();
// Places the model and draws it in the current view (the HUD calls it before the flash and sight).
void DrawPlayerWeaponModel();

// ---- Shared by the weapon families ----

// Whether this frame is the slot's first in its state (or the weapon is new in hand).
bool WeaponStateEntered(const PlayerWeaponSlot* slot);
// The current slot of the status, or null.
PlayerWeaponSlot* CurrentWeaponSlot(PlayerStatus* status);
// The template of the slot's weapon, or null.
const WeaponTemplate* SlotTemplate(const PlayerWeaponSlot* slot);
int32_t SlotIndexOf(const PlayerStatus* status, const PlayerWeaponSlot* slot);
// The HUD model controller while one is built, else null.
world::HModelController* WeaponModel();
// A model section by name, or null.
world::HModelSection* WeaponModelSection(const char* name);
// Whether the model plays (type, subtype) now.
bool ModelPlays(int32_t type, int32_t subtype);
// Starts (type, subtype) over the length (0 its own), looped or not, when the model has it.
void PlayModelSequence(int32_t type, int32_t subtype, int32_t length, bool looped);
void TweenModelSequence(int32_t tween, int32_t type, int32_t subtype, int32_t length, bool looped);
// The event bits the model's keyframes raised this frame.
int32_t ModelEvents();
// The view's camera position and orientation (rows its axes in the world); false with no view.
bool ViewFrame(shell::Vector3& position, shell::Matrix3& orientation);
// Ends the player's cloak (sound 163), unless the weapon keeps it.
void EndPlayerCloak(const WeaponTemplate* weapon);
void CopyMovementRecord(PlayerStatus* status, const WeaponMovement& movement);
// The player's dynamics block stands on something.
bool PlayerOnGround();
// The damage profile of an ammunition at the current difficulty, as a value.
DamageProfile AmmoProfile(int32_t ammoId);
// Requests a change to the slot index (state 12 and the name).
void RequestWeaponChangeTo(PlayerStatus* status, PlayerWeaponSlot* slot, int32_t slotIndex);

// How long the weapon's state lasts (1 / its rate), 1.0 for a state that ends at once or by a hook.
int32_t StateDuration(const PlayerWeaponSlot* slot, int32_t state);
// Every state of the row runs the function; the family then sets the states that differ.
void SetAllStateFunctions(WeaponTemplate& row, WeaponStateFunction function);

// Installs the family routines into a compiled template row (weapon_templates.cpp calls it).
void AttachWeaponFamilyRoutines(int32_t weaponId, WeaponTemplate& row);
void AttachMarineWeaponRoutines(int32_t weaponId, WeaponTemplate& row);
void AttachShotgunRoutines(WeaponTemplate& row);
void AttachZharkrinWeaponRoutines(int32_t weaponId, WeaponTemplate& row);
void AttachStaffRoutines(WeaponTemplate& row);
void AttachVraskAttackRoutines(int32_t weaponId, WeaponTemplate& row);

}  // namespace kov::player

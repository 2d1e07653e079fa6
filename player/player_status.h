// The local player's status record: the behaviour data of the player's strategy block, one static
// record for the program. Weapons, HUD, sound, statistics, NPCs, network and dynamics read it through
// GetPlayerStatus() (always there) or PlayerStatusPtr() (null until the first InitialisePlayer).
// Times are 16.16 seconds, angles 0..4095 a turn.
#pragma once

#include <cstdint>

#include "render/shape_animation.h"
#include "shell/core/maths.h"
#include "sound/sound_system.h"
#include "world/strategy_block.h"

namespace kov::player {

// ---- Weapon slots ----

inline constexpr int32_t kNoWeapon = -1;
inline constexpr int32_t kMaxPlayerWeaponSlots = 11;
// SwitchToSlot while no change is pending.
inline constexpr int32_t kNoSlotChange = 12;

// Slot states the code outside the weapon machine names.
inline constexpr int32_t kSlotIdle = 0;
inline constexpr int32_t kSlotFiring = 1;
inline constexpr int32_t kSlotFiringSecondary = 4;

// SlotFlags bits 0-1 equal to this: the player holds the slot's weapon (the only value it can be
// selected under).
inline constexpr int32_t kSlotHeldMask = 0x3;
inline constexpr int32_t kSlotHeld = 0x1;

// One polygon of a weapon shape that carries the muzzle-flash flag; a list in polygon order, one record
// per polygon, built at every start kit and freed with the slot.
struct MuzzlePolygonNode {
    MuzzlePolygonNode* Next = nullptr;
    int32_t PolygonIndex = 0;
    int32_t Words[17] = {};  // the polygon's animation words, kept by the weapons
};

// The muzzle flash's animation: the polygon list (null when the weapon has none) and the shape
// animation it plays.
struct MuzzleAnimRecord {
    MuzzlePolygonNode* Polygons = nullptr;
    render::ShapeAnimController Controller;
    int32_t Active = 0;
};

struct PlayerWeaponSlot {
    int32_t WeaponId = kNoWeapon;  // 0..24
    int32_t State = kSlotIdle;     // 0..13, up to 25 for the shotgun
    int32_t StateTimer = 0;        // 16.16; counts down, up in state 0
    int32_t PrimaryRounds = 0;     // 16.16 rounds in the primary magazine
    int32_t SecondaryRounds = 0;   // 16.16
    int32_t PrimarySpare = 0;      // loose rounds or whole magazines, by weapon
    int32_t SecondarySpare = 0;    // magazines
    int32_t ModelKick[3] = {};     // HUD model position offset
    int32_t ModelTurn[3] = {};     // HUD model angle offsets
    MuzzleAnimRecord MuzzleAnim;
    float ShotgunSpread = 0.0f;
    int32_t SlotFlags = 0;
};

inline bool IsSlotHeld(const PlayerWeaponSlot& slot) {
    return (slot.SlotFlags & kSlotHeldMask) == kSlotHeld;
}
// Frees every record of the slot's muzzle polygon list and empties it.
void FreeMuzzlePolygons(PlayerWeaponSlot& slot);

// ---- Flag words ----

// StatusFlags.
inline constexpr uint32_t kPlayerAlive = 1u << 0;
inline constexpr uint32_t kPlayerMouseTurned = 1u << 2;
inline constexpr uint32_t kPlayerMouseLooked = 1u << 3;
inline constexpr uint32_t kPlayerWeaponChangeLatch = 1u << 5;
inline constexpr uint32_t kPlayerInWater = 1u << 8;
inline constexpr uint32_t kPlayerJetpackFitted = 1u << 9;
inline constexpr uint32_t kPlayerGrapplingHookFitted = 1u << 10;
inline constexpr uint32_t kPlayerSavedStatusBits = 0x7ff;

// RequestFlags.
inline constexpr uint32_t kRequestForward = 1u << 0;
inline constexpr uint32_t kRequestBack = 1u << 1;
inline constexpr uint32_t kRequestTurnLeft = 1u << 2;
inline constexpr uint32_t kRequestTurnRight = 1u << 3;
inline constexpr uint32_t kRequestLookUp = 1u << 4;
inline constexpr uint32_t kRequestLookDown = 1u << 5;
inline constexpr uint32_t kRequestPrimaryFire = 1u << 6;
inline constexpr uint32_t kRequestRun = 1u << 7;
inline constexpr uint32_t kRequestStrafeLeft = 1u << 8;
inline constexpr uint32_t kRequestStrafeRight = 1u << 9;
inline constexpr uint32_t kRequestStrafeModifier = 1u << 10;
inline constexpr uint32_t kRequestCrouch = 1u << 11;
inline constexpr uint32_t kRequestJump = 1u << 12;
inline constexpr uint32_t kRequestOperate = 1u << 13;
inline constexpr uint32_t kRequestOperatePressed = 1u << 14;
inline constexpr uint32_t kRequestCentreView = 1u << 15;
inline constexpr uint32_t kRequestNextWeapon = 1u << 16;
inline constexpr uint32_t kRequestPreviousWeapon = 1u << 17;
inline constexpr int kRequestSlotShift = 18;  // bits 18..21: slot + 1, 0 none
inline constexpr uint32_t kRequestSlotMask = 0xfu << kRequestSlotShift;
inline constexpr uint32_t kRequestSpeciesKey = 1u << 24;  // intensifier, cloak or Vrask vision
inline constexpr uint32_t kRequestSecondaryFire = 1u << 25;
inline constexpr uint32_t kRequestZharkrinVisionMode = 1u << 26;
inline constexpr uint32_t kRequestGrapplingHook = 1u << 29;

// ExtraRequests (marine).
inline constexpr uint32_t kExtraJetpackThrust = 1u << 0;
inline constexpr uint32_t kExtraReload = 1u << 1;

// SpeciesFlags.
inline constexpr uint32_t kSpeciesCloaked = 1u << 0;
inline constexpr uint32_t kSpeciesCloakDisrupted = 1u << 1;
inline constexpr uint32_t kSpeciesShoulderLamp = 1u << 2;

// MovementFlags.
inline constexpr uint32_t kMovementMayCrouch = 1u << 0;
inline constexpr uint32_t kMovementMayRun = 1u << 1;

// SpeedFactor entries.
inline constexpr int kSpeedFactorMove = 0;
inline constexpr int kSpeedFactorTurn = 1;
inline constexpr int kSpeedFactorJump = 2;
inline constexpr int kSpeedFactorLook = 3;

// WeaponFiredMarker entries.
inline constexpr int kFiredMarkerPrimary = 0;
inline constexpr int kFiredMarkerSecondary = 1;

// ---- The record ----

struct PlayerStatus {
    PlayerWeaponSlot WeaponSlot[kMaxPlayerWeaponSlots];
    int32_t CurrentSlot = 0;                 // 0..10
    int32_t SwitchToSlot = kNoSlotChange;
    int32_t PreviousSlot = 0;
    int32_t LastHealth = 0;                  // 16.16, after the last damage reaction
    int32_t ReservedFullHealth = 0;          // 100.0 after set-up and respawn; only saved
    int32_t LastArmour = 0;                  // 16.16
    int32_t Crouched = 0;                    // 0 standing, 1 crouched
    int32_t ReservedWord = 0;                // only saved
    int32_t ForwardRequest = 0;              // 16.16, +1.0 forward .. -1.0 back
    int32_t TurnRequest = 0;                 // 16.16, -1.0 left .. +1.0 right
    int32_t LookRequest = 0;                 // 16.16, -1.0 up .. +1.0 down
    int32_t StrafeRequest = 0;               // 16.16, -1.0 left .. +1.0 right
    int32_t ForwardSpeed = 0;                // 16.16 units a second, last frame
    int32_t StrafeSpeed = 0;
    int32_t TurnSpeed = 0;
    int32_t ViewPitch = 0;                   // angle relative to the body, 0 level
    uint32_t RequestFlags = 0;               // this frame's action requests
    uint32_t ExtraRequests = 0;              // marine: jetpack, reload
    uint32_t ObjectFlags = 0;                // read by PlayerFlagIsSet; cleared every frame
    uint32_t StatusFlags = 0;
    int32_t CollectibleCount = 0;
    uint32_t SpeciesFlags = 0;
    shell::Vector3 LampTarget;               // where the shoulder lamp shines
    int32_t FieldCharge = 0;                 // 16.16, 0..30.0
    int32_t CloakDisruptTimer = 0;
    int32_t WeaponCharge = 0;                // 16.16
    int32_t CloakLevel = 0;                  // 16.16, 0 visible .. 1.0 fully cloaked
    int32_t SpeedFactor[4] = {};             // 16.16 move, turn, jump, look
    uint32_t MovementFlags = 0;
    world::StrategyBlock* ClingingFaceklemth = nullptr;
    world::StrategyBlock* CorpseBlock = nullptr;
    int32_t TauntTimer = 0;                  // 0 none, -1 requested, above 0 running
    sound::SoundHandle VoiceHandle = sound::kNoSound;  // free while kNoSound
    sound::SoundHandle BurnSoundHandle = sound::kNoSound;
    int32_t WaterSoundTimer = 0;
    sound::SoundHandle JetpackSoundHandle = sound::kNoSound;
    sound::SoundHandle CloakSoundHandle = sound::kNoSound;
    int32_t ReservedPair[2] = {};            // only saved, as zero
    int32_t BurnTimer = 0;
    int32_t SpawnProtectionTimer = 0;        // no damage while above 0
    int32_t WeaponFiredMarker[2] = {-1, -1}; // primary and secondary weapon ids, -1 none
    world::SBHandle OwnedSentinel;
};

// The one record, always there (a default record before the first set-up).
PlayerStatus& GetPlayerStatus();
// The record once InitialisePlayer has run, else null.
PlayerStatus* PlayerStatusPtr();
bool IsPlayerAlive();

// The player's strategy block (the one InitialisePlayer was given, while it is an active player-kind
// block), its world position and its display block's orientation: null or false while there is none.
world::StrategyBlock* PlayerStrategyBlock();
// A level change by lift re-creates the player's block in the new level: the status follows it there
// (the block must carry the status as its data), nothing else of the player changes.
void AdoptPlayerStrategyBlock(world::StrategyBlock* block);
bool GetPlayerWorldPosition(shell::Vector3& position);
// The acoustics of the module that contains the player (its preset and its reverb mix, -1.0 for the
// device's default): false while there is no player or it is in no module.
bool GetPlayerModuleReverb(int32_t& preset, float& mix);

// Whether the player's cloak is on, or its cloak level not yet back to 0.
inline bool IsPlayerCloaked(const PlayerStatus& status) {
    return (status.SpeciesFlags & kSpeciesCloaked) != 0 || status.CloakLevel != 0;
}
// The status flag that keeps the back buffer from being cleared before the scene; false while there is
// no player.
bool PlayerStatusNoClearFlag();
void SetPlayerStatusNoClearFlag(bool on);
shell::Matrix3* PlayerOrientationMatrix();

}  // namespace kov::player

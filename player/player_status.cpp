/*
 * Keeps the player's status record and the values beside it in one static state, and carries the
 * player through set-up, respawn, change of species and each frame's upkeep. InitialisePlayer ties
 * the record to a strategy block, and later calls reach that block through PlayerStrategyBlock,
 * which gives null once it is freed. UpdatePlayerStatus then runs the steps of a frame in a fixed
 * order, since some read flags that later ones clear. Times, health and charge are 16.16 fixed
 * point, so a frame time of 65536 is one second.
 */
#include "player/player_status.h"

#include <algorithm>

#include "frontend/statistics_counters.h"
#include "level/level_environment.h"
#include "net/score_display.h"
#include "objects/inanimate_objects.h"
#include "player/inventory.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/player_movement.h"
#include "player/weapon_state.h"
#include "render/cameras.h"
#include "render/effect_submitters.h"
#include "render/lights.h"
#include "render/vision_modes.h"
#include "render/render_api.h"
#include "shell/core/call_log.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "sound/game_sounds.h"
#include "sound/sound_system.h"
#include "sound/voices.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/save_game.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

using shell::kFixedOne;
using shell::MultiplyFixed;

constexpr int32_t kFullHealthWord = 100 * kFixedOne;
constexpr int32_t kFullFieldCharge = 30 * kFixedOne;
constexpr int32_t kFieldRecharge = 9000;
// Drain and recharge are both amounts per second and run together while cloaked. A second out of
// water costs 12000 and gives back 9000, a net loss of 3000. From difficulty 2 the recharge is
// halved to 4500, and the net loss grows to 7500.
constexpr int32_t kCloakDrain = 12000;
constexpr int32_t kCloakCost = 2 * kFixedOne;
// Cloaking needs more than 5.0 and takes 2.0 at once, so more than 3.0 is left for the cloak to
// run on.
constexpr int32_t kLeastChargeToCloak = 5 * kFixedOne;
constexpr int32_t kCloakDisruptTime = kFixedOne / 4;
constexpr int32_t kWaterSoundInterval = kFixedOne / 4;
constexpr int32_t kLampLightKind = 11;

// Sounds of the status upkeep.
constexpr int32_t kSoundBurning = 29;
constexpr int32_t kSoundFirstWading = 50;
constexpr int32_t kSoundCloakHum = 123;
constexpr int32_t kSoundCloakOn = 162;
constexpr int32_t kSoundCloakOff = 163;

// One instance lasts for the whole run, and ResetPlayerStatus replaces it as a whole. The block
// pointer is borrowed from the pool and may outlive the block's use, so read it through
// PlayerStrategyBlock and not directly.
struct StatusState {
    PlayerStatus status;
    bool initialised = false;
    world::StrategyBlock* block = nullptr;
    int32_t lightLevel = 0;
    int32_t worstHitPercent = 0;
    int32_t lastVoiceCategory = -1;
    int32_t deathFade = 0;
    bool tauntVoiceStarted = false;
    bool noClear = false;
    // Makes the species key act once for each press: the toggle clears it, and a frame without the
    // key sets it again.
    bool cloakKeyReleased = true;
    int32_t meleeHits = 0;
};

StatusState& State() {
    static StatusState state;
    return state;
}

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

bool Alive() {
    return (State().status.StatusFlags & kPlayerAlive) != 0;
}

// The sound system writes a handle back to -1 when its sound ends, so a handle that holds a number is
// a sound still playing.
bool HandleBusy(sound::SoundHandle handle) {
    return handle != sound::kNoSound;
}

// Gives the block the health, armour and damage flags of the row for the current species and
// difficulty, so both must be set before the call. Row values are whole points: 100 becomes 100 <<
// 16. The fire bit is masked out, so the player does not start alight. With no row the block keeps
// what it had.
void ApplyNPCRow(world::StrategyBlock* block) {
    const world::NPCData* row = world::FindNPCData(PlayerNPCDataRow());
    if (row == nullptr) return;
    block->Health = row->Health << 16;
    block->Armour = row->Armour << 16;
    block->DamageFlags = row->Flags & ~kBlockOnFire;
}

void ResetMovementAllowances(PlayerStatus& s) {
    for (int32_t& factor : s.SpeedFactor) factor = kFixedOne;
    s.MovementFlags = kMovementMayCrouch | kMovementMayRun;
}

// Points into the live dynamics block, so the result follows the player as it moves and should not
// be kept beyond the block's use. It is null without a player block or without dynamics.
const shell::Vector3* PlayerPosition() {
    world::StrategyBlock* block = PlayerStrategyBlock();
    return block != nullptr && block->DynPtr != nullptr ? &block->DynPtr->Position : nullptr;
}

void PlayTaunt(PlayerStatus& s) {
    const shell::Vector3* at = PlayerPosition();
    int32_t category = 0;
    switch (world::GameState().Species) {
        case world::kSpeciesZharkrin: category = 4; sound::PlayZharkrinVoice(category, 0, 0, &s.VoiceHandle, at); break;
        case world::kSpeciesVrask: category = 5; sound::PlayVraskVoice(category, 0, 0, &s.VoiceHandle, at); break;
        default: category = 12; sound::PlayMarineVoice(category, 0, 0, &s.VoiceHandle, at); break;
    }
    if (NetworkGame()) State().lastVoiceCategory = category;
}

// One frame of being on fire: damage, sound, then the timer that puts the fire out. The damage
// call gets the frame time, so the harm follows time and not the number of frames. The fire bit
// and BurnTimer belong together: a block set alight with the timer at zero burns for a single
// frame.
void UpdateBurning(world::StrategyBlock* block, PlayerStatus& s) {
    const int32_t frameTime = shell::FrameTime();
    if ((block->DamageFlags & kBlockOnFire) == 0) {
        sound::Sound_StopHandle(&s.BurnSoundHandle);
        return;
    }
    CauseDamageToObject(block, &FireDamageProfile(), frameTime, nullptr);
    const shell::Vector3* at = PlayerPosition();
    if (!HandleBusy(s.BurnSoundHandle)) {
        if (at != nullptr) sound::Sound_Play(kSoundBurning, "dlev", at, &s.BurnSoundHandle, 127);
    } else if (at != nullptr) {
        sound::Sound_UpdatePosition(s.BurnSoundHandle, at);
    }
    int32_t speed = 0;
    if (block->DynPtr != nullptr) speed = shell::ApproximateMagnitude(block->DynPtr->LinVelocity);
    // Running puts the fire out sooner. At a speed of 20000 the rate is 4, so a frame of 1000
    // takes 4000 off the timer; standing still it takes 1000.
    const int32_t rate = speed <= 15000 ? 1 : speed <= 22000 ? 4 : 6;
    if (s.SpawnProtectionTimer > 0) {
        // Spawn protection ends the fire in this same frame, because the test below sees a timer
        // of zero.
        s.BurnTimer = 0;
    } else {
        s.BurnTimer -= frameTime * rate;
    }
    // The burning sound is not stopped here. The next frame's call finds the bit clear and stops
    // it at the top.
    if (s.BurnTimer <= 0) block->DamageFlags &= ~kBlockOnFire;
}

// Plays one of four wading sounds, 50 to 53, picked by the low two bits of r, at most once every
// quarter second. The timer runs only while the player is in water.
void UpdateWading(PlayerStatus& s, int32_t r) {
    if ((s.StatusFlags & kPlayerInWater) == 0) return;
    if (s.WaterSoundTimer <= 0) {
        if (const shell::Vector3* at = PlayerPosition())
            sound::Sound_Play(kSoundFirstWading + (r & 3), "d", at);
        s.WaterSoundTimer = kWaterSoundInterval;
    } else {
        s.WaterSoundTimer -= shell::FrameTime();
    }
    // The water bit lasts one frame and has to be set again while the player stays in water.
    // Whatever needs it, such as the cloak, must run before this.
    s.StatusFlags &= ~kPlayerInWater;
}

// A taunt is under way while TauntTimer is not zero. Its voice waits until the voice handle is
// free and then starts once; tauntVoiceStarted keeps it from starting again when the sound ends
// before the taunt does.
void UpdateTaunt(PlayerStatus& s) {
    if (s.TauntTimer == 0) return;
    sound::SetPlayerNoiseFlag(true);
    if (!State().tauntVoiceStarted && !HandleBusy(s.VoiceHandle)) {
        PlayTaunt(s);
        State().tauntVoiceStarted = true;
    }
    if (world::GameState().Species == world::kSpeciesVrask) {
        const int32_t t = s.TauntTimer;
        shell::EulerAngles& shake = render::ViewShakeAngles();
        // The masks keep the table index and the resulting angle within 0 to 4095, a full turn.
        // With a table value of 65536, x is 64, while z is -64 and wraps to 4032, the same small
        // turn the other way.
        shake.x = (64 * shell::SineTable[(t >> 6) & 4095] >> 16) & 4095;
        shake.y = (128 * shell::SineTable[(t >> 5) & 4095] >> 16) & 4095;
        shake.z = (-64 * shell::SineTable[(t >> 5) & 4095] >> 16) & 4095;
    }
}

// Counts the protection down to zero and no further, and ends it early when the player attacks.
// Primary fire with the medkit does not count as an attack.
void UpdateSpawnProtection(PlayerStatus& s) {
    if (s.SpawnProtectionTimer > 0) s.SpawnProtectionTimer = std::max(0, s.SpawnProtectionTimer - shell::FrameTime());
    const int32_t weapon = CurrentWeaponId(s);
    if ((s.RequestFlags & kRequestPrimaryFire) && weapon != kWeaponMedkit) s.SpawnProtectionTimer = 0;
    if (s.RequestFlags & kRequestSecondaryFire) {
        // Only these weapons end the protection with secondary fire; with the others it runs on.
        switch (weapon) {
            case 0: case 11: case 18: case 21: case 22: case 24: s.SpawnProtectionTimer = 0; break;
            default: break;
        }
    }
}

}  // namespace

// ---- The record and its block ----

void FreeMuzzlePolygons(PlayerWeaponSlot& slot) {
    MuzzlePolygonNode* node = slot.MuzzleAnim.Polygons;
    while (node != nullptr) {
        // The link is read before the node is freed, since the node's memory is gone afterwards.
        MuzzlePolygonNode* next = node->Next;
        shell::DeallocateMem(node);
        node = next;
    }
    // Leaves an empty list behind, so a second call on the same slot has nothing to free.
    slot.MuzzleAnim.Polygons = nullptr;
}

PlayerStatus& GetPlayerStatus() {
    return State().status;
}

// Null until InitialisePlayer has run, and again after ResetPlayerStatus. GetPlayerStatus gives
// the record at any time, set up or not.
PlayerStatus* PlayerStatusPtr() {
    return State().initialised ? &State().status : nullptr;
}

bool IsPlayerAlive() {
    return Alive();
}

world::StrategyBlock* PlayerStrategyBlock() {
    // The pool's records stay in place, so a freed block is seen as freed, never read after release.
    world::StrategyBlock* block = State().block;
    return block != nullptr && block->InUse && world::IsPlayerKind(block->Kind) ? block : nullptr;
}

// Takes over a block as the player's without the set-up of InitialisePlayer. It must be of a
// player kind and already point at this status record; any other block is ignored and the present
// one stays.
void AdoptPlayerStrategyBlock(world::StrategyBlock* block) {
    StatusState& st = State();
    if (block == nullptr || !world::IsPlayerKind(block->Kind) || block->BehaviourData != &st.status) return;
    st.block = block;
}

// Reads the display block's place, not the dynamics block's as PlayerPosition does. When it
// returns false, position is left unchanged.
bool GetPlayerWorldPosition(shell::Vector3& position) {
    const world::StrategyBlock* block = PlayerStrategyBlock();
    if (block == nullptr || block->DisplayPtr == nullptr) return false;
    position = block->DisplayPtr->ObWorld;
    return true;
}

bool GetPlayerModuleReverb(int32_t& preset, float& mix) {
    const world::StrategyBlock* block = PlayerStrategyBlock();
    if (block == nullptr || block->ContainingModule == nullptr) return false;
    preset = block->ContainingModule->AcousticPreset;
    mix = block->ContainingModule->Reverb;
    return true;
}

bool PlayerStatusNoClearFlag() {
    return State().noClear;
}
void SetPlayerStatusNoClearFlag(bool on) {
    State().noClear = on;
}

shell::Matrix3* PlayerOrientationMatrix() {
    world::StrategyBlock* block = PlayerStrategyBlock();
    return block != nullptr && block->DisplayPtr != nullptr ? &block->DisplayPtr->ObMatrix : nullptr;
}

// The rows come in groups of three for each difficulty, in the order Vrask, marine, Zharkrin, from
// row 12 on. A marine at difficulty 2 gets 13 + 3 * 2 = 19. Difficulty is held to 0 to 3, so the
// answer stays within 12 to 23, or is -1 for another species.
int32_t PlayerNPCDataRow() {
    const int32_t difficulty = std::clamp(world::GameState().Difficulty, 0, 3);
    switch (world::GameState().Species) {
        case world::kSpeciesMarine: return 13 + 3 * difficulty;
        case world::kSpeciesZharkrin: return 14 + 3 * difficulty;
        case world::kSpeciesVrask: return 12 + 3 * difficulty;
        default: return -1;
    }
}

// A slot number outside the table gives kNoWeapon. Callers that go on to index WeaponSlot with
// CurrentSlot rely on this test, so they need to look at the weapon first.
int32_t CurrentWeaponId(const PlayerStatus& s) {
    if (s.CurrentSlot < 0 || s.CurrentSlot >= kMaxPlayerWeaponSlots) return kNoWeapon;
    return s.WeaponSlot[s.CurrentSlot].WeaponId;
}

// Built on the first call and shared from then on, so callers may keep the reference.
const DamageProfile& FireDamageProfile() {
    static const DamageProfile profile = [] {
        DamageProfile p;
        p.Amount4 = 5;
        p.ProfileId = 66;
        return p;
    }();
    return profile;
}

// ---- Globals of the status ----

int32_t PlayerLightLevel() {
    return State().lightLevel;
}
int32_t WorstHitPercent() {
    return State().worstHitPercent;
}
void SetWorstHitPercent(int32_t percent) {
    State().worstHitPercent = percent;
}
int32_t LastVoiceCategory() {
    return State().lastVoiceCategory;
}
void SetLastVoiceCategory(int32_t category) {
    State().lastVoiceCategory = category;
}
int32_t DeathFadeLevel() {
    return State().deathFade;
}
void SetDeathFadeLevel(int32_t level) {
    State().deathFade = level;
}
bool TauntVoiceStarted() {
    return State().tauntVoiceStarted;
}
void SetTauntVoiceStarted(bool started) {
    State().tauntVoiceStarted = started;
}
int32_t WeaponMeleeHitCount() {
    return State().meleeHits;
}
void SetWeaponMeleeHitCount(int32_t hits) {
    State().meleeHits = hits;
}

// ---- Lifecycle ----

void InitialisePlayer(world::StrategyBlock* block, int32_t kind) {
    shell::LogServiceCall("InitialisePlayer");
    StatusState& st = State();
    PlayerStatus& s = st.status;
    // The slot lists the last level's start kit built end with that level.
    FreePlayerSlotLists();
    // Set even when the block is null: PlayerStatusPtr then gives the record, while
    // PlayerStrategyBlock still gives null.
    st.initialised = true;
    st.block = block;
    if (block == nullptr) return;
    // The block only points at the static record and does not own it. AdoptPlayerStrategyBlock
    // compares this pointer to recognise the player's block.
    block->BehaviourData = &s;
    block->Kind = kind;

    SetPlayerStartKit(&s);
    ApplyNPCRow(block);
    world::AssignNewSBName(block);

    s.ReservedFullHealth = kFullHealthWord;
    ResetMovementAllowances(s);
    // Copied after ApplyNPCRow has filled the block, so the last values match the starting ones.
    s.LastHealth = block->Health;
    s.LastArmour = block->Armour;
    s.StatusFlags |= kPlayerAlive;
    s.ClingingFaceklemth = nullptr;
    s.CorpseBlock = nullptr;
    s.TauntTimer = 0;
    st.tauntVoiceStarted = false;
    s.BurnTimer = 0;
    s.SpawnProtectionTimer = 0;
    s.VoiceHandle = s.BurnSoundHandle = s.JetpackSoundHandle = s.CloakSoundHandle = sound::kNoSound;
    // Below zero, so the first frame in water sounds at once and does not wait out an interval.
    s.WaterSoundTimer = -1;

    ResetZharkrinEquipment();
    s.SpeciesFlags &= ~kSpeciesShoulderLamp;
    s.LampTarget = {};
    world::ClearSBHandle(&s.OwnedSentinel);

    // The player's own dynamics block, which is what doors and the dynamics see of it. A pool without a
    // free block leaves the player without one: nothing that moves it runs then.
    if (block->DynPtr == nullptr) block->DynPtr = world::AllocateDynamicsBlock(world::DynamicsTemplate::Player);
    const shell::Vector3 start = level::PlayerStartPosition();
    if (world::DYNBLOCK* dyn = block->DynPtr) {
        // The previous place is set along with the present one. The cloak and
        // IsVraskPlayerNoticeable take the difference between them as movement, and would
        // otherwise see a leap from the old place.
        dyn->Position = dyn->PrevPosition = start;
        dyn->OrientMat = dyn->PrevOrientMat = level::PlayerStartOrientation();
        shell::MatrixToEuler(dyn->OrientMat, dyn->OrientEuler);
        dyn->PrevOrientEuler = dyn->OrientEuler;
        if (world::GameState().Species == world::kSpeciesVrask) dyn->GravityMode = world::kGravitySurfaceFollowing;
    }
    if (world::DisplayBlock* display = block->DisplayPtr) {
        display->ObWorld = start;
        display->ObMatrix = level::PlayerStartOrientation();
        display->ObRadius = 1200;
    }
    world::SetPlayerFallReference(start.y);

    s.ForwardSpeed = s.StrafeSpeed = s.TurnSpeed = 0;
    s.StatusFlags &= ~kPlayerInWater;
    st.worstHitPercent = 0;

    InitialisePlayerMovement(block);
    s.ObjectFlags = 0;

    if (NetworkGame()) {
        sound::SoundSys_ResetFade();
    } else {
        sound::SoundSys_FadeIn();
    }
    ClearWeaponFiredMarkers(&s);
    world::ResetSavesLeft();
}

// Frees the polygon lists of all slots but leaves the rest of each slot alone. It has to run
// before a start kit builds new lists or the record is overwritten, as either could drop the last
// pointer to the old ones.
void FreePlayerSlotLists() {
    PlayerStatus& s = State().status;
    for (int32_t i = kMaxPlayerWeaponSlots - 1; i >= 0; --i) FreeMuzzlePolygons(s.WeaponSlot[i]);
}

void DeInitialisePlayer() {
    shell::LogServiceCall("DeInitialisePlayer");
    // Only the slots' lists are the player's own; the blocks belong to the level and go with it.
    FreePlayerSlotLists();
}

// Brings a dead or changed player back in the same block: a new start kit, the row's health and
// armour, and the sounds and equipment of the old life cleared. It does not move the player.
// Species and difficulty must already be right, because the row, the lean and the view depend on
// them.
void RespawnPlayer(world::StrategyBlock* block) {
    StatusState& st = State();
    PlayerStatus& s = st.status;
    if (block == nullptr) return;
    if (world::StrategyBlock* corpse = s.CorpseBlock) {
        // The corpse's block may have been freed since the death, so its use is tested before its
        // display is made visible again.
        if (corpse->InUse && corpse->DisplayPtr != nullptr) corpse->DisplayPtr->ObFlagsA &= ~world::kObFlagNoDraw;
    }
    s.CorpseBlock = nullptr;
    // Frees the old kit's polygon lists before SetPlayerStartKit fills the slots anew.
    DeInitialisePlayer();
    SetPlayerStartKit(&s);
    s.ClingingFaceklemth = nullptr;
    s.ReservedFullHealth = kFullHealthWord;
    s.StatusFlags |= kPlayerAlive;
    world::SetLeanScale(world::GameState().Species == world::kSpeciesVrask ? 3 * kFixedOne : kFixedOne);

    ApplyNPCRow(block);
    ResetMovementAllowances(s);
    s.LastHealth = block->Health;
    s.LastArmour = block->Armour;
    s.ForwardSpeed = s.StrafeSpeed = s.TurnSpeed = 0;
    s.StatusFlags &= ~kPlayerInWater;
    s.ReservedPair[0] = s.ReservedPair[1] = 0;
    if (NetworkGame()) s.SpeciesFlags &= ~kSpeciesShoulderLamp;

    ClearWeaponFiredMarkers(&s);
    sound::Sound_StopHandle(&s.VoiceHandle);
    sound::Sound_StopHandle(&s.BurnSoundHandle);
    StopLoopingWeaponSounds();
    if (block->DynPtr != nullptr) block->DynPtr->Elasticity = 0;
    ResetZharkrinEquipment();
    render::InitialiseSpeciesView();
    st.worstHitPercent = 0;
    net::StopObservingPlayer();
    objects::ReuseHiddenWeaponPickup();
}

namespace {

// Does its work only in a network game and with a live player block; otherwise nothing changes,
// not even the species.
void ChangeSpecies(int32_t species, int32_t gravityMode) {
    if (!NetworkGame()) return;
    world::StrategyBlock* block = PlayerStrategyBlock();
    if (block == nullptr) return;
    // Comes before the respawn, which reads the species for the health row and the lean scale.
    world::GameState().Species = species;
    RespawnPlayer(block);
    InitialisePlayerMovement(block);
    if (world::DYNBLOCK* dyn = block->DynPtr) {
        // Set after the respawn and the movement set-up, so this mode is the one that stands.
        dyn->GravityMode = gravityMode;
        if (species != world::kSpeciesVrask) {
            // Stood upright: only the turn about the vertical is kept.
            shell::MatrixToEuler(dyn->OrientMat, dyn->OrientEuler);
            dyn->OrientEuler.x = 0;
            dyn->OrientEuler.z = 0;
            shell::CreateEulerMatrix(dyn->OrientEuler, dyn->OrientMat);
            // CreateEulerMatrix gives the matrix the other way round from the one OrientMat holds,
            // so it is transposed in place.
            shell::TransposeMatrix(dyn->OrientMat);
            dyn->DynFlags |= world::kDynWorldDownGravity;
        }
    }
    RemoveAllDiscs();
}

}  // namespace

void ChangeToMarine() {
    ChangeSpecies(world::kSpeciesMarine, 0);
}
void ChangeToZharkrin() {
    ChangeSpecies(world::kSpeciesZharkrin, 0);
}
void ChangeToVrask() {
    ChangeSpecies(world::kSpeciesVrask, world::kGravitySurfaceFollowing);
}

// Starts only from -1, the idle value, so a second call cannot lengthen a countdown that is
// running. One that has run out stays at 0 and blocks a new start as well until it is put back to
// -1. Ten seconds are stored as 655360.
void StartLevelCountdown(int32_t seconds) {
    int32_t& countdown = world::GameState().LevelCountdown;
    if (countdown == -1) countdown = seconds << 16;
}

void ResetPlayerWeaponMarkers() {
    ClearWeaponFiredMarkers(&State().status);
}

// ---- Zharkrin equipment ----

void ResetZharkrinEquipment() {
    PlayerStatus& s = State().status;
    // The start values of the cloak and the charge for a new life, used at set-up and at each
    // respawn for every species.
    s.FieldCharge = kFullFieldCharge;
    s.SpeciesFlags &= ~(kSpeciesCloaked | kSpeciesCloakDisrupted);
    s.CloakLevel = 0;
    s.CloakDisruptTimer = 0;
    s.WeaponCharge = 0;
    State().meleeHits = 0;
    // Stays dark until UpdatePlayerStatus measures the light at the player's place again.
    State().lightLevel = 0;
}

namespace {

// The weapon in hand fires (either mode) and its template lacks the flag.
bool FiringWithout(const PlayerStatus& s, int32_t flag) {
    // The null test stands before the slot is read, so a weapon without a template counts as not
    // firing.
    const WeaponTemplate* t = GetWeaponTemplate(CurrentWeaponId(s));
    if (t == nullptr) return false;
    const int32_t state = s.WeaponSlot[s.CurrentSlot].State;
    return (state == kSlotFiring || state == kSlotFiringSecondary) && (t->Flags & flag) == 0;
}

// Walks the collision reports on the player's dynamics block for an object of one of the listed
// kinds. Reports without a strategy block are passed over.
bool CollidedWithCloakBreaker(const world::StrategyBlock* block) {
    if (block->DynPtr == nullptr) return false;
    for (const world::CollisionReport* r = block->DynPtr->CollisionReports; r != nullptr; r = r->NextCollisionReportPtr) {
        const world::StrategyBlock* other = r->ObstacleSBPtr;
        if (other == nullptr) continue;
        switch (other->Kind) {
            case 4: case 5: case 6: case 8: case 9: case 10: case 11: case 72: return true;
            default: break;
        }
    }
    return false;
}

}  // namespace

// One frame of the cloak: the key's toggle, the visible level, the disruption timer, then charge
// and new disruptions. SpeciesFlags says whether the cloak is on, while CloakLevel says how far it
// has taken hold. It needs the water bit, so it must run before UpdateWading clears it.
void UpdateZharkrinCloak() {
    StatusState& st = State();
    PlayerStatus& s = st.status;
    if (world::GameState().Species != world::kSpeciesZharkrin || !Alive()) return;
    world::StrategyBlock* block = PlayerStrategyBlock();
    const int32_t frameTime = shell::FrameTime();
    const bool inWater = (s.StatusFlags & kPlayerInWater) != 0;

    // A key held down toggles once. While it stays down neither branch runs, so the cloak level
    // waits until the key is let go.
    if ((s.RequestFlags & kRequestSpeciesKey) && st.cloakKeyReleased) {
        st.cloakKeyReleased = false;
        if (s.SpeciesFlags & kSpeciesCloaked) {
            sound::Sound_Play(kSoundCloakOff, "h");
            s.SpeciesFlags &= ~kSpeciesCloaked;
        } else if (s.FieldCharge > kLeastChargeToCloak && s.FieldCharge > kCloakCost && !FiringWithout(s, 0x400)) {
            // The cost is taken once here; the running drain further down starts in the same
            // frame.
            s.FieldCharge -= kCloakCost;
            frontend::AddEnergyUsed(kCloakCost);
            s.SpeciesFlags |= kSpeciesCloaked;
            s.CloakLevel = 0;
            sound::Sound_Play(kSoundCloakOn, "h");
        }
    } else if ((s.RequestFlags & kRequestSpeciesKey) == 0) {
        st.cloakKeyReleased = true;
        if (s.SpeciesFlags & kSpeciesCloaked) {
            // Water leaves the target at zero, so the cloak hides nothing there although it still
            // uses charge.
            int32_t target = 0;
            if (inWater) {
                if (!HandleBusy(s.CloakSoundHandle)) sound::Sound_Play(kSoundCloakHum, "el", &s.CloakSoundHandle);
            } else {
                sound::Sound_StopHandle(&s.CloakSoundHandle);
                int32_t speed = 0;
                if (block != nullptr && block->DynPtr != nullptr) {
                    const shell::Vector3& p = block->DynPtr->Position;
                    const shell::Vector3& q = block->DynPtr->PrevPosition;
                    speed = shell::ApproximateMagnitude({p.x - q.x, p.y - q.y, p.z - q.z});
                }
                const int32_t perSecond = frameTime > 0 ? shell::DivideFixed(2 * speed, frameTime) : 0;
                // Movement lowers the target in proportion to speed. Moving 1024 units in a frame
                // of 4096, a sixteenth of a second, gives 2048 / 4096 = 0.5 and a target of 0.5;
                // twice that speed brings it to zero.
                target = std::max(0, kFixedOne - perSecond);
            }
            // The level climbs by the frame time, a full second from nothing to 1.0, but drops to
            // a lower target at once.
            s.CloakLevel = std::min(target, s.CloakLevel + frameTime);
        } else {
            s.CloakLevel = std::max(0, s.CloakLevel - frameTime);
            sound::Sound_StopHandle(&s.CloakSoundHandle);
        }
    }

    if (s.SpeciesFlags & kSpeciesCloakDisrupted) {
        s.CloakDisruptTimer -= frameTime;
        if (s.CloakDisruptTimer <= 0) {
            s.SpeciesFlags &= ~kSpeciesCloakDisrupted;
            s.CloakDisruptTimer = 0;
            // After a disruption the cloak has to build up from nothing again.
            s.CloakLevel = 0;
        }
    }

    const int32_t recharge = world::GameState().Difficulty >= 2 ? kFieldRecharge / 2 : kFieldRecharge;
    if (s.SpeciesFlags & kSpeciesCloaked) {
        // Never more than the charge that is left, so the charge does not go below zero and the
        // statistics count only what was really used. Water makes the drain four times as fast.
        const int32_t drain = std::min(MultiplyFixed(frameTime, kCloakDrain) * (inWater ? 4 : 1), s.FieldCharge);
        s.FieldCharge -= drain;
        frontend::AddEnergyUsed(drain);
        if (s.FieldCharge <= 0) {
            s.SpeciesFlags &= ~kSpeciesCloaked;
            s.RequestFlags |= kRequestSpeciesKey;
            sound::Sound_Play(kSoundCloakOff, "h");
        }
        // The recharge comes after the test for an empty field, so it cannot keep alive a cloak
        // that has just used its last charge.
        s.FieldCharge = std::min(kFullFieldCharge, s.FieldCharge + MultiplyFixed(frameTime, recharge));
    } else if (s.FieldCharge < kFullFieldCharge) {
        s.FieldCharge = std::min(kFullFieldCharge, s.FieldCharge + MultiplyFixed(frameTime, recharge));
    }

    if (s.SpeciesFlags & kSpeciesCloaked) {
        const int32_t weapon = CurrentWeaponId(s);
        const WeaponTemplate* t = GetWeaponTemplate(weapon);
        const int32_t state = weapon == kNoWeapon ? 0 : s.WeaponSlot[s.CurrentSlot].State;
        // Each way of firing has its own template flag that spares the cloak, 0x10 for primary and
        // 0x80 for secondary. Touching one of the listed kinds of object disrupts it whatever the
        // weapon does.
        const bool disrupts = (t != nullptr && ((state == kSlotFiring && (t->Flags & 0x10) == 0) ||
                                                (state == kSlotFiringSecondary && (t->Flags & 0x80) == 0))) ||
                              (block != nullptr && CollidedWithCloakBreaker(block));
        if (disrupts) {
            // Repeated each frame while the cause lasts, so the quarter second is counted from the
            // last disrupting frame.
            s.SpeciesFlags |= kSpeciesCloakDisrupted;
            s.CloakDisruptTimer = kCloakDisruptTime;
        }
        frontend::AddCloakedTime();
    }
}

// ---- The frame's upkeep ----

void UpdatePlayerStatus() {
    shell::LogServiceCall("UpdatePlayerStatus");
    StatusState& st = State();
    PlayerStatus& s = st.status;
    const int32_t r = shell::FastRandom();
    // Without a live player block the whole upkeep is skipped, the level countdown included.
    world::StrategyBlock* block = PlayerStrategyBlock();
    if (block == nullptr) return;
    const int32_t frameTime = shell::FrameTime();

    if (Alive()) CollectPickups();
    // Cleared first, because UpdateTaunt sets it again later in the frame while a taunt lasts.
    sound::SetPlayerNoiseFlag(false);
    if (world::DYNBLOCK* dyn = block->DynPtr)
        block->ContainingModule = world::FindModuleContainingPoint(dyn->Position, block->ContainingModule);
    // Has to stay ahead of UpdateWading, which clears the water bit this reads.
    UpdateZharkrinCloak();
    if (const shell::Vector3* at = PlayerPosition()) st.lightLevel = render::GetLightLevelAtPoint(*at);

    UpdateSpawnProtection(s);

    // A countdown that has run out kills once: the player it killed, or one respawned after it, is not
    // hurt again every frame.
    int32_t& countdown = world::GameState().LevelCountdown;
    if (countdown > 0) {
        countdown = std::max(0, countdown - frameTime);
        if (countdown == 0 && Alive()) {
            const int32_t difficulty = std::clamp(world::GameState().Difficulty, 0, 3);
            // Reached only in the frame the countdown comes to zero. A player who is already dead
            // then is passed over, and one who respawns later is not hurt.
            CauseDamageToObject(block, &AmmunitionDamageProfile(5, difficulty), 25 * kFixedOne, nullptr);
        }
    }

    if (block->DynPtr != nullptr)
        frontend::AddDistanceTravelled(shell::ApproximateMagnitude(block->DynPtr->LinVelocity), frameTime);
    // Follows UpdateSpawnProtection, so an attack that ends the protection this frame also lets
    // the fire go on burning.
    UpdateBurning(block, s);
    UpdateWading(s, r);
    UpdateTaunt(s);

    if (world::GameState().Species == world::kSpeciesVrask) {
        const world::NPCData* row = world::FindNPCData(PlayerNPCDataRow());
        if (row != nullptr) {
            const int32_t most = row->Health << 16;
            // A Vrask may hold more health than its row gives, but loses the extra at one point a
            // second. The maximum stops the loss exactly at the row's value, and LastHealth moves
            // along with it.
            if (block->Health > most) {
                block->Health = std::max(most, block->Health - frameTime);
                s.LastHealth = block->Health;
            }
        }
    }

    if ((s.SpeciesFlags & kSpeciesShoulderLamp) && block->DisplayPtr != nullptr) {
        // The lamp is attached anew each frame. When there is no target point, the light and
        // LampTarget keep the places they had.
        if (world::LightBlock* lamp = render::AttachLampLight(block->DisplayPtr, kLampLightKind)) {
            shell::Vector3 target;
            if (render::GetLampTargetPoint(target)) {
                lamp->LightWorld = target;
                s.LampTarget = target;
            }
        }
    }
}

// ---- NPC perception ----

int32_t IsVraskPlayerNoticeable(int32_t useChance, const world::StrategyBlock* npc) {
    // Answers 1 when an NPC may notice the player and 0 when not; other species are noticed
    // always. The tests go from distance to movement to light, and useChance replaces the last
    // fixed answer with a random one.
    if (world::GameState().Species != world::kSpeciesVrask) return 1;
    const PlayerStatus& s = State().status;
    const int32_t light = State().lightLevel;
    world::StrategyBlock* block = PlayerStrategyBlock();
    const world::DYNBLOCK* dyn = block != nullptr ? block->DynPtr : nullptr;
    const bool crouched = s.Crouched != 0;
    if (npc != nullptr && npc->DynPtr != nullptr && dyn != nullptr) {
        const shell::Vector3& p = dyn->Position;
        const shell::Vector3& q = npc->DynPtr->Position;
        const int32_t d = shell::ApproximateMagnitude({p.x - q.x, p.y - q.y, p.z - q.z});
        // Sight reaches as far as the light allows, and crouching halves the light's part. At a
        // light of 6000 a standing player is seen within 7000 units and a crouched one within
        // 4000.
        const int32_t range = (crouched ? light / 2 : light) + 1000;
        if (d >= range) return 0;
        // In light this low the range is short, so an NPC within it notices the player whatever
        // else holds.
        if (light <= 2560) return 1;
    }
    const int32_t slotState = CurrentWeaponId(s) == kNoWeapon ? 0 : s.WeaponSlot[s.CurrentSlot].State;
    const int32_t speed = dyn != nullptr ? shell::ApproximateMagnitude(dyn->LinVelocity) : 0;
    if (!crouched) {
        const bool moved = dyn != nullptr && !(dyn->Position == dyn->PrevPosition);
        if (slotState != 0 || moved) return 1;
        // Standing still with an idle weapon is noticed about half the time, 32767 chances in
        // 65536.
        if (useChance) return (shell::FastRandom() & 0xffff) < 0x7fff ? 1 : 0;
        return light >= 5000 ? 1 : 0;
    }
    // Firing, bright light or high speed gives a crouched player away without a throw of chance.
    if (slotState == kSlotFiring || light > 17000 || speed > 22000) return 1;
    if (useChance) {
        // Light and speed above 5000 raise the chance out of 65536. With light 9000 and speed 7000
        // the threshold is 9000 + 4000 - 5000 = 8000, about one in eight. A negative result means
        // the player is not noticed.
        const int32_t threshold = light + 2 * std::max(0, speed - 5000) - 5000;
        return (shell::FastRandom() & 0xffff) < threshold ? 1 : 0;
    }
    return 0;
}

void ResetPlayerStatus() {
    // The lists go first, since the assignment below overwrites the slots that point to them.
    FreePlayerSlotLists();
    State() = StatusState{};
}

}  // namespace kov::player

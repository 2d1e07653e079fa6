// How a player is seen by the others: each machine reduces its player's body to one animation code a
// frame; every receiver turns the code into a sequence of the player's ghost model, with the weapon's
// model, sounds, muzzle flash, aim, minigun spin and cloak; and a dying player leaves a corpse here and
// turns its ghost into a corpse ghost there.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::npc {
struct DeathSequenceRow;
}
namespace kov::player {
struct DamageProfile;
}
namespace kov::world {
struct HModelController;
struct SectionTemplate;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::net {

struct NetGhostData;

// What the codes are made from.
struct PlayerBodyState {
    bool alive = true;
    bool crouched = false;
    bool inAir = false;
    int32_t motion = 0;  // +1 forwards or sideways, -1 backwards, 0 still
    int32_t weapon = 0;
    int32_t fireState = 0;
    int32_t attackNumber = -1;  // the melee weapon's running attack, -1 none
    bool idle = false;
    bool secondPistolFiring = false;
    bool specialClaw = false;  // the Vrask's special-claw flag
    bool upright = true;       // the Vrask's body y axis near the vertical
};

int32_t GetMarinePlayerCode(const PlayerBodyState& s);
int32_t GetZharkrinPlayerCode(const PlayerBodyState& s);
int32_t GetVraskPlayerCode(const PlayerBodyState& s);

// The taunt code of each species (14 marine, 13 Zharkrin, 22 Vrask).
int32_t PlayerTauntCode(int32_t species);

// ---- Models ----

// The template of the species' model for a weapon (the Vrask by body kind 0..2); null when the model
// file is not loaded or the body kind names none.
const world::SectionTemplate* PlayerGhostTemplate(int32_t ghostKind, int32_t weaponOrBody);
void GetMarinePlayerModel(world::HModelController& model, int32_t ownerId);
void SetMarinePlayerModel(NetGhostData& ghost, int32_t weapon);
void SetZharkrinPlayerModel(NetGhostData& ghost, int32_t weapon);
// False for a body kind outside 0..2.
bool SetVraskPlayerModel(NetGhostData& ghost, int32_t bodyKind);

// ---- Codes on a ghost ----

// Row of the code table: the model sequence, tween and length (16.16 s; 0 the template's), looping.
struct GhostCodeRow {
    int32_t type = -1;  // -1: no row
    int32_t subtype = 0;
    int32_t tween = 0;
    int32_t length = 0;
    bool loop = true;
};
inline constexpr int32_t kGhostCodeCount = 64;
// The row of the kind (1..4) and code, or null for a kind or code outside the table.
const GhostCodeRow* GhostCodeTableRow(int32_t ghostKind, int32_t code);
void SetPlayerGhostSequence(NetGhostData& ghost, int32_t code, int32_t secondFire);
// False (nothing changed) for a code outside the table.
bool ApplyPlayerGhostCode(NetGhostData& ghost, int32_t code);

// A weapon change keeps the model and swaps its template; the Vrask is built once.
void UpdatePlayerGhostWeaponAndAim(world::StrategyBlock* ghostBlock, int32_t pitch, int32_t weapon);
int32_t ElevationToDeltaTime(int32_t angle);
void PlayPlayerGhostWeaponSound(NetGhostData& ghost, int32_t weapon, bool primary, bool secondary);
void SetNetGhostMuzzleFlash(NetGhostData& ghost, int32_t mode);

// ---- Minigun and cloak ----

void SetMinigunSpinTarget(NetGhostData& ghost, int32_t value);
void SetMinigunSpinNow(NetGhostData& ghost, int32_t value);
void UpdateMinigunSpin(NetGhostData& ghost);
void SetMinigunDeltaSpeed(NetGhostData& ghost, int32_t spin);
void SetGhostMinigunFiring(NetGhostData& ghost, bool firing);
// The player's own image: the spin the local weapon reports, -1 meaning spinning down.
void SetLocalMinigunSpin(NetGhostData& ghost, int32_t localSpin);
void SetZharkrinGhostCloak(NetGhostData& ghost, int32_t cloaked);

// ---- Deaths ----

// The death-table row id for the killing damage, or -1 when the table gives none.
int32_t ChooseMarinePlayerDeathSequence(const world::HModelController& model, const player::DamageProfile& damage,
                                        int32_t multiplier, const shell::Vector3* direction, bool burning,
                                        bool crouched);
int32_t ChooseZharkrinPlayerDeathSequence(const world::HModelController& model, const player::DamageProfile& damage,
                                          int32_t multiplier, const shell::Vector3* direction, bool crouched);
int32_t ChooseVraskPlayerDeathSequence(const world::HModelController& model, const player::DamageProfile& damage,
                                       int32_t multiplier, const shell::Vector3* direction);
// The death table of a former player or Vrask kind (1..4), or null.
const npc::DeathSequenceRow* PlayerDeathTable(int32_t formerKind);
// False for a corpse ghost's row id that resolves to no row of its table (nothing plays).
bool PlayCorpseGhostDeathSequence(world::StrategyBlock* ghostBlock, int32_t rowId);
// The local player's corpse where it died, of its species and weapon, made near at once and hidden until
// the player respawns (the camera stands in it); a marine also drops its weapon there. Null when a pool
// is exhausted.
world::StrategyBlock* MakePlayerCorpse();
// The killing blow's wound on the local corpse: a head shot's head, the chest of the chest-hurting
// profiles, else the section the blow struck (a spear pins it when it comes off), else the whole body.
void HurtPlayerCorpse(world::StrategyBlock* corpse, const player::DamageProfile& profile, int32_t multiplier,
                      const shell::Vector3* direction);
// The species' death-table row on the local corpse; false for a row id its table does not hold.
bool PlayPlayerDeathSequence(world::StrategyBlock* corpse, int32_t rowId);
// Only player ghosts turn; other ghosts are removed. The corpse keeps the id its owner announced.
void TurnPlayerGhostIntoCorpse(world::StrategyBlock* ghostBlock, int32_t newObjectId);
// False for a row id that resolves to nothing in the Vrask table (the ghost stays as it is).
bool TurnVraskGhostIntoCorpse(world::StrategyBlock* ghostBlock, int32_t rowId, int32_t fadeTime, int32_t gibValue);

int32_t MulDivFixed(int32_t a, int32_t b);

}  // namespace kov::net

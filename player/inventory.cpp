/*
 * Decides what the player holds, from the start kit through pickups to the recalled disc.
 * SetPlayerStartKit gives each slot its weapon id, which later calls need because they find a slot
 * by that id. CollectPickups walks the player's collision reports and hands each item to a Give
 * function; the object leaves the world only when that function returns 1. Loaded rounds are
 * 16.16, while spares are whole numbers: rounds for a magazine weapon, refills for the others.
 * Slots live in the player status, spare grenades by kind in the launcher state, and carried key
 * items in a state of this module.
 */
#include "player/inventory.h"

#include <algorithm>
#include <new>

#include "frontend/statistics_counters.h"
#include "net/net_game_settings.h"
#include "net/net_ghosts.h"
#include "net/object_messages.h"
#include "objects/inanimate_objects.h"
#include "objects/thrown_disc.h"
#include "player/hud_gadgets.h"
#include "player/player_status.h"
#include "player/marine_weapons.h"
#include "player/shotgun.h"
#include "player/weapon_state.h"
#include "player/zharkrin_weapons.h"
#include "player/weapon_strip.h"
#include "player/weapon_templates.h"
#include "shell/core/language.h"
#include "shell/core/memory.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::player {
namespace {

using objects::InanimateObjectData;
using world::StrategyBlock;

// Behaviour kinds are compared with and stored in a block's Kind as plain integers, hence the
// cast.
constexpr int32_t K(world::BehaviourKind kind) { return static_cast<int32_t>(kind); }
constexpr int32_t kPickupKind = K(world::BehaviourKind::InanimateObject);
constexpr int32_t kGhostKind = K(world::BehaviourKind::NetGhost);
constexpr int32_t kThrownDiscKind = K(world::BehaviourKind::ThrownDisc);

// Item kinds of a pickup.
constexpr int32_t kItemWeapon = 2;
constexpr int32_t kItemAmmunition = 3;
constexpr int32_t kItemHealth = 4;
constexpr int32_t kItemArmour = 5;
constexpr int32_t kItemSetCollectibles = 11;
constexpr int32_t kItemCountCollectible = 12;
constexpr int32_t kItemEnergy = 15;

// Weapons the rules name.
constexpr int32_t kBurstRifle = 0;
constexpr int32_t kGrenadeLauncher = 6;
constexpr int32_t kPistol = 22;
constexpr int32_t kSkeeter = 23;
constexpr int32_t kCudgel = 21;
constexpr int32_t kBonusRifleOnly = 5;  // the bonus mode in which only the burst rifle and its grenades count

// The ammunition of the burst rifle's grenades and of the pistols.
constexpr int32_t kRifleGrenades = 8;
constexpr int32_t kPistolRounds = 59;
constexpr int32_t kSkeeterAmmo = 60;
constexpr int32_t kSpears = 16;
// 99 rounds in 16.16, the cap for what is kept wholly in the magazine: the spears and the burst
// rifle's grenades.
constexpr int32_t kMaxRounds = 99 << 16;

// The Zharkrin's full field charge.
constexpr int32_t kFullFieldCharge = 30 << 16;

// A burning block's damage state word (the word after its armour), bit 0.
constexpr int32_t kBlockOnFire = 1;

// Outlives a single level: SetPlayerStartKit clears the carried items but leaves the auto-select
// setting, and ResetInventory puts both back.
struct InventoryState {
    int32_t autoSelectNewWeapon = 1;
    // Bits of the switch-flag word the player keeps from one frame to the next: key items taken.
    uint32_t carriedItems = 0;
};

InventoryState& State() {
    static InventoryState state;
    return state;
}

PlayerStatus& Status() {
    return GetPlayerStatus();
}

int32_t Species() {
    return world::GameState().Species;
}

bool IsNetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

// The size is in 16.16, so callers shift it down by 16 for whole rounds. Unknown ammunition has
// size 0.
int32_t MagazineSizeOf(int32_t ammoId) {
    const AmmoTemplate* ammo = GetAmmoTemplate(ammoId);
    return ammo != nullptr ? ammo->MagazineSize : 0;
}

// A weapon without a template answers kNoAmmo, the same as one that uses no ammunition, so callers
// need just one test.
int32_t PrimaryAmmoOf(int32_t weaponId) {
    const WeaponTemplate* weapon = GetWeaponTemplate(weaponId);
    return weapon != nullptr ? weapon->PrimaryAmmo : kNoAmmo;
}

int32_t SecondaryAmmoOf(int32_t weaponId) {
    const WeaponTemplate* weapon = GetWeaponTemplate(weaponId);
    return weapon != nullptr ? weapon->SecondaryAmmo : kNoAmmo;
}

// Whole rounds in a full magazine of the weapon's primary ammunition.
int32_t PrimaryMagazineRounds(int32_t weaponId) {
    return MagazineSizeOf(PrimaryAmmoOf(weaponId)) >> 16;
}

// The second magazine is counted in rounds for the pair of pistols alone, so the size is that of
// pistol ammunition.
int32_t SecondaryMagazineRounds() {
    return MagazineSizeOf(kPistolRounds) >> 16;
}

// Null when the species' weapon list lacks the weapon, which is how a weapon of another species
// gets refused. The pointer goes into the global player status, and callers subtract the array's
// start from it to get the slot index.
PlayerWeaponSlot* SlotOf(int32_t weaponId) {
    const int32_t index = GetWeaponSlotIndex(weaponId);
    return index >= 0 ? &Status().WeaponSlot[index] : nullptr;
}

// Writes the whole held field, so whatever value it had before is replaced and the other slot
// flags stay.
void Hold(PlayerWeaponSlot& slot) {
    slot.SlotFlags = (slot.SlotFlags & ~kSlotHeldMask) | kSlotHeld;
}

void PostText(int id) {
    if (const char* text = shell::GetTextString(id)) PostHUDMessage(text);
}

void PostAmmunitionName(int32_t ammoId) {
    if (const AmmoTemplate* ammo = GetAmmoTemplate(ammoId); ammo != nullptr && ammo->NameTextId > 0)
        PostText(ammo->NameTextId);
}

// The marine's maximum health and armour: its NPC data row for the difficulty.
const world::NPCData* MarineRow() {
    // One row for each difficulty, so difficulty 2 reads row 19. The clamp keeps an odd setting
    // inside the four entries.
    static constexpr int32_t kRows[4] = {13, 16, 19, 22};
    const int32_t difficulty = std::clamp(world::GameState().Difficulty, 0, 3);
    return world::FindNPCData(kRows[difficulty]);
}

// A pickup waiting to respawn or already marked for destruction does not count, so it can be
// neither recalled nor removed a second time.
bool IsLyingDisc(const StrategyBlock* block) {
    const InanimateObjectData* data = objects::GetInanimateObjectData(block);
    return data != nullptr && !(block->Flags & world::kSBDestroyThisFrame) && data->RespawnTimer == 0 &&
           data->Type == kItemAmmunition && data->Subtype == objects::kDiscAmmunition;
}

// The item of a ghost of a remote pickup, when the block is one.
bool GhostItem(const StrategyBlock* block, int32_t& itemKind, int32_t& itemId) {
    // itemKind and itemId mean something only when this returns true.
    return block != nullptr && block->Kind == kGhostKind && net::GetGhostPickupItem(block, itemKind, itemId);
}

// ---- The marine's network restrictions ----

int32_t Restriction() {
    // 0 means no restriction, so outside a network game the settings have no effect.
    return IsNetworkGame() ? net::GetNetGameSettings().MarineWeaponRestriction : 0;
}

bool PistolsAllowed() {
    return net::GetNetGameSettings().PistolsAllowed != 0;
}

// The one main ammunition and weapon each restriction allows.
int32_t RestrictedAmmo(int32_t restriction) {
    // Restrictions 1 and 8 are settled by IsAmmunitionAllowed before it asks here. The default of
    // -1 matches no real ammunition, so an unlisted restriction allows nothing.
    switch (restriction) {
    case 2: return 2;
    case 3: return 3;
    case 4: return 5;
    case 5: return 6;
    case 6: return 7;
    case 7: return kSkeeterAmmo;
    case 9: return 1;
    default: return -1;
    }
}

int32_t RestrictedWeapon(int32_t restriction) {
    // Has to agree with RestrictedAmmo: restriction 4 pairs weapon 5 with ammunition 5, and 7
    // pairs the skeeter with ammunition 60. A weapon listed here without its ammunition there
    // would be refused by GiveWeapon, which needs both.
    switch (restriction) {
    case 1: return kBurstRifle;
    case 2: return 2;
    case 3: return 3;
    case 4: return 5;
    case 5: return 6;
    case 6: return 7;
    case 7: return kSkeeter;
    case 9: return 1;
    default: return -1;
    }
}

bool IsAmmunitionAllowed(int32_t ammoId) {
    // The bonus mode comes first and overrides the network settings. Then the pistol rounds are
    // split off, because under any restriction but 8 they depend on their own setting. Restriction
    // 1 allows two kinds, the rifle's rounds and its grenades; with restriction 3 just ammunition
    // 3 passes, plus pistol rounds if allowed.
    if (world::BonusMode() == kBonusRifleOnly) return ammoId == kRifleGrenades;
    const int32_t restriction = Restriction();
    if (restriction == 0 || restriction > 9) return true;
    if (restriction == 8) return ammoId == kPistolRounds;
    if (ammoId == kPistolRounds) return PistolsAllowed();
    if (restriction == 1) return ammoId == 0 || ammoId == kRifleGrenades;
    return ammoId == RestrictedAmmo(restriction);
}

bool IsWeaponAllowed(int32_t weaponId) {
    if (world::BonusMode() == kBonusRifleOnly) return weaponId == kBurstRifle;
    const int32_t restriction = Restriction();
    if (restriction == 0 || restriction > 9) return true;
    // The pair of pistols needs no case here, since GiveWeapon asks with the single pistol's id
    // before turning it into the pair.
    if (restriction == 8) return weaponId == kPistol;
    if (weaponId == kPistol) return PistolsAllowed();
    return weaponId == RestrictedWeapon(restriction);
}

// ---- Start kit ----

void ClearSlot(PlayerWeaponSlot& slot, int32_t weaponId) {
    slot.WeaponId = weaponId;
    slot.State = kSlotIdle;
    slot.StateTimer = 0;
    slot.PrimaryRounds = slot.SecondaryRounds = 0;
    slot.PrimarySpare = slot.SecondarySpare = 0;
    std::fill(std::begin(slot.ModelKick), std::end(slot.ModelKick), 0);
    std::fill(std::begin(slot.ModelTurn), std::end(slot.ModelTurn), 0);
    // DrawMarineSightIcons also takes its alpha from this value, so a fresh slot shows its icons
    // at 128.
    slot.ShotgunSpread = 128.0f;
    // Nothing is held after clearing; each kit has to call Hold for what it gives.
    slot.SlotFlags &= ~kSlotHeldMask;
    InitialiseSlotMuzzleFlash(&slot);
}

// Fills mostly the spares and leaves the loading to ReloadAllWeapons at the end of
// SetPlayerStartKit. The burst rifle's grenades are the exception, as they sit directly in the
// secondary magazine.
void MarineNetworkKit(PlayerStatus& status) {
    const int32_t restriction = net::GetNetGameSettings().MarineWeaponRestriction;
    const bool pistols = PistolsAllowed();
    int32_t main = kBurstRifle;
    PlayerWeaponSlot* pistol = SlotOf(kPistol);
    PlayerWeaponSlot* cudgel = SlotOf(kCudgel);
    // Restriction 8 has no entry in RestrictedWeapon and gets the pair of pistols. Any value
    // outside 1 to 9 keeps the burst rifle.
    if (restriction >= 1 && restriction <= 9) main = restriction == 8 ? kWeaponTwoPistols : RestrictedWeapon(restriction);
    PlayerWeaponSlot* slot = SlotOf(main);
    if (slot == nullptr) return;
    slot->PrimarySpare = slot->SecondarySpare = 0;
    if (restriction == 8) {
        if (pistol != nullptr) {
            pistol->PrimarySpare = 0;
            // The single pistol gets 50 magazines and the pair 25 for each hand, the same total.
            // Both are held, so the player can use either.
            AddMagazines(pistol, 50);
            Hold(*pistol);
        }
        AddMagazines(slot, 25);
        AddSecondaryMagazines(slot, 25);
    } else if (restriction >= 1 && restriction <= 9) {
        if (pistols && pistol != nullptr) {
            pistol->PrimarySpare = 0;
            AddMagazines(pistol, 10);
            Hold(*pistol);
        }
        // The cudgel comes with the burst rifle, and with the other restricted weapons when
        // pistols are off and no pistol was given above.
        if (cudgel != nullptr && (restriction == 1 || !pistols)) Hold(*cudgel);
        if (restriction == 1) {
            AddMagazines(slot, 10);
            slot->SecondaryRounds = 15 << 16;
        } else if (restriction == 5) {
            // The slot's spare covers the load in the launcher, while Spare keeps a count for each
            // grenade kind. Both are set to four magazines, in whole rounds.
            slot->PrimarySpare = 4 * PrimaryMagazineRounds(kGrenadeLauncher);
            static constexpr int32_t kGrenadeKinds[4] = {6, 9, 10, 11};
            for (int32_t kind : kGrenadeKinds)
                GetGrenadeLauncherState().Spare[GrenadeKindIndex(kind)] = 4 * (MagazineSizeOf(kind) >> 16);
        } else if (restriction == 7) {
            // The skeeter is no magazine weapon, so this counts refills, not rounds; the first
            // reload brings it from 5 to 4.
            slot->PrimarySpare = 5;
        } else {
            AddMagazines(slot, 5);
        }
    } else {
        if (cudgel != nullptr) Hold(*cudgel);
        AddMagazines(slot, 25);
        slot->SecondaryRounds = 5 << 16;
    }
    Hold(*slot);
    // SlotOf points into the global player status, so this subtraction holds only while the status
    // passed in is that same object.
    const int32_t index = static_cast<int32_t>(slot - status.WeaponSlot);
    status.SwitchToSlot = status.PreviousSlot = index;
}

// Weapon 11 is given whatever the settings say, the rest by bits of the kit. Bits 1 and 32 of
// Flags are not read here: SetPlayerStartKit uses them for the jetpack and the grappling hook.
void ZharkrinKit(const StartKitSettings& kit) {
    if (PlayerWeaponSlot* slot = SlotOf(11)) Hold(*slot);
    if ((kit.Flags & 2) != 0) {
        if (PlayerWeaponSlot* slot = SlotOf(12)) {
            slot->PrimaryRounds = slot->SecondaryRounds = shell::kFixedOne;
            Hold(*slot);
        }
    }
    // Amount is a whole number of spears: 20 is stored as 20 << 16. They all go in the magazine,
    // with no reserve.
    if (kit.Amount != 0) {
        if (PlayerWeaponSlot* slot = SlotOf(kWeaponSpeargun)) {
            slot->PrimaryRounds = kit.Amount << 16;
            slot->PrimarySpare = 0;
            Hold(*slot);
        }
    }
    // The magazine is in 16.16 and the reserve in whole refills. A weapon given an empty magazine
    // and a reserve is loaded by ReloadAllWeapons afterwards, which takes one refill.
    const auto give = [](int32_t weaponId, int32_t magazine, int32_t reserve) {
        if (PlayerWeaponSlot* slot = SlotOf(weaponId)) {
            slot->PrimaryRounds = magazine;
            slot->PrimarySpare = reserve;
            Hold(*slot);
        }
    };
    if ((kit.Flags & 4) != 0) give(kWeaponShoulderCannon, 0, 5);
    if ((kit.Flags & 8) != 0) give(kWeaponDisc, 0, 1);
    if ((kit.Flags & 16) != 0) give(kWeaponMedkit, 4 << 16, 0);
    if ((kit.SecondFlags & 1) != 0) give(17, 0, 1);
}

// ---- Pickups ----

void TakePickup(StrategyBlock* block, InanimateObjectData& data) {
    // Each case gives first and collects after, so a refused item stays in the world for later.
    // Weapons post no text here because GiveWeapon does that itself.
    switch (data.Type) {
    case kItemWeapon:
        if (!GiveWeapon(data.Subtype)) return;
        CollectPickupObject(block);
        RefreshWeaponSelection();
        return;
    case kItemAmmunition:
        if (!GiveAmmunition(data.Subtype)) return;
        CollectPickupObject(block);
        PostAmmunitionName(data.Subtype);
        return;
    case kItemHealth:
        if (!GiveHealth()) return;
        CollectPickupObject(block);
        PostText(kTextHealthPickup);
        return;
    case kItemArmour:
        if (!GiveArmour()) return;
        CollectPickupObject(block);
        PostText(kTextArmourPickup);
        return;
    case 6: case 7: case 8: case 10: case 13:
        // A plain item is carried: the switches that need its bit find it set from now on.
        if (data.Subtype > 0) State().carriedItems |= 1u << (data.Subtype & 31);
        CollectPickupObject(block);
        return;
    case kItemSetCollectibles:
        // The pickup's Subtype replaces the count, where the next case adds one to it.
        SetCollectibleCount(data.Subtype);
        CollectPickupObject(block);
        return;
    case kItemCountCollectible:
        ++Status().CollectibleCount;
        CollectPickupObject(block);
        return;
    case kItemEnergy:
        if (GiveFieldCharge()) CollectPickupObject(block);
        return;
    default: return;
    }
}

// The object belongs to another machine, so it is not destroyed here but a request is sent.
// Clearing the ghost's item then stops GhostItem from offering it again while the answer is on its
// way. Just ammunition and weapons can be taken this way.
void TakeGhostPickup(StrategyBlock* ghost, int32_t itemKind, int32_t itemId) {
    bool taken = false;
    if (itemKind == kItemAmmunition) {
        taken = GiveAmmunition(itemId) != 0;
        if (taken) PostAmmunitionName(itemId);
    } else if (itemKind == kItemWeapon) {
        taken = GiveWeapon(itemId) != 0;
    }
    if (!taken) return;
    net::AddNetMsg_LocalObjectDestroyed_Request(ghost);
    net::ClearGhostPickupItem(ghost);
}

}  // namespace

int32_t GetWeaponSlotIndex(int32_t weaponId) {
    for (int32_t i = 0; i < kMaxPlayerWeaponSlots; ++i)
        if (Status().WeaponSlot[i].WeaponId == weaponId) return i;
    return -1;
}

// Decides the unit of PrimarySpare everywhere in this code: rounds for the weapons listed, whole
// refills for the rest. Adding a weapon here changes what its stored spare means, so direct writes
// to that spare must change with it.
bool IsMagazineWeapon(int32_t weaponId) {
    switch (weaponId) {
    case 0: case 1: case 2: case 3: case 6: case 7: case 22: case 24: return true;
    default: return false;
    }
}

// ---- Magazines ----

bool SpareAtLeast(const PlayerWeaponSlot* slot, int32_t n) {
    // n counts magazines: with 30-round magazines, n = 5 asks for 150 spare rounds, but for a
    // weapon outside IsMagazineWeapon just for 5. The 64-bit product keeps a large n from
    // overflowing.
    if (slot == nullptr) return false;
    if (IsMagazineWeapon(slot->WeaponId))
        return int64_t{slot->PrimarySpare} >= int64_t{n} * PrimaryMagazineRounds(slot->WeaponId);
    return slot->PrimarySpare >= n;
}

bool SecondarySpareAtLeast(const PlayerWeaponSlot* slot, int32_t n) {
    if (slot == nullptr) return false;
    if (slot->WeaponId == kWeaponTwoPistols)
        return int64_t{slot->SecondarySpare} >= int64_t{n} * SecondaryMagazineRounds();
    return slot->SecondarySpare >= n;
}

// Adds without an upper limit; GiveAmmunition trims the result where one is needed.
void AddMagazines(PlayerWeaponSlot* slot, int32_t n) {
    if (slot == nullptr) return;
    slot->PrimarySpare += IsMagazineWeapon(slot->WeaponId) ? n * PrimaryMagazineRounds(slot->WeaponId) : n;
}

void AddSecondaryMagazines(PlayerWeaponSlot* slot, int32_t n) {
    if (slot == nullptr) return;
    slot->SecondarySpare += slot->WeaponId == kWeaponTwoPistols ? n * SecondaryMagazineRounds() : n;
}

namespace {

// One magazine refilled from its reserve: round by round for a magazine weapon, else a whole magazine.
void Reload(int32_t& magazine, int32_t& reserve, int32_t magazineSize, bool counted) {
    // Takes a refill without looking at the reserve, so the caller must make sure there is one, as
    // ReloadAllWeapons and GiveWeapon do.
    if (!counted) {
        magazine = magazineSize;
        --reserve;
        return;
    }
    // Too little for a full magazine, so everything left goes in. With 10 of 30 rounds loaded and
    // 5 in reserve, 15 is below 30: the magazine ends at 15 and the reserve at 0.
    if (int64_t{reserve} + (magazine >> 16) < (magazineSize >> 16)) {
        magazine += reserve << 16;
        reserve = 0;
        return;
    }
    // With 10 of 30 loaded and 50 in reserve, 20 rounds move and 30 remain. The shift drops any
    // fraction, so the reserve stays a whole number.
    reserve -= (magazineSize - magazine) >> 16;
    magazine = magazineSize;
}

}  // namespace

void ReloadMagazine(PlayerWeaponSlot* slot) {
    if (slot == nullptr) return;
    Reload(slot->PrimaryRounds, slot->PrimarySpare, MagazineSizeOf(PrimaryAmmoOf(slot->WeaponId)),
           IsMagazineWeapon(slot->WeaponId));
}

void ReloadSecondaryMagazine(PlayerWeaponSlot* slot) {
    if (slot == nullptr) return;
    Reload(slot->SecondaryRounds, slot->SecondarySpare, MagazineSizeOf(SecondaryAmmoOf(slot->WeaponId)),
           slot->WeaponId == kWeaponTwoPistols);
}

void ReloadAllWeapons(PlayerStatus* status) {
    if (status == nullptr) return;
    // Loads empty magazines only, so rounds a kit has put in directly, such as spears or rifle
    // grenades, stay as they are. Slots that are not held are loaded too if they have a reserve.
    for (PlayerWeaponSlot& slot : status->WeaponSlot) {
        if (slot.WeaponId == kNoWeapon) continue;
        if (slot.PrimaryRounds == 0 && slot.PrimarySpare != 0 && PrimaryAmmoOf(slot.WeaponId) != kNoAmmo)
            ReloadMagazine(&slot);
        if (slot.SecondaryRounds == 0 && slot.SecondarySpare != 0 && SecondaryAmmoOf(slot.WeaponId) != kNoAmmo)
            ReloadSecondaryMagazine(&slot);
    }
}

void SetPlayerStartKit(PlayerStatus* status) {
    if (status == nullptr) return;
    // The species indexes the weapon lists, so it is forced into 0 to 2.
    const int32_t species = std::clamp(Species(), 0, 2);
    // Must come before any kit, because SlotOf finds nothing until the slots carry the ids of this
    // species' weapons.
    for (int32_t i = 0; i < kMaxPlayerWeaponSlots; ++i) ClearSlot(status->WeaponSlot[i], kSpeciesWeaponLists[species][i]);
    GrenadeLauncherState& launcher = GetGrenadeLauncherState();
    // Reset ahead of the kits, since the grenade launcher's network kit writes its spare grenades
    // into this state.
    launcher = GrenadeLauncherState{};
    InitialiseShotgunState();
    status->CurrentSlot = status->SwitchToSlot = status->PreviousSlot = 0;
    status->WeaponSlot[0].State = 7;  // raising
    status->WeaponSlot[0].StateTimer = 0;
    status->CollectibleCount = 0;
    status->ClingingFaceklemth = nullptr;
    status->CorpseBlock = nullptr;
    State().carriedItems = 0;

    const StartKitSettings& kit = GetStartKitSettings();
    if (species == world::kSpeciesMarine) {
        if (IsNetworkGame()) {
            MarineNetworkKit(*status);
        } else if (PlayerWeaponSlot* rifle = SlotOf(kBurstRifle)) {
            const bool bonus = world::BonusMode() == kBonusRifleOnly;
            if (!bonus) AddMagazines(rifle, 5);
            // The bonus mode starts with 99 grenades and no spare rifle magazines; otherwise the
            // marine gets 5 of each.
            rifle->SecondaryRounds = bonus ? kMaxRounds : 5 << 16;
            rifle->SecondarySpare = 0;
            Hold(*rifle);
            if (PlayerWeaponSlot* cudgel = SlotOf(kCudgel)) Hold(*cudgel);
        }
    } else if (species == world::kSpeciesZharkrin) {
        ZharkrinKit(kit);
    } else if (PlayerWeaponSlot* claws = SlotOf(kWeaponClaws)) {
        Hold(*claws);
    }
    // Both fittings are cleared first and then set from the kit's bits 1 and 32, for any species,
    // so nothing carries over from the last start.
    status->StatusFlags &= ~(kPlayerJetpackFitted | kPlayerGrapplingHookFitted);
    if (kit.Flags & 1) status->StatusFlags |= kPlayerJetpackFitted;
    if (kit.Flags & 32) status->StatusFlags |= kPlayerGrapplingHookFitted;
    // Comes last because the kits leave most magazines empty and put the rounds in the reserves.
    ReloadAllWeapons(status);
}

// ---- Pickups ----

void CollectPickups() {
    StrategyBlock* player = PlayerStrategyBlock();
    // The reports hang on the player's dynamics block, so without one there is nothing to collect.
    if (player == nullptr || player->DynPtr == nullptr) return;
    for (const world::CollisionReport* report = player->DynPtr->CollisionReports; report != nullptr;
         report = report->NextCollisionReportPtr) {
        StrategyBlock* block = report->ObstacleSBPtr;
        // A report may name no block, one no longer in use, or one already on its way out; none of
        // these can give an item.
        if (block == nullptr || !block->InUse || (block->Flags & world::kSBDestroyThisFrame)) continue;
        int32_t itemKind = 0;
        int32_t itemId = 0;
        if (InanimateObjectData* data = objects::GetInanimateObjectData(block)) {
            // A pickup with its respawn timer running has been taken already and gives nothing
            // until it is back.
            if (data->RespawnTimer == 0) TakePickup(block, *data);
        } else if (GhostItem(block, itemKind, itemId)) {
            TakeGhostPickup(block, itemKind, itemId);
        }
    }
}

void CollectPickupObject(StrategyBlock* pickup) {
    InanimateObjectData* data = objects::GetInanimateObjectData(pickup);
    if (data == nullptr) return;
    // Health, collectibles and plain items keep this sound, as does a weapon taken by a species
    // other than the two named below.
    int32_t sound = 38;
    if (data->Type == kItemWeapon) {
        sound = Species() == world::kSpeciesMarine ? 117 : Species() == world::kSpeciesZharkrin ? 121 : 38;
    } else if (data->Type == kItemAmmunition) {
        sound = 118;
    } else if (data->Type == kItemArmour) {
        sound = 119;
    } else if (data->Type == kItemEnergy) {
        sound = 120;
    }
    sound::Sound_Play(sound, "");
    // An object made during play, such as a disc turned into a pickup, has no place to respawn. It
    // is reported as destroyed and goes for good, even in a network game.
    if (data->Flags & objects::kInanimateMadeLocally) {
        net::AddNetMsg_LocalObjectDestroyed(pickup);
        world::FlagStrategyBlockForDestruction(pickup);
        return;
    }
    if (data->Destruct != nullptr && (data->Destruct->Flags & objects::kDestructOnPickedUp))
        world::RequestBehaviourState(world::FindStrategyBlockByName(&data->Destruct->TargetName),
                                     data->Destruct->RequestValue, nullptr);
    // In a network game the object is hidden and comes back later, so it must not be flagged for
    // destruction as it is below.
    if (IsNetworkGame()) {
        net::AddNetMsg_ObjectPickedUp(pickup);
        objects::HidePickupUntilRespawn(pickup);
        return;
    }
    world::FlagStrategyBlockForDestruction(pickup);
}

// Returns 1 when the ammunition was taken and 0 when it was refused, and callers leave the object
// in place on 0. The unit and the place of the new rounds depend on the weapon: some go in the
// magazine, most in the reserve.
int32_t GiveAmmunition(int32_t ammoId) {
    const int32_t species = Species();
    if (species == world::kSpeciesVrask) return 0;
    if (species == world::kSpeciesZharkrin) {
        if (ammoId == kSpears) {
            PlayerWeaponSlot* slot = SlotOf(kWeaponSpeargun);
            if (slot == nullptr || SpareAtLeast(slot, kMaxSpareMagazines)) return 0;
            // Spears are loaded directly, 30 at a time up to 99: 80 becomes 99, not 110.
            slot->PrimaryRounds = std::min(slot->PrimaryRounds + (30 << 16), kMaxRounds);
            return 1;
        }
        if (ammoId == objects::kDiscAmmunition) {
            PlayerWeaponSlot* slot = SlotOf(kWeaponDisc);
            // The Zharkrin carries one disc at most, so a second is refused while one is loaded or
            // in reserve.
            if (slot == nullptr || slot->PrimaryRounds != 0 || slot->PrimarySpare != 0) return 0;
            slot->PrimaryRounds = shell::kFixedOne;
            SelectDiscWeapon(&Status());
            return 1;
        }
        return 0;
    }
    if (!IsAmmunitionAllowed(ammoId)) return 0;
    if (ammoId == kRifleGrenades) {
        PlayerWeaponSlot* rifle = SlotOf(kBurstRifle);
        // The rifle's grenades have no reserve in use here: they go into the secondary magazine,
        // five at a time up to 99, so 97 becomes 99.
        if (rifle == nullptr || rifle->SecondaryRounds >= kMaxRounds) return 0;
        rifle->SecondaryRounds = std::min(rifle->SecondaryRounds + (5 << 16), kMaxRounds);
        return 1;
    }
    // Ammunition 0 to 7 has the same number as the weapon that fires it; pistol and skeeter
    // ammunition are mapped by hand.
    int32_t weaponId = -1;
    if (ammoId >= 0 && ammoId <= 7) weaponId = ammoId;
    if (ammoId == kPistolRounds) weaponId = kPistol;
    if (ammoId == kSkeeterAmmo) weaponId = kSkeeter;
    PlayerWeaponSlot* slot = SlotOf(weaponId);
    if (slot == nullptr || SpareAtLeast(slot, kMaxSpareMagazines)) return 0;
    // Grenades go to their own load; the slot holds them only while they are the load in the launcher.
    if (ammoId == 6 && GetGrenadeLauncherState().LoadedAmmo != 6) {
        GetGrenadeLauncherState().Spare[GrenadeKindIndex(6)] += MagazineSizeOf(6) >> 16;
        return 1;
    }
    if (ammoId == 0) {
        AddMagazines(slot, 5);
    } else if (ammoId == 5) {
        // Weapon 5 is not a magazine weapon, so this adds four refills and not four rounds.
        slot->PrimarySpare += 4;
    } else if (ammoId == kPistolRounds) {
        AddMagazines(slot, 10);
        // The pair keeps spares of its own, so the pistol rounds are credited to it as well: five
        // magazines for each hand against ten for the single pistol. This happens even before the
        // pair is held, so the rounds are there when the second pistol is found.
        if (PlayerWeaponSlot* pair = SlotOf(kWeaponTwoPistols)) {
            AddMagazines(pair, 5);
            AddSecondaryMagazines(pair, 5);
            if (SecondarySpareAtLeast(pair, kMaxSpareMagazines + 1)) {
                pair->SecondarySpare = 0;
                AddSecondaryMagazines(pair, kMaxSpareMagazines);
            }
        }
    } else {
        AddMagazines(slot, 1);
    }
    // Reached when the reserve is over the limit by a whole magazine or more. Starting again from
    // zero and adding kMaxSpareMagazines gives exactly the limit in either unit, rounds or
    // refills.
    if (SpareAtLeast(slot, kMaxSpareMagazines + 1)) {
        slot->PrimarySpare = 0;
        AddMagazines(slot, kMaxSpareMagazines);
    }
    return 1;
}

int32_t GiveWeapon(int32_t weaponId) {
    if (Species() == world::kSpeciesMarine && !IsWeaponAllowed(weaponId)) return 0;
    // A second single pistol turns into the pair, which has its own slot, so everything below
    // works on that slot.
    if (weaponId == kPistol) {
        if (const PlayerWeaponSlot* pistol = SlotOf(kPistol); pistol != nullptr && IsSlotHeld(*pistol))
            weaponId = kWeaponTwoPistols;
    }
    PlayerWeaponSlot* slot = SlotOf(weaponId);
    if (slot == nullptr) return 0;
    PlayerStatus& status = Status();
    const int32_t index = static_cast<int32_t>(slot - status.WeaponSlot);
    const bool wasHeld = IsSlotHeld(*slot);
    // Kept so that a refusal further down can undo the switch request made in between.
    const uint32_t requestsBefore = status.RequestFlags;
    bool requested = false;
    if (!wasHeld && AutoSelectNewWeapon()) {
        // The field stores the slot index plus one, so slot 2 is written as 3. Masking first
        // removes an older request for another slot.
        status.RequestFlags = (status.RequestFlags & ~kRequestSlotMask) |
                              (static_cast<uint32_t>(index + 1) << kRequestSlotShift);
        requested = true;
    }
    // The rifle brings grenades along. Whether they are accepted has no bearing on the rifle
    // itself.
    if (weaponId == kBurstRifle) GiveAmmunition(SecondaryAmmoOf(kBurstRifle));
    const int32_t ammo = PrimaryAmmoOf(weaponId);
    if (ammo == kNoAmmo) {
        // A weapon without ammunition has nothing more to give once held, so a second one is
        // refused.
        if (wasHeld) return 0;
        Hold(*slot);
    } else if (GiveAmmunition(ammo)) {
        Hold(*slot);
        // The new rounds went to the reserve, so an empty weapon is loaded here and can fire at
        // once. A magazine with rounds left in it is not touched.
        if (slot->PrimaryRounds == 0 && slot->PrimarySpare != 0) ReloadMagazine(slot);
        if (weaponId == kWeaponTwoPistols && slot->SecondaryRounds == 0 && slot->SecondarySpare != 0)
            ReloadSecondaryMagazine(slot);
    } else if (!wasHeld) {
        // Refused: a weapon not given is not asked for either.
        status.RequestFlags = requestsBefore;
        return 0;
    }
    if (!requested)
        if (const WeaponTemplate* weapon = GetWeaponTemplate(weaponId); weapon != nullptr && weapon->NameTextId > 0)
            PostText(weapon->NameTextId);
    return 1;
}

int32_t GiveHealth() {
    if (Species() != world::kSpeciesMarine) return 0;
    StrategyBlock* player = PlayerStrategyBlock();
    const world::NPCData* row = MarineRow();
    if (player == nullptr || row == nullptr) return 0;
    // The data row holds whole points while the block's health is 16.16.
    const int32_t maximum = row->Health << 16;
    const bool burning = (player->BehaviourWord2 & kBlockOnFire) != 0;
    player->BehaviourWord2 &= ~kBlockOnFire;
    // Putting out a fire counts as a use, so a burning marine at full health still takes the
    // pickup; one at full health and not burning leaves it.
    if (!burning && player->Health >= maximum) return 0;
    player->Health = maximum;
    // LastHealth follows at once, so a comparison of the two sees no change from the pickup.
    Status().LastHealth = maximum;
    return 1;
}

int32_t GiveArmour() {
    if (Species() != world::kSpeciesMarine) return 0;
    StrategyBlock* player = PlayerStrategyBlock();
    const world::NPCData* row = MarineRow();
    if (player == nullptr || row == nullptr) return 0;
    const int32_t maximum = row->Armour << 16;
    // Any armour below the maximum is filled up in one go; at the maximum the pickup is refused
    // and stays.
    if (player->Armour >= maximum) return 0;
    player->Armour = maximum;
    Status().LastArmour = maximum;
    return 1;
}

int32_t GiveFieldCharge() {
    if (Species() != world::kSpeciesZharkrin) return 0;
    if (PlayerWeaponSlot* medkit = SlotOf(kWeaponMedkit); medkit != nullptr && medkit->PrimaryRounds < (4 << 16))
        medkit->PrimaryRounds = std::min(medkit->PrimaryRounds + shell::kFixedOne, 4 << 16);
    PlayerStatus& status = Status();
    // The charge goes straight to 30 whatever was left, and a full charge refuses the pickup.
    if (status.FieldCharge >= kFullFieldCharge) return 0;
    status.FieldCharge = kFullFieldCharge;
    return 1;
}

int32_t SetCollectibleCount(int32_t value) {
    Status().CollectibleCount = value;
    return 1;
}

// ---- The switch-flag word ----

uint32_t PlayerFlagIsSet(int32_t bit) {
    const uint32_t mask = 1u << (static_cast<uint32_t>(bit) & 31u);
    // Joins the bits set by SetPlayerFlag with those of the key items carried. The answer is the
    // bit itself and not 1: bit 5 gives 32, so test it against zero. The mask keeps the shift in
    // range, which makes bit 33 the same as bit 1.
    return (Status().ObjectFlags | State().carriedItems) & mask;
}

void SetPlayerFlag(int32_t bit) {
    Status().ObjectFlags |= 1u << (static_cast<uint32_t>(bit) & 31u);
}

// ---- The disc ----

int32_t ConvertDiscToPickup(StrategyBlock* disc) {
    // Turns a thrown disc into a pickup in place: the block, its dynamics and its display stay,
    // while its kind and behaviour data are exchanged. Returns 0 with the disc unchanged if the
    // block is not a thrown disc or memory runs out.
    if (disc == nullptr || disc->Kind != kThrownDiscKind || disc->DynPtr == nullptr) return 0;
    // Everything the change needs is had before anything of the disc changes.
    void* memory = shell::AllocateMem(sizeof(InanimateObjectData));
    if (memory == nullptr) return 0;
    auto* data = new (memory) InanimateObjectData{};
    data->Type = kItemAmmunition;
    data->Subtype = objects::kDiscAmmunition;
    data->Indestructible = 1;
    // This flag makes CollectPickupObject remove the disc for good instead of hiding it for a
    // respawn.
    data->Flags = objects::kInanimateMadeLocally;
    world::DYNBLOCK& dyn = *disc->DynPtr;
    dyn.LinVelocity = {};
    dyn.LinImpulse = {};
    objects::ThrownDiscRestingPlace place;
    // With a resting place the disc takes its position, orientation and shape; without one it
    // stops where it is. The Euler angles are worked out again so that they agree with the new
    // matrix, and the display block must get the same shape as the strategy block.
    if (objects::GetThrownDiscRestingPlace(disc, place)) {
        dyn.Position = place.Position;
        dyn.OrientMat = place.Orientation;
        shell::MatrixToEuler(dyn.OrientMat, dyn.OrientEuler);
        disc->ShapeIndex = place.ShapeIndex;
        if (disc->DisplayPtr != nullptr) disc->DisplayPtr->ObShapeIndex = place.ShapeIndex;
    }
    if (disc->DisplayPtr != nullptr) disc->DisplayPtr->ObHModel = nullptr;
    // The release needs the block while it is still a thrown disc, so the new data and kind are
    // put in only after it. In the other order the disc's own data would be lost.
    objects::ReleaseThrownDisc(disc);
    disc->BehaviourData = data;
    disc->Kind = kPickupKind;
    return 1;
}

void RecallDisc() {
    if (Species() != world::kSpeciesZharkrin) return;
    PlayerStatus& status = Status();
    PlayerWeaponSlot* slot = SlotOf(kWeaponDisc);
    // Needs enough charge and an empty disc slot, as GiveAmmunition would refuse a second disc.
    if (status.FieldCharge < kDiscRecallCost || slot == nullptr || slot->PrimaryRounds != 0 || slot->PrimarySpare != 0)
        return;
    const StrategyBlock* player = PlayerStrategyBlock();
    if (player == nullptr || player->DynPtr == nullptr) return;
    const shell::Vector3 at = player->DynPtr->Position;
    StrategyBlock* nearest = nullptr;
    // Also the reach of the recall: a disc at this distance or beyond is not found.
    int32_t nearestDistance = 10000000;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (block == nullptr || block->DynPtr == nullptr) continue;
        int32_t itemKind = 0;
        int32_t itemId = 0;
        // A disc may be lying as a pickup, still in flight, or be the ghost of one that another
        // machine owns.
        const bool candidate = IsLyingDisc(block) || block->Kind == kThrownDiscKind ||
                               (GhostItem(block, itemKind, itemId) && itemKind == kItemAmmunition &&
                                itemId == objects::kDiscAmmunition);
        if (!candidate) continue;
        const shell::Vector3& p = block->DynPtr->Position;
        const int32_t d = shell::ApproximateMagnitude({p.x - at.x, p.y - at.y, p.z - at.z});
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = block;
        }
    }
    if (nearest == nullptr) return;
    if (nearest->Kind == kThrownDiscKind) {
        if (!GiveAmmunition(objects::kDiscAmmunition)) return;
        SelectDiscWeapon(&status);
        // The hum is stopped while the block is still whole, before it is flagged for destruction.
        objects::StopThrownDiscHum(nearest);
        sound::Sound_Play(135, "h");
        if (IsNetworkGame()) net::AddNetMsg_LocalObjectDestroyed(nearest);
        world::FlagStrategyBlockForDestruction(nearest);
        return;
    }
    // Given before anything is removed, so a refusal leaves the disc where it is and costs
    // nothing.
    if (!GiveAmmunition(objects::kDiscAmmunition)) return;
    if (nearest->Kind == kGhostKind) {
        // Another machine owns the disc behind a ghost, so its removal is requested and the ghost
        // emptied, as in TakeGhostPickup.
        net::AddNetMsg_LocalObjectDestroyed_Request(nearest);
        net::ClearGhostPickupItem(nearest);
    } else {
        CollectPickupObject(nearest);
    }
    status.FieldCharge -= kDiscRecallCost;
    frontend::AddEnergyUsed(kDiscRecallCost);
    sound::Sound_Play(135, "h");
    SelectDiscWeapon(&status);
}

// Takes discs in flight and lying ones alike. Unlike RecallDisc it does not look at ghosts, whose
// discs belong to other machines.
void RemoveAllDiscs() {
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (block == nullptr || block->DynPtr == nullptr) continue;
        if (block->Kind != kThrownDiscKind && !IsLyingDisc(block)) continue;
        net::AddNetMsg_LocalObjectDestroyed(block);
        world::FlagStrategyBlockForDestruction(block);
    }
}

// ---- Settings ----

int32_t AutoSelectNewWeapon() {
    return State().autoSelectNewWeapon;
}

void SetAutoSelectNewWeapon(int32_t on) {
    // Any non-zero value is stored as 1.
    State().autoSelectNewWeapon = on != 0 ? 1 : 0;
}

void ResetInventory() {
    // Turns auto-select back on and drops the carried items. The start kit settings are kept apart
    // and are not reset here.
    State() = InventoryState{};
}

// Hands out the one stored kit for callers to change; a change takes effect at the next
// SetPlayerStartKit.
StartKitSettings& GetStartKitSettings() {
    static StartKitSettings kit;
    return kit;
}

}  // namespace kov::player

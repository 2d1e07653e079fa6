// The player's inventory: the weapons of the eleven slots and their ammunition. Filled at set-up and
// respawn from the species' kit, added to by the pickups the player touches (health and armour too),
// and the Zharkrin's disc, which lies as a pickup where it lands and can be called back.
//
// Every give operation answers 1 when the pickup is used and 0, changing nothing, when it is refused;
// a refused pickup stays where it is.
#pragma once

#include <cstdint>

namespace kov::world {
struct StrategyBlock;
}

namespace kov::player {

struct PlayerStatus;
struct PlayerWeaponSlot;

// Each species' weapon in slot order, -1 for an empty slot.
inline constexpr int32_t kSpeciesWeaponLists[3][11] = {
    {0, 2, 3, 5, 6, 7, 23, 22, 24, 1, 21},
    {11, 13, 14, 16, 12, 15, 17, -1, -1, -1, -1},
    {18, 19, 20, -1, -1, -1, -1, -1, -1, -1, -1},
};
// No reserve grows past this many magazines.
inline constexpr int32_t kMaxSpareMagazines = 99;
// A disc called back costs this much field charge (16.16, about 6.1).
inline constexpr int32_t kDiscRecallCost = 400000;

// Language texts of the pickups' messages.
inline constexpr int kTextHealthPickup = 1017;
inline constexpr int kTextArmourPickup = 1039;

// The first slot holding the weapon, else -1.
int32_t GetWeaponSlotIndex(int32_t weaponId);

void SetPlayerStartKit(PlayerStatus* status);
void ReloadAllWeapons(PlayerStatus* status);

// Magazine helpers; the reserve of a magazine weapon counts rounds, of any other whole magazines.
bool IsMagazineWeapon(int32_t weaponId);
void ReloadMagazine(PlayerWeaponSlot* slot);
void ReloadSecondaryMagazine(PlayerWeaponSlot* slot);
void AddMagazines(PlayerWeaponSlot* slot, int32_t n);
void AddSecondaryMagazines(PlayerWeaponSlot* slot, int32_t n);
bool SpareAtLeast(const PlayerWeaponSlot* slot, int32_t n);
bool SecondarySpareAtLeast(const PlayerWeaponSlot* slot, int32_t n);

// The pickups and ghosts of pickups the player's dynamics block touched this frame.
void CollectPickups();
// The player takes the pickup: its sound, its target told, then it goes (hidden in a network game).
void CollectPickupObject(world::StrategyBlock* pickup);

int32_t GiveAmmunition(int32_t ammoId);
int32_t GiveWeapon(int32_t weaponId);
int32_t GiveHealth();
int32_t GiveArmour();
int32_t SetCollectibleCount(int32_t value);
int32_t GiveFieldCharge();

// ObjectFlags masked with the bit (modulo 32): what the binary and link switches ask of the player.
uint32_t PlayerFlagIsSet(int32_t bit);
// Sets a bit of ObjectFlags for this frame (the game loop clears them every frame).
void SetPlayerFlag(int32_t bit);

// A thrown disc come to rest becomes a pickup; 0, with the disc as it was, when memory runs out.
int32_t ConvertDiscToPickup(world::StrategyBlock* disc);
void RecallDisc();
void RemoveAllDiscs();

// The profile's option: a weapon picked up that was not held is put in hand (1, the default).
int32_t AutoSelectNewWeapon();
void SetAutoSelectNewWeapon(int32_t on);

// Forgets the settings above, for tests.
void ResetInventory();

// The start kit the level's game settings give ("KOVENVIR"): flag bits 0 to 5, the amount of one item
// and a second flag word (bit 0), read when the player is set up.
struct StartKitSettings {
    int32_t Flags = 0;
    int32_t Amount = 0;
    int32_t SecondFlags = 0;
};
StartKitSettings& GetStartKitSettings();

}  // namespace kov::player

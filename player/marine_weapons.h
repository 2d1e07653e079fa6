// The marine's weapons on the weapon state machine: fire routines, the minigun's spin, the grenade
// launcher's four loads, the tracking gun's mode, the pistols and the sharing of their ammunition, the
// cudgel's swing, the skeeter launcher and the HUD model animations of each state.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct HModelController;
}

namespace kov::player {

struct PlayerWeaponSlot;

// The grenade launcher's loads: the kind loaded (ammunition 6, 9, 10 or 11) and a (rounds, spare) pair
// per kind in that order; the slot holds the current load's pair. Saved with the player.
struct GrenadeLauncherState {
    int32_t LoadedAmmo = 6;
    int32_t Rounds[4] = {};
    int32_t Spare[4] = {};
};
GrenadeLauncherState& GetGrenadeLauncherState();
// 0..3 for the kinds 6, 9, 10, 11; 0 for any other.
int GrenadeKindIndex(int32_t ammoId);

int32_t FireRoundsByRate(PlayerWeaponSlot* slot);
int32_t ContinuousFire(PlayerWeaponSlot* slot);
int32_t FireSingleRound(PlayerWeaponSlot* slot);
int32_t FireSingleSecondaryRound(PlayerWeaponSlot* slot);
int32_t ToggleTrackingGunMode(PlayerWeaponSlot* slot);
int32_t FireFlamethrower(PlayerWeaponSlot* slot);
int32_t FireMinigun(PlayerWeaponSlot* slot);
int32_t SpinDownMinigun();
int32_t GetMinigunSpinForNetwork();
int32_t SelectNextGrenadeLoad(PlayerWeaponSlot* slot);
void CycleGrenadeLoad(PlayerWeaponSlot* slot);
void ShowGrenadeLoad(PlayerWeaponSlot* slot);
int32_t FirePairedPistol(PlayerWeaponSlot* slot);
int32_t IsPlayerFiringPistol();
// The projectiles the player fires this frame (continuous fire sets it before FirePlayerProjectile).
int32_t PlayerProjectileCount();
void EjectCaseFromSection(world::HModelController* model, const char* sectionName);
void EjectShellCase(const char* shapeName, const shell::Vector3& position, const shell::Matrix3& orientation,
                    const shell::EulerAngles& rotation, const shell::Vector3& velocity, int32_t life);
// The tracking gun's mode flag (0 or 1), read by the HUD and saved with the player.
int32_t TrackingGunMode();
void SetTrackingGunMode(int32_t mode);
// Back to the start (the launcher's loads, the tracking mode), for tests and a new game.
void ResetMarineWeapons();

}  // namespace kov::player

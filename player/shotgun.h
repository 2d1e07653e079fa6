// The shotgun's fire, mode switch and the hooks through which its own states 14..25 run on the weapon
// state machine.
#pragma once

#include <cstdint>

namespace kov::world {
struct HModelController;
}

namespace kov::player {

struct PlayerStatus;
struct PlayerWeaponSlot;

inline constexpr int kShotgunPellets = 12;

int32_t FireShotgun(PlayerWeaponSlot* slot);
int32_t SwitchShotgunMode(PlayerWeaponSlot* slot);
void ShotgunStateChange(PlayerStatus* status, PlayerWeaponSlot* slot, int32_t state);
int32_t ShotgunStateEnd(PlayerStatus* status, PlayerWeaponSlot* slot);
int32_t ShotgunFrame(PlayerStatus* status, PlayerWeaponSlot* slot);
void LoadShells(PlayerStatus* status, PlayerWeaponSlot* slot);
void EjectShotgunShell(world::HModelController* model);
// Mode 1, everything else 0: the start kit.
void InitialiseShotgunState();

}  // namespace kov::player

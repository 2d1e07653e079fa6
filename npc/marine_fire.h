// How a marine fires: the fire routines (state 5) and suppress routines (state 12) its weapon row names,
// the entries into those states, weapon changes, muzzle flashes, and the aimed burst with its hit chance.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {
struct DisplayBlock;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

namespace kov::npc {

struct MarineData;

void EnterMarineFiring(world::StrategyBlock* block);
void EnterMarineSuppressing(world::StrategyBlock* block);
void SwitchMarineToPistol(world::StrategyBlock* block);
void SwitchAndroidToShotgun(world::StrategyBlock* block);
void SwitchAndroidToPistol(world::StrategyBlock* block);

int32_t MarineFireBurstRifle(world::StrategyBlock* block);
int32_t MarineFireFlamer(world::StrategyBlock* block);
int32_t MarineFireTrackingGun(world::StrategyBlock* block);
int32_t MarineFireRocket(world::StrategyBlock* block);
int32_t MarineFireGrenadeLauncher(world::StrategyBlock* block);
int32_t MarineFireMinigun(world::StrategyBlock* block);
int32_t MarineFirePistol(world::StrategyBlock* block);
int32_t MarineFireShotgun(world::StrategyBlock* block);
int32_t MarineThrowBottle(world::StrategyBlock* block);
int32_t MarineFireTwoPistols(world::StrategyBlock* block);
int32_t MarineLaunchSkeeter(world::StrategyBlock* block);

int32_t MarineSuppressBurst(world::StrategyBlock* block);
int32_t MarineSuppressFlamer(world::StrategyBlock* block);
int32_t MarineSuppressGrenades(world::StrategyBlock* block);
int32_t MarineSuppressMinigun(world::StrategyBlock* block);
int32_t MarineSuppressPistol(world::StrategyBlock* block);
int32_t MarineSuppressShotgun(world::StrategyBlock* block);
int32_t MarineCower(world::StrategyBlock* block);
int32_t MarineStopAndWait(world::StrategyBlock* block);

void MarineAfterDeathFlame(world::HModelSection* section, int32_t* accumulator);

world::DisplayBlock* MakeMuzzleFlash(const shell::Vector3& position, const shell::Matrix3& orientation,
                                     int32_t flashType);
void MoveMuzzleFlash(world::DisplayBlock* flash, const shell::Vector3& position, const shell::Matrix3& orientation);
void RemoveMuzzleFlash(world::DisplayBlock* flash);

// The muzzle flash removed, a playing loop sound stopped and the row's end sound played at the marine.
void StopMarineWeaponEffects(world::StrategyBlock* block);
// The chance (16.16 probability) that an aimed shot at the target hits.
int32_t MarineHitChance(world::StrategyBlock* block, world::StrategyBlock* target);
// The penalty of the target's distance and crossing speed.
int32_t MarineAimPenalty(const shell::Vector3& offset, const shell::Vector3& movement);
void UpdateMinigunDelta(world::StrategyBlock* block);

}  // namespace kov::npc

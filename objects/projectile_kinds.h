// The per-kind hooks of the projectiles, which RegisterProjectileKinds hands to the dispatch, and the
// queries the damage code, the inventory and tests make of a projectile's record.
#pragma once

#include <cstdint>
#include <span>

#include "objects/projectiles.h"

namespace kov::objects {

// ---- Grenades, mines and flares ----
void GrenadeBehaviour(world::StrategyBlock* block);
void ClusterGrenadeBehaviour(world::StrategyBlock* block);
void ProximityMineBehaviour(world::StrategyBlock* block);
void FlareBehaviour(world::StrategyBlock* block);
void PulseGrenadeBehaviour(world::StrategyBlock* block);
void SaveSimpleProjectileBehaviour(world::StrategyBlock* block);
void SaveFlareOrMineBehaviour(world::StrategyBlock* block);
void LoadGrenadeBehaviour(std::span<const uint8_t> block);
void LoadFragGrenadeBehaviour(std::span<const uint8_t> block);
void LoadClusterGrenadeBehaviour(std::span<const uint8_t> block);
void LoadFlareBehaviour(std::span<const uint8_t> block);
void LoadProximityMineBehaviour(std::span<const uint8_t> block);
void LoadPulseGrenadeBehaviour(std::span<const uint8_t> block);
// Stops a flare's or mine's sound before its record goes.
void TearDownFlareOrMine(world::StrategyBlock* block);

// ---- Rockets, bolts, spit and thrown model parts ----
void RocketBehaviour(world::StrategyBlock* block);
void PistolBoltBehaviour(world::StrategyBlock* block);
void PlasmaBoltBehaviour(world::StrategyBlock* block);
void SpitBehaviour(world::StrategyBlock* block);
void ThrownModelPartBehaviour(world::StrategyBlock* block);
void ProjectileKind33Behaviour(world::StrategyBlock* block);
void ProjectileKind36Behaviour(world::StrategyBlock* block);
void SaveEnergyBoltBehaviour(world::StrategyBlock* block);
void SaveThrownModelPartBehaviour(world::StrategyBlock* block);
void LoadRocketBehaviour(std::span<const uint8_t> block);
void LoadPistolBoltBehaviour(std::span<const uint8_t> block);
void LoadPlasmaBoltBehaviour(std::span<const uint8_t> block);
void LoadThrownModelPartBehaviour(std::span<const uint8_t> block);
void TearDownThrownModelPart(world::StrategyBlock* block);

// ---- Spear and thrown disc ----
void SpearBehaviour(world::StrategyBlock* block);
void ThrownDiscBehaviour(world::StrategyBlock* block);
void SaveSpearBehaviour(world::StrategyBlock* block);
void SaveThrownDiscBehaviour(world::StrategyBlock* block);
void LoadSpearBehaviour(std::span<const uint8_t> block);
void LoadThrownDiscBehaviour(std::span<const uint8_t> block);
world::StrategyBlock* CreateSpearForLoad();
world::StrategyBlock* CreateThrownDiscForLoad();
void BounceThrownDisc(world::StrategyBlock* disc, const world::CollisionReport& contact);
void TearDownSpear(world::StrategyBlock* block);
void TearDownThrownDisc(world::StrategyBlock* block);

// ---- Skeeter and skeeter bolts ----
void SkeeterBehaviour(world::StrategyBlock* block);
void SkeeterBoltBehaviour(world::StrategyBlock* block);
void SaveSkeeterBehaviour(world::StrategyBlock* block);
void LoadSkeeterBehaviour(std::span<const uint8_t> block);
void LoadSkeeterBoltBehaviour(std::span<const uint8_t> block);
world::StrategyBlock* CreateSkeeterForLoad();
void BounceSkeeter(world::StrategyBlock* skeeter, const world::CollisionReport& contact);
int32_t IsValidSkeeterTarget(const world::StrategyBlock* block);
int32_t IsInSkeeterFieldOfView(const shell::Vector3& v);
void TearDownSkeeter(world::StrategyBlock* block);

// ---- Records, for the damage code, the inventory and tests ----

// The record of a block of the kind, else null.
template <class T>
T* ProjectileDataOf(const world::StrategyBlock* block, int32_t kind) {
    return block != nullptr && block->Kind == kind ? static_cast<T*>(block->BehaviourData) : nullptr;
}

}  // namespace kov::objects

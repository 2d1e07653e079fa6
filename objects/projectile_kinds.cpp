// The projectile kinds' hooks handed to the dispatch.
#include "objects/projectile_kinds.h"

#include "world/behaviour_kinds.h"

namespace kov::objects {
namespace {

using world::BehaviourKindHooks;
using PerFrame = void (*)(world::StrategyBlock*);
using Saver = void (*)(world::StrategyBlock*);
using Loader = void (*)(std::span<const uint8_t>);

// Bundles one kind's hooks into a single record for the dispatch. Null pointers go through as they
// are, so a kind given no save, load or tear-down function is registered with null in that place.
void Register(int32_t kind, PerFrame perFrame, Saver save, Loader load, PerFrame tearDown = nullptr) {
    BehaviourKindHooks hooks;
    hooks.perFrame = perFrame;
    hooks.save = save;
    hooks.load = load;
    hooks.tearDown = tearDown;
    world::RegisterBehaviourKindHooks(kind, hooks);
}

}  // namespace

// The order of the calls carries no meaning, but each kind needs its own loader even where the
// save function is shared. The two grenade kinds on GrenadeBehaviour are an example: simple saves
// carry the kind in their header, and ReadSimpleProjectileSave refuses a block whose kind is not
// the one its caller expects.
void RegisterProjectileKinds() {
    Register(kGrenadeKind, GrenadeBehaviour, SaveSimpleProjectileBehaviour, LoadGrenadeBehaviour);
    Register(kFragGrenadeKind, GrenadeBehaviour, SaveSimpleProjectileBehaviour, LoadFragGrenadeBehaviour);
    Register(kClusterGrenadeKind, ClusterGrenadeBehaviour, SaveSimpleProjectileBehaviour, LoadClusterGrenadeBehaviour);
    Register(kPulseGrenadeKind, PulseGrenadeBehaviour, SaveSimpleProjectileBehaviour, LoadPulseGrenadeBehaviour);
    // Flares and mines share the save and the tear-down. The tear-down has to be named here, or
    // their sound would not be stopped when the record goes.
    Register(kFlareKind, FlareBehaviour, SaveFlareOrMineBehaviour, LoadFlareBehaviour, TearDownFlareOrMine);
    Register(kProximityMineKind, ProximityMineBehaviour, SaveFlareOrMineBehaviour, LoadProximityMineBehaviour,
             TearDownFlareOrMine);
    Register(kRocketKind, RocketBehaviour, SaveSimpleProjectileBehaviour, LoadRocketBehaviour);
    Register(kPistolBoltKind, PistolBoltBehaviour, SaveSimpleProjectileBehaviour, LoadPistolBoltBehaviour);
    Register(kPlasmaBoltKind, PlasmaBoltBehaviour, SaveEnergyBoltBehaviour, LoadPlasmaBoltBehaviour);
    // This kind and the next two are given neither a save nor a load function.
    Register(kSpitKind, SpitBehaviour, nullptr, nullptr);
    Register(kProjectileKind33, ProjectileKind33Behaviour, nullptr, nullptr);
    Register(kProjectileKind36, ProjectileKind36Behaviour, nullptr, nullptr);
    Register(kThrownModelPartKind, ThrownModelPartBehaviour, SaveThrownModelPartBehaviour,
             LoadThrownModelPartBehaviour, TearDownThrownModelPart);
    Register(kSpearKind, SpearBehaviour, SaveSpearBehaviour, LoadSpearBehaviour, TearDownSpear);
    Register(kThrownDiscKind, ThrownDiscBehaviour, SaveThrownDiscBehaviour, LoadThrownDiscBehaviour,
             TearDownThrownDisc);
    Register(kSkeeterKind, SkeeterBehaviour, SaveSkeeterBehaviour, LoadSkeeterBehaviour, TearDownSkeeter);
    Register(kSkeeterBoltKind, SkeeterBoltBehaviour, SaveEnergyBoltBehaviour, LoadSkeeterBoltBehaviour);
}

}  // namespace kov::objects

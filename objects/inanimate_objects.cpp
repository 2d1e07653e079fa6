/*
 * Runs the props and pickups of a level from set-up record to destruction, including their damage,
 * blasts, respawning and saved state. The hooks registered at the end are the way in: creation
 * fills the object data, the per-frame hook burns down the timers, and the damage hook decides
 * whether a hit is forwarded to the host, lights a fuse or breaks the object by its type. A fuse
 * ties the last two together, since the per-frame hook calls the damage hook again when it has
 * burnt down. Hiding and showing share RespawnTimer, where zero means the object is not hidden.
 */
#include "objects/inanimate_objects.h"

#include <algorithm>
#include <new>

#include "frontend/statistics_counters.h"
#include "level/rif_library.h"
#include "level/setup_records.h"
#include "net/net_game_settings.h"
#include "net/object_messages.h"
#include "objects/explosions.h"
#include "objects/debris.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "player/weapon_templates.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/hmodel_sections.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/shape_registry.h"
#include "world/world_objects.h"
#include "world/game_state.h"
#include "net/damage_messages.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::InanimateObject);
constexpr int32_t kIntegrityRow = 11;  // the NPC data row whose health one unit of integrity is worth
constexpr int32_t kBreakSound = 86;
constexpr int32_t kCountdownSeconds = 60;

struct InanimateState {
    // Set while a received destroy message is applied: the object breaks without forwarding the damage.
    bool applyingReceivedDestroy = false;
};

// The flag belongs to no single block: while it is up, each inanimate object that reaches the
// damage hook counts as destroyed by a received message.
InanimateState& State() {
    static InanimateState state;
    return state;
}

bool IsNetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

// A host is not a client here, so it works out damage itself just as single player does.
bool IsNetworkClient() {
    return world::GameState().NetworkMode == world::kNetworkModeClient;
}

// RespawnAllPickups brings back these types alone; scenery such as types 7, 8, 11, 12 and 13 is
// left to its own respawn timer.
bool IsPickupType(int32_t type) {
    return type == kInanimateWeapon || type == kInanimateAmmunition || type == kInanimateHealth ||
           type == kInanimateArmour || type == kInanimateEnergy;
}

// Gives the dynamics template to allocate from, or -1 for the type that goes without a dynamics
// block; creation then skips position, orientation and mass altogether.
int32_t DynamicsTemplateOfType(int32_t type) {
    switch (type) {
    case 0: case 14: case 10: return world::DynamicsTemplate::StaticObject;
    case 1: case 7: case 8: return world::DynamicsTemplate::InanimateHeavy;
    case kInanimateNoDynamics: return -1;
    default: return world::DynamicsTemplate::InanimateLight;
    }
}

// Types outside this list keep the mass of their dynamics template, whatever the set-up record
// says.
bool TakesSetUpMass(int32_t type) {
    return type == 0 || type == 1 || type == 14;
}

// For types outside this list SetIntegrity ignores the amount and stores a flat 100 in
// BehaviourWord1.
bool HasBreakableIntegrity(int32_t type) {
    return type == 7 || type == 8 || type == 11 || type == 12 || type == 13;
}

// The weapon-availability entry of a weapon or ammunition pickup's subtype, or -1 when none governs it.
int32_t AvailabilityEntry(int32_t type, int32_t subtype) {
    // These subtypes mean the same for a weapon and for its ammunition, so the type is not looked
    // at. Below, the two numberings part and the type matters: weapon 23 and ammunition 60 both
    // lead to entry 10.
    switch (subtype) {
    case 2: return 0;
    case 3: return 1;
    case 5: return 2;
    case 6: return 3;
    case 7: return 4;
    case 1: return 12;
    default: break;
    }
    if ((type == kInanimateWeapon && subtype == 23) || (type == kInanimateAmmunition && subtype == 60)) return 10;
    if ((type == kInanimateWeapon && subtype == 22) || (type == kInanimateAmmunition && subtype == 59)) return 11;
    return -1;
}

// Entry 12 has a field of its own outside the array, so it must be tested before the range check,
// which would otherwise let it through or read another entry. A negative entry means no setting
// governs the pickup, and it is allowed.
bool IsWeaponAllowed(int32_t entry) {
    const net::NetGameSettings& settings = net::GetNetGameSettings();
    if (entry == 12) return settings.weaponAllowed12 != 0;
    if (entry < 0 || entry >= static_cast<int32_t>(std::size(settings.weaponAllowed))) return true;
    return settings.weaponAllowed[entry] != 0;
}

void PlayAtObject(int32_t sound, const StrategyBlock* block) {
    sound::Sound3DRecord record;
    if (block->DynPtr != nullptr) record.position = block->DynPtr->Position;
    sound::Sound_Play(sound, "n", &record);
}

// The dynamics block is preferred, and the display block stands in for objects without dynamics.
// With neither, the result is a default vector.
shell::Vector3 ObjectPosition(const StrategyBlock* block) {
    if (block->DynPtr != nullptr) return block->DynPtr->Position;
    if (block->DisplayPtr != nullptr) return block->DisplayPtr->ObWorld;
    return {};
}

player::DamageProfile ExplosionProfile(int16_t amount1, int16_t amount3, uint32_t flags) {
    player::DamageProfile profile;
    profile.Amount1 = amount1;
    profile.Amount3 = amount3;
    profile.DamageFlags = flags;
    return profile;
}

// The blast of an explosive kind: its area damage (or, for a destroy message from the host, only the
// sight and sound of it).
void Explode(StrategyBlock* block, int32_t kind, bool effectOnly) {
    const shell::Vector3 at = ObjectPosition(block);
    // Both profiles are built once, on the first call, and stay alive afterwards, so handing out a
    // pointer to them is sound.
    static const player::DamageProfile small = ExplosionProfile(50, 1, 0x401);
    static const player::DamageProfile large = ExplosionProfile(60, 10, 0x402);
    // These starting values serve kind 1. Kind 2 replaces them all, while kind 3 keeps the sound,
    // and keeps the radius of 5000 too when ammunition template 54 is not found.
    int32_t sound = 73;
    int32_t effect = 6;
    int32_t radius = 5000;
    const player::DamageProfile* profile = &small;
    bool noFallOff = false;
    if (kind == 2) {
        sound = 85;
        effect = 7;
        radius = 10000;
        profile = &large;
    } else if (kind == 3) {
        effect = 2;
        const player::AmmoTemplate* ammo = player::GetAmmoTemplate(54);
        profile = player::GetDamageProfile(54);
        if (ammo != nullptr) {
            radius = ammo->AreaRadius;
            noFallOff = (ammo->AmmoFlags & player::kAmmoNoFallOff) != 0;
        }
    }
    // With no profile to be had for kind 3 there is no area damage, yet the sound below still
    // plays.
    if (effectOnly) {
        MakeExplosion(at, effect);
    } else if (profile != nullptr) {
        player::CauseAreaDamage(block, at, radius, profile, noFallOff);
    }
    PlayAtObject(sound, block);
}

// The target is looked up by name at the moment of sending, so no pointer to another block is kept
// that could go stale. The request carries no sender.
void TellDestructTarget(const InanimateObjectData& data) {
    if (data.Destruct == nullptr) return;
    world::RequestBehaviourState(world::FindStrategyBlockByName(&data.Destruct->TargetName),
                                 data.Destruct->RequestValue, nullptr);
}

// A network game hides what single player destroys.
void HideOrDestroy(StrategyBlock* block, bool forGood) {
    // In a network game the block stays alive but hidden, so that it can come back. The choice
    // "not for good" may still end in destruction, because HidePickupUntilRespawn destroys a
    // dropped weapon whose lifetime is running.
    if (!IsNetworkGame()) {
        world::FlagStrategyBlockForDestruction(block);
    } else if (forGood) {
        HidePickup(block);
    } else {
        HidePickupUntilRespawn(block);
    }
}

// What happens when the object's health has run out, by type.
void BreakByType(StrategyBlock* block, InanimateObjectData& data, const player::DamageProfile* profile) {
    // Indestructible is honoured case by case: the static, movable and 13 types test it, while
    // pickups and types 7, 8, 11 and 12 break as soon as their health is gone.
    switch (data.Type) {
    case kInanimateStatic:
        if (data.Indestructible) return;
        MakeInanimateDebris(block);
        HideOrDestroy(block, true);
        return;
    case kInanimateMovable:
        if (data.Indestructible) return;
        MakeInanimateDebris(block);
        // A movable object is destroyed in a network game too, so unlike a static one it is not
        // merely hidden.
        world::FlagStrategyBlockForDestruction(block);
        return;
    case kInanimateWeapon: case kInanimateAmmunition: case kInanimateHealth: case kInanimateArmour:
    case kInanimateEnergy:
        MakeInanimateDebris(block);
        HideOrDestroy(block, false);
        return;
    case 7: case 8: case 11: case 12:
        PlayInanimateBreakSound(block);
        HideOrDestroy(block, false);
        return;
    case 13:
        if (data.Indestructible) return;
        MakeInanimateDebris(block);
        HideOrDestroy(block, false);
        return;
    // The damage hook lets this type through with health left, so one hit with a positive third
    // amount is enough. A LevelCountdown other than -1 stops a further hit from starting the
    // countdown anew, and the scenery itself stays in place.
    case kInanimateCountdownScenery: {
        // A burnt-down fuse arrives without a profile.
        if (profile == nullptr || profile->Amount3 <= 0 || world::GameState().LevelCountdown != -1) return;
        player::StartLevelCountdown(kCountdownSeconds);
        static const uint8_t kAlarm[8] = {0x46, 0xB9, 0x01, 0xF0, 0x63, 0xE4, 0x56, 0x00};
        world::SBName alarm;
        std::copy(std::begin(kAlarm), std::end(kAlarm), alarm.bytes);
        world::RequestBehaviourState(world::FindStrategyBlockByName(&alarm), 1, player::PlayerStrategyBlock());
        return;
    }
    default: return;
    }
}

// BehaviourWord1 holds integrity in hundredths for breakable types: 2 gives 200 if within the
// limit, and 0 gives 1 so that it does not start at zero. An integrity above the limit marks the
// object indestructible and stores 100.
void SetIntegrity(StrategyBlock* block, InanimateObjectData& data, int32_t integrity) {
    data.Indestructible = integrity > kIndestructibleIntegrity ? 1 : 0;
    if (!HasBreakableIntegrity(data.Type)) {
        block->BehaviourWord1 = 100;
    } else if (integrity > kIndestructibleIntegrity) {
        block->BehaviourWord1 = 100;
    } else {
        block->BehaviourWord1 = integrity < 1 ? 1 : integrity * 100;
    }
}

// Falls back to 10 health a unit when the data row is missing, so an object of integrity 2 would
// get 20 health.
int32_t IntegrityRowHealth() {
    const world::NPCData* row = world::FindNPCData(kIntegrityRow);
    return row != nullptr ? row->Health : 10;
}

void TearDownInanimateObject(StrategyBlock* block) {
    auto* data = GetInanimateObjectData(block);
    if (data == nullptr) return;
    // The display block borrows the animation list, so its pointer has to go before the list is
    // freed. A list that is not this object's own is left attached.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObTxAnimList == data->TxAnims)
        block->DisplayPtr->ObTxAnimList = nullptr;
    world::FreeShapeTxAnimList(data->TxAnims);
    data->TxAnims = nullptr;
    if (data->Destruct != nullptr) shell::DeallocateMem(data->Destruct);
    data->Destruct = nullptr;
}

// The memory comes raw from the allocator; constructing in place is what gives the fields their
// defaults, such as an unlit fuse. Null means the allocation failed.
InanimateObjectData* NewData() {
    void* memory = shell::AllocateMem(sizeof(InanimateObjectData));
    return memory != nullptr ? new (memory) InanimateObjectData{} : nullptr;
}

}  // namespace

// ---- Queries ----

InanimateObjectData* GetInanimateObjectData(const StrategyBlock* block) {
    // Null and blocks of other kinds give null, so callers can pass the result of a name lookup
    // straight in and need only test what comes back.
    if (block == nullptr || block->Kind != kKind) return nullptr;
    // Until the kind is registered its blocks keep their set-up record, which is no object data.
    if (world::GetBehaviourKindHooks(kKind).perFrame != InanimateObjectBehaviour) return nullptr;
    return static_cast<InanimateObjectData*>(block->BehaviourData);
}

int32_t InanimateObjectType(const StrategyBlock* block) {
    const InanimateObjectData* data = GetInanimateObjectData(block);
    return data != nullptr ? data->Type : -1;
}

// The answer rests on ExplosiveKind alone; integrity and the Indestructible mark play no part.
bool IsInanimateObjectUnbreakableByNPCs(const StrategyBlock* block) {
    const InanimateObjectData* data = GetInanimateObjectData(block);
    return data != nullptr && data->ExplosiveKind != 0;
}

// A nonzero timer covers both a pickup waiting to return and one hidden with kNeverRespawn.
bool IsPickupHidden(const StrategyBlock* block) {
    const InanimateObjectData* data = GetInanimateObjectData(block);
    return data != nullptr && data->RespawnTimer != 0;
}

// ---- Creation ----

InanimateObjectData* InitialiseInanimateObjectBehaviour(const level::InanimateObjectSetup* setup,
                                                        StrategyBlock* block) {
    if (block == nullptr || setup == nullptr) return nullptr;
    InanimateObjectData* data = NewData();
    if (data == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    block->BehaviourData = data;
    data->Type = setup->Type;
    data->Subtype = setup->SubtypeOrState;
    block->Name = setup->Name;
    block->ShapeIndex = setup->ShapeIndex;
    // The clamp bounds the 16.16 product below. At 10 health a unit, 255 gives 2550 whole points,
    // or 167116800 after the shift, which fits in 32 bits.
    const int32_t integrity = std::clamp(setup->Integrity, 0, 255);
    block->Health = (IntegrityRowHealth() * integrity) << 16;
    block->Armour = 2 << 16;
    if (const world::NPCData* row = world::FindNPCData(kIntegrityRow)) block->DamageFlags = row->Flags;
    SetIntegrity(block, *data, integrity);
    // Bits 4 and 5 of the mode choose the blast: a mode of 0x20 gives kind 2, the large one, and
    // zero in both bits means the object does not explode.
    data->ExplosiveKind = (setup->RequestMode >> 4) & 3;
    // Weapons and ammunition of subtype 3 are explosive whatever the mode bits say, and overwrite
    // the kind taken from them.
    if ((data->Type == kInanimateWeapon || data->Type == kInanimateAmmunition) && data->Subtype == 3)
        data->ExplosiveKind = 3;
    // The record exists only for objects that name a target. If its allocation fails the pointer
    // stays null and the object works on without sending a request.
    if (!setup->RequestTarget.IsNull()) {
        if (void* memory = shell::AllocateMem(sizeof(InanimateDestructRecord))) {
            data->Destruct = new (memory) InanimateDestructRecord{};
            data->Destruct->Flags = setup->RequestWord;
            data->Destruct->RequestValue = setup->RequestValue;
            data->Destruct->TargetName = setup->RequestTarget;
        }
    }
    const int32_t dynamicsTemplate = DynamicsTemplateOfType(data->Type);
    if (dynamicsTemplate >= 0) {
        if (block->DynPtr == nullptr) block->DynPtr = world::AllocateDynamicsBlock(dynamicsTemplate);
        if (block->DynPtr == nullptr) {
            world::FlagStrategyBlockForDestruction(block);
            // The data is returned although creation failed, because the block already points to
            // it and owns it.
            return data;
        }
        world::DYNBLOCK& dyn = *block->DynPtr;
        // Pushes divide by the mass: it is never below 1.
        if (TakesSetUpMass(data->Type)) dyn.Mass = std::max(1, setup->Mass);
        // The previous position and angles are set equal to the current ones, so the object does
        // not seem to have moved in its first frame.
        dyn.Position = dyn.PrevPosition = setup->Position;
        dyn.OrientEuler = dyn.PrevOrientEuler = setup->Angles;
        shell::CreateEulerMatrix(setup->Angles, dyn.OrientMat);
        shell::TransposeMatrix(dyn.OrientMat);
        // Copied after the transpose, so that both matrices use the same convention.
        dyn.PrevOrientMat = dyn.OrientMat;
    }
    data->TxAnims = world::MakeShapeTxAnimList(setup->ShapeIndex);
    // Taken once health and armour have their final values; ShowPickupAgain restores exactly these
    // when the pickup returns.
    data->InitialHealth = block->Health;
    data->InitialArmour = block->Armour;
    // A pickup the game settings forbid is still built in full and then flagged, so its tear-down
    // finds complete data. CreateWeaponPickup checks the same flag and reports failure.
    if (IsNetworkGame() && (data->Type == kInanimateWeapon || data->Type == kInanimateAmmunition) &&
        !IsWeaponAllowed(AvailabilityEntry(data->Type, data->Subtype))) {
        world::FlagStrategyBlockForDestruction(block);
    }
    return data;
}

// ---- Per frame ----

void InanimateObjectBehaviour(StrategyBlock* block) {
    InanimateObjectData* data = GetInanimateObjectData(block);
    if (data == nullptr) return;
    // Disc ammunition stays where it is: whatever speed or impulse it has picked up is wiped on
    // each call.
    if (data->Type == kInanimateAmmunition && data->Subtype == kDiscAmmunition && block->DynPtr != nullptr) {
        block->DynPtr->LinVelocity = {};
        block->DynPtr->LinImpulse = {};
    }
    // The display block can be made anew while the object lives, so the animation list is attached
    // again whenever it is absent.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObTxAnimList == nullptr)
        block->DisplayPtr->ObTxAnimList = data->TxAnims;
    if (data->Fuse > 0) {
        // A fuse lit earlier in this same frame does not burn yet; it would otherwise lose a
        // frame's time before that frame had passed.
        if (data->FuseFrame != shell::FrameCount()) {
            data->Fuse -= shell::FrameTime();
            if (data->Fuse <= 0) {
                // The marker must be set before the call, since it is how the damage hook tells a
                // burnt-down fuse from an unlit or burning one. The profile is null because no hit
                // caused this.
                data->Fuse = kFuseBurntDown;
                InanimateObjectIsDamaged(block, nullptr, 0, 0, nullptr, nullptr, nullptr);
            }
        }
        // While the fuse burns, the network lifetime and the respawn timer stand still.
        return;
    }
    // CreateWeaponPickup gives dropped weapons this lifetime. When it runs out the weapon is
    // destroyed rather than hidden, so it does not respawn.
    if (IsNetworkGame() && data->NetworkLifetime > 0) {
        data->NetworkLifetime -= shell::FrameTime();
        if (data->NetworkLifetime <= 0) {
            MakeInanimateDebris(block);
            world::FlagStrategyBlockForDestruction(block);
            return;
        }
    }
    if (data->RespawnTimer != 0 && data->RespawnTimer != kNeverRespawn) {
        data->RespawnTimer -= shell::FrameTime();
        if (data->RespawnTimer <= 0) {
            // Cleared here because ShowPickupAgain leaves the timer alone, and the step may have
            // taken it below zero, which would still count as hidden.
            data->RespawnTimer = 0;
            ShowPickupAgain(block);
        }
    }
}

// ---- Damage ----

KOV_DAMAGE_HOOK(InanimateObjectIsDamaged) {
    (void)woundFlags;
    (void)section;
    (void)direction;
    (void)debris;
    InanimateObjectData* data = GetInanimateObjectData(block);
    if (data == nullptr) return;
    const bool received = State().applyingReceivedDestroy;
    // A client changes nothing itself: it passes the hit to the host and waits. A destroy message
    // coming back gets past this test through the flag; without that it would be sent out again as
    // a new hit.
    if (IsNetworkClient() && !received) {
        net::AddNetMsg_InanimateObjectDamaged(block, profile, multiplier);
        return;
    }
    // An object already due to go this frame ignores further hits, so it cannot break twice or
    // leave debris twice.
    if (block->Flags & world::kSBDestroyThisFrame) return;
    if (world::GameState().NetworkMode == world::kNetworkModeHost && block->Health <= 0)
        net::AddNetMsg_InanimateObjectDestroyed(block);
    if (data->Destruct != nullptr && (data->Destruct->Flags & kDestructOnDestroyed) && block->Health <= 0 &&
        !data->Indestructible)
        TellDestructTarget(*data);
    // Fuse has three states: zero is unlit, positive is burning, and negative is burnt down. An
    // explosive object reaches the breaking step below only when burnt down or when told to by the
    // host.
    if (!data->Indestructible && data->ExplosiveKind != 0) {
        // A received destroy skips the fuse and shows the blast without area damage, which is the
        // host's to deal.
        if (received) {
            Explode(block, data->ExplosiveKind, true);
        } else if (data->Fuse == 0) {
            // The hit that empties the health only lights the fuse; a lesser hit does nothing
            // more. Both return, so the object stays whole until the fuse has burnt.
            if (block->Health <= 0) {
                data->Fuse = kFuseTime;
                data->FuseFrame = shell::FrameCount();
            }
            return;
        } else if (data->Fuse > 0) {
            return;
        } else {
            // Put back to unlit so that an object hidden now and shown again later can be lit
            // anew.
            data->Fuse = 0;
            Explode(block, data->ExplosiveKind, false);
            // A request may have given the object new health while the fuse burned; zero makes
            // sure the test below lets it break.
            block->Health = 0;
        }
    }
    if (block->Health > 0 && data->Type != kInanimateCountdownScenery) return;
    BreakByType(block, *data, profile);
}

void ApplyReceivedInanimateObjectDestroyed(StrategyBlock* block) {
    if (GetInanimateObjectData(block) == nullptr) return;
    // This relies on the damage hook running inside the call below: the flag is raised just before
    // it and lowered right after, so later local hits are treated as usual.
    State().applyingReceivedDestroy = true;
    player::CauseDamageToObject(block, &player::LethalDamageProfile(), shell::kFixedOne, nullptr);
    State().applyingReceivedDestroy = false;
}

void InanimateObjectRequest(StrategyBlock* block, int32_t on, int32_t parameter, StrategyBlock*) {
    InanimateObjectData* data = GetInanimateObjectData(block);
    // Only a switch-on with bit 0 of the parameter set has an effect; a switch-off is ignored.
    if (data == nullptr || !on || !(parameter & 1)) return;
    // Bits 7 to 14 carry the new integrity. A parameter of 0x181 gives 3, hence 30 health in 16.16
    // (1966080) and a BehaviourWord1 of 300. The 10 health a unit is fixed here and does not come
    // from the data row.
    const int32_t n = (parameter >> 7) & 255;
    block->Health = n * (10 << 16);
    block->BehaviourWord1 = n * 100;
    data->Indestructible = n > kIndestructibleIntegrity ? 1 : 0;
    // Setting the health to zero breaks nothing by itself; a lethal hit sends the object through
    // the damage hook, with its fuse, network message and debris.
    if (n == 0) player::CauseDamageToObject(block, &player::LethalDamageProfile(), shell::kFixedOne, nullptr);
}

// ---- Pickups ----

void MakeInanimateDebris(StrategyBlock* block) {
    MakeFragments(block);
}

void PlayInanimateBreakSound(StrategyBlock* block) {
    if (block == nullptr) return;
    shell::Vector3 at = ObjectPosition(block);
    sound::Sound_Play(kBreakSound, "d", &at);
}

// Brings back the display, health and armour but does not clear RespawnTimer. The caller has to,
// or IsPickupHidden goes on reporting the pickup as hidden.
void ShowPickupAgain(StrategyBlock* block) {
    InanimateObjectData* data = GetInanimateObjectData(block);
    if (data == nullptr) return;
    block->NearFarManaged = 1;
    if (block->DisplayPtr == nullptr) world::MakeObjectNear(block);
    block->Health = data->InitialHealth;
    block->Armour = data->InitialArmour;
}

void HidePickupUntilRespawn(StrategyBlock* block) {
    InanimateObjectData* data = GetInanimateObjectData(block);
    if (data == nullptr) return;
    // A dropped weapon whose lifetime is still running has no place to respawn at, so it is
    // destroyed instead of hidden.
    if (data->NetworkLifetime > 0) {
        world::FlagStrategyBlockForDestruction(block);
        return;
    }
    // Near and far management is switched off before the object is made far, so that it does not
    // bring a hidden pickup back into view.
    block->NearFarManaged = 0;
    world::MakeObjectFar(block);
    const int32_t seconds = net::GetNetGameSettings().pickupRespawnTime;
    // The limit keeps the shift within 32 bits: 30 seconds become 1966080, and 32767 is the
    // largest that fits. Zero, negative or larger settings mean the pickup does not return by
    // itself.
    data->RespawnTimer = seconds > 0 && seconds < 0x8000 ? seconds << 16 : kNeverRespawn;
}

void HidePickup(StrategyBlock* block) {
    InanimateObjectData* data = GetInanimateObjectData(block);
    if (data == nullptr) return;
    block->NearFarManaged = 0;
    world::MakeObjectFar(block);
    // The per-frame hook does not count this value down. RespawnAllPickups still brings the object
    // back if it is of a pickup type.
    data->RespawnTimer = kNeverRespawn;
}

void RespawnAllPickups() {
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* block = world::ActiveStrategyBlock(i);
        InanimateObjectData* data = GetInanimateObjectData(block);
        // Pickups marked kNeverRespawn are included, since only a timer of zero is passed over.
        if (data == nullptr || !IsPickupType(data->Type) || data->RespawnTimer == 0) continue;
        ShowPickupAgain(block);
        data->RespawnTimer = 0;
    }
}

// A null name means a drop made here: the block gets a fresh name and the other machines are told.
// A given name means the drop was announced by a peer, so it is used as it stands and no message
// goes out. Null is returned when the weapon cannot be created.
StrategyBlock* CreateWeaponPickup(const shell::Vector3& position, int32_t weapon, const world::SBName* name) {
    const net::NetGameSettings& settings = net::GetNetGameSettings();
    // The pair of pistols drops as the single weapon 22, so its setting is tested here before the
    // number is changed. Other weapons are tested during initialisation.
    if (weapon == 22 || weapon == player::kWeaponTwoPistols) {
        if (settings.weaponAllowed[11] == 0) return nullptr;
        weapon = 22;
    }
    const char* shapeName = nullptr;
    switch (weapon) {
    case 0: shapeName = "pulse"; break;
    case 1: shapeName = "shotgunpick"; break;
    case 2: shapeName = "smart"; break;
    case 3: shapeName = "flame"; break;
    case 5: shapeName = "rukan"; break;
    case 6: shapeName = "grenade"; break;
    case 7: shapeName = "minigun"; break;
    case 22: shapeName = "Pistol"; break;
    case 23: shapeName = "Skeeter"; break;
    default: return nullptr;
    }
    const int32_t shape = world::FindShapeNumberByName(shapeName);
    if (shape < 0) return nullptr;
    // A name from a peer must not be some block's already: finding by name would reach the wrong one.
    if (name != nullptr && (name->IsNull() || world::FindStrategyBlockByName(name) != nullptr)) return nullptr;
    level::InanimateObjectSetup setup;
    setup.Position = position;
    if (weapon == 23) setup.Angles.z = 1024;
    // Moves the origin so that the shape's largest y lands on the given point: with y at 500 and
    // MaxY at 120 the origin goes to 380.
    if (const world::EngineShape* engineShape = world::GetShapeByIndex(shape)) setup.Position.y -= engineShape->MaxY;
    setup.Type = kInanimateWeapon;
    setup.SubtypeOrState = weapon;
    setup.ShapeIndex = shape;
    setup.Mass = 5;
    setup.Integrity = 2;
    StrategyBlock* block = world::AllocateStrategyBlock();
    if (block == nullptr) return nullptr;
    block->ShapeIndex = shape;
    // The name must be in the record before initialisation, which copies it into the block.
    if (name != nullptr) setup.Name = *name;
    world::InitialiseBehaviour(block, kKind, &setup);
    InanimateObjectData* data = GetInanimateObjectData(block);
    // The flag is tested as well as the pointers because a weapon forbidden by the settings has
    // complete data and is only marked to go.
    if (data == nullptr || block->DynPtr == nullptr || (block->Flags & world::kSBDestroyThisFrame)) {
        // Drops happen while the blocks are walked: the block goes at the frame's fixed point, and gives
        // up the peer's name now.
        block->Name = world::SBName{};
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    if (name == nullptr) {
        world::AssignNewSBName(block);
        // The position sent is the one passed in, not the one shifted by MaxY; a peer calling this
        // function makes that shift itself.
        net::AddNetMsg_CreateWeapon(block, position, weapon);
    }
    data->NetworkLifetime = kDroppedWeaponLifetime;
    block->ContainingModule = world::FindModuleContainingPoint(block->DynPtr->Position, nullptr);
    block->NearFarManaged = 1;
    block->DynPtr->DynFlags |= 1u;
    return block;
}

// Walks from the end of the active list and hands at most one dropped weapon, still within its
// lifetime, back to near and far management.
void ReuseHiddenWeaponPickup() {
    for (int32_t i = world::NumActiveStrategyBlocks() - 1; i >= 0; --i) {
        StrategyBlock* block = world::ActiveStrategyBlock(i);
        InanimateObjectData* data = GetInanimateObjectData(block);
        if (data == nullptr || block->NearFarManaged || data->Type != kInanimateWeapon || data->NetworkLifetime <= 0)
            continue;
        block->NearFarManaged = 1;
        return;
    }
}

StrategyBlock* RecreateDiscPickup() {
    // The disc's shape lives in the Zharkrin HUD file, which only a Zharkrin's level start loads.
    const world::SectionTemplate* root = level::FindNamedHierarchy("zhar_HUD", "disk");
    const world::SectionTemplate* section = root != nullptr ? world::GetSectionTemplateByName(root, "disk") : nullptr;
    if (section == nullptr || section->ShapeIndex < 0) return nullptr;
    StrategyBlock* block = world::AllocateStrategyBlock();
    if (block == nullptr) return nullptr;
    block->ShapeIndex = section->ShapeIndex;
    // Neither name nor position is filled in: LoadInanimateObject names the block afterwards and
    // overwrites its dynamics from the save.
    level::InanimateObjectSetup setup;
    setup.Type = kInanimateAmmunition;
    setup.SubtypeOrState = kDiscAmmunition;
    setup.ShapeIndex = section->ShapeIndex;
    setup.Integrity = 2;
    world::InitialiseBehaviour(block, kKind, &setup);
    if (GetInanimateObjectData(block) == nullptr || block->DynPtr == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    block->NearFarManaged = 1;
    return block;
}

// ---- Save and load ----

void SaveInanimateObject(StrategyBlock* block) {
    const InanimateObjectData* data = GetInanimateObjectData(block);
    if (data == nullptr) return;
    shell::ByteWriter w;
    // The order and number of the writes below must match ReadInanimateSave, and their total must
    // equal kInanimateSaveSize, or loading refuses the block.
    world::WriteStrategyBlockSaveHeader(w, kInanimateSaveSize, kKind, block->Name);
    w.I32(data->Type);
    w.I32(data->Subtype);
    w.I32(data->Indestructible);
    w.I32(data->Fuse);
    w.I32(block->BehaviourWord1);
    w.I32(block->Health);
    w.I32(block->Armour);
    w.I32(block->BehaviourWord2);
    w.U32(block->DamageFlags);
    // An object without dynamics writes a default image in its place, which keeps the block at its
    // fixed size.
    world::DYNBLOCK empty;
    world::WriteDynamicsBlockImage(block->DynPtr != nullptr ? *block->DynPtr : empty, w);
    world::AppendSaveBlock(w);
}

namespace {

struct InanimateSave {
    world::StrategyBlockSaveHeader header;
    int32_t type = 0;
    int32_t subtype = 0;
    int32_t indestructible = 0;
    int32_t fuse = 0;
    // In order: BehaviourWord1, Health, Armour, BehaviourWord2 and DamageFlags.
    int32_t words[5] = {};
    world::DYNBLOCK dynamics;
};

// Returns null when the block is good, else the reason it was refused. It writes only to the
// caller's temporary, so a bad block cannot leave a live object half changed.
const char* ReadInanimateSave(std::span<const uint8_t> saveBlock, InanimateSave& out) {
    shell::ByteReader r(saveBlock);
    // The size stated in the header and the real length must both match before a field is read.
    if (!world::ReadStrategyBlockSaveHeader(r, out.header) || out.header.Size != kInanimateSaveSize ||
        saveBlock.size() != static_cast<size_t>(kInanimateSaveSize))
        return "an inanimate object block not of 384 bytes";
    out.type = r.I32();
    out.subtype = r.I32();
    out.indestructible = r.I32();
    out.fuse = r.I32();
    for (int32_t& word : out.words) word = r.I32();
    if (!world::ReadDynamicsBlockImage(r, out.dynamics) || !r.Ok()) return "an inanimate object block cut short";
    // A fuse longer than its burn would never have been lit by the game.
    if (out.fuse < kFuseBurntDown || out.fuse > kFuseTime) return "an inanimate object block with a fuse out of range";
    // Blasts and collisions divide by the mass.
    if (out.dynamics.Mass <= 0) return "an inanimate object block whose dynamics have no mass";
    return nullptr;
}

}  // namespace

// Looks at the bytes alone; whether an object of that name exists is settled only on loading.
const char* CheckInanimateObjectSave(std::span<const uint8_t> saveBlock) {
    InanimateSave saved;
    return ReadInanimateSave(saveBlock, saved);
}

int32_t LoadInanimateObject(std::span<const uint8_t> saveBlock) {
    InanimateSave saved;
    if (ReadInanimateSave(saveBlock, saved) != nullptr) return 0;
    StrategyBlock* block = world::FindStrategyBlockByName(&saved.header.Name);
    // Level objects are expected to exist already and are found by name. Disc ammunition is the
    // one case made anew, and it takes the saved name so that later lookups find it.
    if (block == nullptr && saved.type == kInanimateAmmunition && saved.subtype == kDiscAmmunition) {
        block = RecreateDiscPickup();
        if (block != nullptr) block->Name = saved.header.Name;
    }
    InanimateObjectData* data = GetInanimateObjectData(block);
    if (data == nullptr) return 0;
    data->Type = saved.type;
    data->Subtype = saved.subtype;
    data->Indestructible = saved.indestructible;
    data->Fuse = saved.fuse;
    block->BehaviourWord1 = saved.words[0];
    block->Health = saved.words[1];
    block->Armour = saved.words[2];
    block->BehaviourWord2 = saved.words[3];
    block->DamageFlags = static_cast<uint32_t>(saved.words[4]);
    // The whole dynamics block is overwritten, but the collision report pointer belongs to the
    // running game, so the live one is carried across. If the object has no dynamics block, the
    // saved image is dropped.
    if (block->DynPtr != nullptr) {
        world::CollisionReport* reports = block->DynPtr->CollisionReports;
        *block->DynPtr = saved.dynamics;
        block->DynPtr->CollisionReports = reports;
    }
    return 1;
}

// Must run before objects of this kind are created or used: GetInanimateObjectData recognises the
// kind by the per-frame hook set here and gives null until then.
void RegisterInanimateObjectKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseInanimateObjectBehaviour(static_cast<const level::InanimateObjectSetup*>(setup), b);
    };
    hooks.perFrame = InanimateObjectBehaviour;
    hooks.request = InanimateObjectRequest;
    hooks.makeNear = [](StrategyBlock* b) { world::MakeObjectNear(b); };
    hooks.makeFar = world::MakeObjectFar;
    hooks.tearDown = TearDownInanimateObject;
    hooks.save = SaveInanimateObject;
    hooks.load = [](std::span<const uint8_t> saveBlock) { LoadInanimateObject(saveBlock); };
    hooks.checkSave = CheckInanimateObjectSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::objects

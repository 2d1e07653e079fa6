/*
 * Keeps pickups, lifts, switches, breakable objects, projectiles and auto guns in step between the
 * machines of a network game. Objects that share a name are found by it and changed in the
 * receiver's own block, while moving objects are found by sender and object id and shown as
 * ghosts. The host acts on lift requests and clients follow its lift states. Two further host
 * records page through the object table in batches to correct clients that have drifted. A batch
 * carries only places in a count, so both sides must count the same objects in the same order.
 */
#include "net/object_messages.h"

#include <algorithm>
#include <array>

#include "net/net_ghosts.h"
#include "net/net_messages.h"
#include "net/session.h"
#include "objects/inanimate_objects.h"
#include "objects/placed_lights.h"
#include "objects/platform_lifts.h"
#include "objects/projectiles.h"
#include "objects/switches.h"
#include "objects/track_objects.h"
#include "npc/auto_gun.h"
#include "npc/marine_fire.h"
#include "shell/core/random.h"
#include "world/hmodel_sections.h"
#include "net/network_game.h"
#include "world/game_state.h"
#include "player/inventory.h"
#include "player/weapon_templates.h"
#include "sound/sound_system.h"
#include "world/dynamics_block.h"
#include "net/net_game_settings.h"
#include "world/behaviour_dispatch.h"
#include "player/player_status.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

constexpr int32_t kKindBinarySwitch = 16;
constexpr int32_t kKindLinkSwitch = 46;
constexpr int32_t kKindInanimate = 39;
constexpr int32_t kKindPlatformLift = 18;
constexpr int32_t kKindPlacedLight = 60;
constexpr int32_t kPlatformLiftStates = 4;  // rest, wait, up, down

bool Playing() {
    return GetNetGameSettings().netState == kNetStatePlaying;
}

const objects::PlatformLiftData* LiftOf(const world::StrategyBlock* block) {
    // The kind is tested before the cast, as BehaviourData has no type of its own and another
    // kind's data would be misread as a lift.
    if (!block || block->Kind != kKindPlatformLift) return nullptr;
    return static_cast<const objects::PlatformLiftData*>(block->BehaviourData);
}

}  // namespace

void AddNetMsg_LocalObjectDestroyed(world::StrategyBlock* block) {
    if (!Playing() || !block) return;
    NetRecordWriter w(NetMT_LocalObjectDestroyed, kNetRecordSize[NetMT_LocalObjectDestroyed]);
    if (!w) return;
    // The id alone is enough: the receiver joins it with the sender's id, so the record reaches
    // only ghosts of the sender's own objects.
    w.I32(NetObjectId(block));
    w.Finish();
}

void AddNetMsg_LocalObjectDestroyed_Request(world::StrategyBlock* ghost) {
    const NetGhostData* g = GetNetGhostData(ghost);
    if (!Playing() || !g) return;
    NetRecordWriter w(NetMT_LocalObjectDestroyed_Request, kNetRecordSize[NetMT_LocalObjectDestroyed_Request]);
    if (!w) return;
    // The sender is not the owner here, so the owner's id has to go along. A receiver acts only if
    // that id is its own.
    w.I32(g->ownerId);
    w.I32(g->objectId);
    w.Finish();
}

void AddNetMsg_ObjectPickedUp(const world::StrategyBlock* pickup) {
    if (!Playing() || !pickup) return;
    NetRecordWriter w(NetMT_ObjectPickedUp, kNetRecordSize[NetMT_ObjectPickedUp]);
    if (!w) return;
    // The name is used instead of an object id because the pickup is a block of its own on the
    // receiving machines, not a ghost.
    w.Name(pickup->Name);
    w.Finish();
}

void AddNetMsg_CreateWeapon(const world::StrategyBlock* pickup, const shell::Vector3& position, int32_t weapon) {
    if (!Playing() || !pickup) return;
    NetRecordWriter w(NetMT_CreateWeapon, kNetRecordSize[NetMT_CreateWeapon]);
    if (!w) return;
    // Sending the name lets the new pickup carry it on the other machines too, where a later
    // ObjectPickedUp record can find it.
    w.Name(pickup->Name);
    w.I32(position.x);
    w.I32(position.y);
    w.I32(position.z);
    w.I32(weapon);
    w.Finish();
}

void ProcessNetMsg_LocalObjectDestroyed(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t objectId = in.I32();
    if (!in.Ok() || !Playing()) return;
    if (world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(ctx.senderId), objectId)) RemoveNetGhost(ghost);
}

void ProcessNetMsg_LocalObjectDestroyed_Request(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t ownerId = in.I32();
    const int32_t objectId = in.I32();
    if (!in.Ok() || !Playing() || ctx.senderSlot < 0) return;
    // The request acts on the machine that owns the object and is ignored elsewhere. The id of the
    // player's own body is refused before the lookup.
    if (static_cast<uint32_t>(ownerId) != LocalNetPlayerId() || objectId == kNetObjectIdOwnBody) return;
    world::StrategyBlock* block = FindNetObjectById(objectId);
    // Only an inanimate object can be collected this way; a request that names another kind of
    // block has no effect.
    if (block && block->Kind == kKindInanimate) player::CollectPickupObject(block);
}

void ProcessNetMsg_ObjectPickedUp(NetRecordContext& ctx, shell::ByteReader& in) {
    chunks::SBName name;
    in.Bytes(name.bytes, sizeof name.bytes);
    if (!in.Ok() || !Playing() || ctx.senderSlot < 0) return;
    world::StrategyBlock* block = FindNetObjectByName(name);
    if (!block || block->Kind != kKindInanimate) return;
    // Without a dynamics block there is no position to play a sound from, so the pickup is then
    // hidden silently.
    if (block->DynPtr) {
        const objects::InanimateObjectData* data = objects::GetInanimateObjectData(block);
        int32_t sound = 38;
        // Missing data gives type -1, which has no case and so keeps sound 38, as do the types not
        // listed.
        switch (data ? data->Type : -1) {
            case 2: sound = 117; break;
            case 3: sound = 118; break;
            case 5: sound = 119; break;
            case 15: sound = 120; break;
            default: break;
        }
        shell::Vector3 at = block->DynPtr->Position;
        sound::Sound_Play(sound, "d", &at);
    }
    objects::HidePickupUntilRespawn(block);
}

void ProcessNetMsg_CreateWeapon(NetRecordContext& ctx, shell::ByteReader& in) {
    chunks::SBName name;
    in.Bytes(name.bytes, sizeof name.bytes);
    shell::Vector3 position;
    position.x = in.I32();
    position.y = in.I32();
    position.z = in.I32();
    const int32_t weapon = in.I32();
    if (!in.Ok() || !Playing() || ctx.senderSlot < 0) return;
    if (!NetCheckIndex(ctx, weapon, player::kNumWeaponTemplates, "weapon id") || !NetCheckPosition(ctx, position)) return;
    // A name this machine has already is the same pickup told again.
    if (name.IsNull() || FindNetObjectByName(name)) return;
    // Peers' pickups are created only while fewer than kMaxBlocksForPeerPickups blocks are active,
    // which keeps this record from filling the block table.
    if (!NetCheck(ctx, world::NumActiveStrategyBlocks() < kMaxBlocksForPeerPickups, "no room for a peer's pickup"))
        return;
    objects::CreateWeaponPickup(position, weapon, &name);
}

void AddNetMsg_PlatformLiftState(world::StrategyBlock* block) {
    const objects::PlatformLiftData* lift = LiftOf(block);
    if (!Playing() || !lift || block->Kind != kKindPlatformLift) return;
    NetRecordWriter w(NetMT_PlatformLiftState, kNetRecordSize[NetMT_PlatformLiftState]);
    if (!w) return;
    w.Name(block->Name);
    w.U8(static_cast<uint8_t>(lift->State));
    w.Finish();
}

void AddNetMsg_RequestPlatformLiftActivate(world::StrategyBlock* block) {
    if (!Playing() || !block || block->Kind != kKindPlatformLift) return;
    NetRecordWriter w(NetMT_RequestPlatformLiftActivate, kNetRecordSize[NetMT_RequestPlatformLiftActivate]);
    if (!w) return;
    w.Name(block->Name);
    w.Finish();
}

void ProcessNetMsg_PlatformLiftState(NetRecordContext& ctx, shell::ByteReader& in) {
    chunks::SBName name;
    in.Bytes(name.bytes, sizeof name.bytes);
    const int32_t state = in.U8();
    // The host's lift is the one that counts, so only a client takes over a state from the
    // network.
    if (!in.Ok() || !Playing() || world::GameState().NetworkMode != world::kNetworkModeClient) return;
    // Limits the byte to 0 to 3 before it reaches ApplyPlatformLiftState.
    if (!NetCheckIndex(ctx, state, kPlatformLiftStates, "platform lift state")) return;
    world::StrategyBlock* block = FindNetObjectByName(name);
    if (block && block->Kind == kKindPlatformLift) objects::ApplyPlatformLiftState(block, state);
}

void ProcessNetMsg_RequestPlatformLiftActivate(NetRecordContext& ctx, shell::ByteReader& in) {
    chunks::SBName name;
    in.Bytes(name.bytes, sizeof name.bytes);
    if (!in.Ok() || !Playing() || ctx.senderSlot < 0) return;
    // Other clients can receive the request too, but only the host may start the lift.
    if (world::GameState().NetworkMode != world::kNetworkModeHost) return;
    world::StrategyBlock* block = FindNetObjectByName(name);
    const objects::PlatformLiftData* lift = LiftOf(block);
    if (!lift || block->Kind != kKindPlatformLift) return;
    // A moving or disabled lift goes on as it is; the client asks again while its player stands on it.
    if (lift->State == objects::kPlatformLiftRest && lift->Enabled) objects::ActivatePlatformLift(block);
}

bool IsFragmentalObject(const world::StrategyBlock* block) {
    // Decides which objects take a place in the batches, so host and client must get the same
    // answer or the bits land on the wrong objects. Whether the object is broken at the moment is
    // not part of the test: a broken one keeps its place.
    if (!block) return false;
    if (block->Kind == kKindInanimate) {
        const objects::InanimateObjectData* d = objects::GetInanimateObjectData(block);
        return d && d->Type == 0 && !d->Indestructible && d->NetworkLifetime == 0;
    }
    if (block->Kind == kKindPlacedLight) {
        const objects::PlacedLightData* d = objects::GetPlacedLightData(block);
        return d && !d->Indestructible;
    }
    return false;
}

namespace {

// Calls visit(block, bit) for the batch's objects; true when the walk reached the end of the table.
template <typename Visit>
bool WalkFragmentalBatch(int32_t batch, Visit visit) {
    // Counts matching blocks, not table slots. With 64 to a batch, batch 1 visits matching blocks
    // 64 to 127 and passes them on as bits 0 to 63.
    int32_t seen = 0;
    const int32_t first = batch * kFragmentalBatch;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        world::StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (!IsFragmentalObject(block)) continue;
        // Stops at the first matching block beyond the batch, so true means that none is left.
        // With 128 objects and 64 to a batch, batch 1 already returns true and no empty batch
        // follows.
        if (seen >= first + kFragmentalBatch) return false;
        if (seen >= first) visit(block, seen - first);
        ++seen;
    }
    return true;
}

bool FragmentPresent(const world::StrategyBlock* block) {
    // The data pointers are used untested, so pass only blocks that IsFragmentalObject has
    // accepted, which requires data. A respawn timer other than 0 means that the object is gone
    // for now.
    if (block->Kind == kKindInanimate) return objects::GetInanimateObjectData(block)->RespawnTimer == 0;
    return objects::GetPlacedLightData(block)->CycleState != objects::kLightBroken;
}

int32_t& FragmentalBatchNumber() {
    // The batch to send next, kept apart for each network machine and returned by reference so
    // that the sender can advance it in place.
    static std::array<int32_t, kMaxNetMachines> batches{};
    return batches[static_cast<size_t>(SelectedNetMachine())];
}

}  // namespace

void AddNetMsg_FragmentalObjectsStatus() {
    if (!Playing() || world::GameState().NetworkMode != world::kNetworkModeHost) return;
    int32_t& batch = FragmentalBatchNumber();
    // The last batch is often only partly filled. Without this, bits of the batch before it would
    // stay in the unused places and be sent.
    for (int32_t i = 0; i < kFragmentalBatch; ++i) SetFragmentalObjectBit(i, false);
    const bool wrapped = WalkFragmentalBatch(batch, [](world::StrategyBlock* block, int32_t bit) {
        SetFragmentalObjectBit(bit, FragmentPresent(block));
    });
    NetRecordWriter w(NetMT_FragmentalObjectsStatus, kNetRecordSize[NetMT_FragmentalObjectsStatus]);
    // Leaves the batch number as it is, so the next call tries the same batch again.
    if (!w) return;
    w.U8(static_cast<uint8_t>(batch));
    w.Bytes(FragmentalObjectBits().data(), FragmentalObjectBits().size());
    w.Finish();
    // Starts over after the last batch. The cap of 255 is the largest number that fits the
    // record's single byte.
    batch = wrapped ? 0 : std::min(batch + 1, 255);
}

void ProcessNetMsg_FragmentalObjectsStatus(NetRecordContext&, shell::ByteReader& in) {
    const int32_t batch = in.U8();
    uint8_t bits[8] = {};
    in.Bytes(bits, sizeof bits);
    if (!in.Ok() || !Playing() || world::GameState().NetworkMode != world::kNetworkModeClient) return;
    // The bits are packed from the lowest up: object 10 of the batch is bit 2 of bits[1].
    for (int32_t i = 0; i < kFragmentalBatch; ++i) SetFragmentalObjectBit(i, (bits[i / 8] >> (i % 8)) & 1);
    WalkFragmentalBatch(batch, [](world::StrategyBlock* block, int32_t bit) {
        // Works in one direction: what the host has lost and this machine still shows is removed,
        // and nothing is brought back. Objects already gone here are skipped, so they are not
        // hidden a second time.
        if (GetFragmentalObjectBit(bit) || !FragmentPresent(block)) return;
        if (block->Kind == kKindInanimate) {
            objects::HidePickup(block);
        } else {
            objects::RemovePlacedLightDisplayBlock(block);
        }
    });
}

void AddNetMsg_LOSRequestBinarySwitch(world::StrategyBlock* block) {
    if (GetNetGameSettings().netState != kNetStatePlaying || !block) return;
    if (block->Kind != kKindBinarySwitch && block->Kind != kKindLinkSwitch) return;
    NetRecordWriter w(NetMT_LOSRequestBinarySwitch, kNetRecordSize[NetMT_LOSRequestBinarySwitch]);
    if (!w) return;
    w.Name(block->Name);
    w.Finish();
}

void ProcessNetMsg_LOSRequestBinarySwitch(NetRecordContext& ctx, shell::ByteReader& payload) {
    chunks::SBName name;
    payload.Bytes(name.bytes, sizeof name.bytes);
    if (!payload.Ok() || GetNetGameSettings().netState != kNetStatePlaying || ctx.senderSlot < 0) return;
    world::StrategyBlock* block = FindNetObjectByName(name);
    // The kind is tested again on arrival, since the name may belong to some other sort of block
    // on this machine.
    if (!block || (block->Kind != kKindBinarySwitch && block->Kind != kKindLinkSwitch)) return;
    world::RequestBehaviourState(block, 1, nullptr);
}

void AddNetMsg_RespawnPickups() {
    NetRecordWriter w(NetMT_RespawnPickups, kNetRecordSize[NetMT_RespawnPickups]);
    w.Finish();
}


// ---- Moving objects ----

namespace {

constexpr int32_t kKindCorpse = 57;
constexpr int32_t kKindAutoGun = 19;
constexpr int32_t kKindDisc = 34;

int32_t RandomPitch() {
    // Nine random bits give 0 to 511, so the pitch shift runs from -255 to 256.
    return static_cast<int32_t>(shell::FastRandom() & 511) - 255;
}

void PlayEventSound(world::StrategyBlock* ghost, int32_t sound) {
    if (ghost->DynPtr == nullptr) return;
    const shell::Vector3 at = ghost->DynPtr->Position;
    sound::Sound_Play(sound, "dp", &at, RandomPitch());
}

// What an event code of the record does to the ghost, by what the ghost shows.
void ApplyObjectEvent(world::StrategyBlock* ghost, int32_t event) {
    NetGhostData* g = GetNetGhostData(ghost);
    // Zero means that there is nothing to report. The other codes have no common meaning: each
    // ghost kind reads them in its own way, so they must match what TakeObjectEvent writes for
    // that kind.
    if (g == nullptr || event == 0) return;
    switch (g->ghostKind) {
    case 27:
    case 47: PlayEventSound(ghost, 112); break;
    case kKindDisc:
        // A disc sends 1 once it has stopped and 2 for a ricochet. The 1 comes again with each
        // record of a stopped disc, so DropDiscGhost can be called repeatedly for one ghost.
        if (event == 1) DropDiscGhost(ghost);
        else if (event == 2) PlayEventSound(ghost, 133);
        break;
    case kGhostTypeFlare:
        // The loop starts only while the handle is free, so a repeated event does not stack a
        // second loop on the first.
        if (g->sounds[kGhostWeaponLoop] == sound::kNoSound && ghost->DynPtr != nullptr) {
            const shell::Vector3 at = ghost->DynPtr->Position;
            sound::Sound_Play(113, "dle", &at, &g->sounds[kGhostWeaponLoop]);
        }
        break;
    case 69:
        if (event == 2) PlayEventSound(ghost, 188);
        break;
    default: break;
    }
}

// The thrower's ghost no longer holds the disc it threw.
void HideThrowersDisc(uint32_t owner) {
    // The ghost of a player's body has a fixed object id, so the owner's id is enough to find it.
    // A model without a section named "disk" is left alone.
    NetGhostData* g = GetNetGhostData(FindNetGhost(static_cast<int32_t>(owner), kPlayerGhostObjectId));
    if (g == nullptr || g->model.RootSection == nullptr) return;
    if (world::HModelSection* disk = world::GetSectionByName(g->model.RootSection, "disk"))
        disk->SectionFlags |= world::kSectionRemoved;
}

}  // namespace

bool IsNetObjectStateKind(int32_t kind) {
    // Checked when a record is written and again when it is read. A kind that
    // SendsLocalObjectState accepts must be listed here too, or AddNetMsg_LocalObjectState drops
    // its record.
    switch (kind) {
    case 27: case 29: case 31: case 32: case 33: case 34: case 35: case 39: case 41: case 42: case 43: case 44:
    case 47: case 48: case 57: case 69: case 70: case 73:
        return true;
    default:
        return false;
    }
}

void ProcessNetMsg_LocalObjectState(NetRecordContext& ctx, shell::ByteReader& in) {
    shell::Vector3 position;
    shell::EulerAngles facing;
    ReadPackedPosition(in, position, facing);
    const int32_t objectId = in.I32();
    const int32_t kind = in.U8();
    const int32_t type = in.U8();
    const int32_t subtype = in.U8();
    const int32_t event = in.U8();
    if (!in.Ok() || !Playing() || ctx.senderSlot < 0) return;
    // Player bodies share the id space of objects, so an object record must not claim the body's
    // id.
    if (!NetCheck(ctx, objectId != kPlayerGhostObjectId, "object state of a player's body")) return;
    if (!NetCheck(ctx, IsNetObjectStateKind(kind), "object state of a kind that sends none")) return;
    if (!NetCheckPosition(ctx, position)) return;
    const int32_t owner = static_cast<int32_t>(ctx.senderId);
    world::StrategyBlock* ghost = FindNetGhost(owner, objectId);
    if (ghost != nullptr) {
        // A player's or an NPC's ghost under that id is not an object.
        if (!IsNetObjectStateKind(GhostedKind(ghost))) return;
        // The event comes before the move, so its sound plays at the place the ghost held until
        // this record.
        ApplyObjectEvent(ghost, event);
        UpdateNetGhost(ghost, position, facing, 0, 0);
        return;
    }
    // A corpse is shown only by the machine that saw it die.
    if (kind == kKindCorpse) return;
    // Only an inanimate object describes itself by type and subtype. The other kinds must carry
    // the fixed pair 255 and 0 that AddNetMsg_LocalObjectState writes for them.
    if (kind != kKindInanimate && !NetCheck(ctx, type == 255 && subtype == 0, "type bytes of a moving object")) return;
    ghost = CreateNetGhost(owner, objectId, position, facing, kind, type, subtype);
    // Done when the disc's ghost is created and not on later updates, so the player's model is
    // touched once for each new disc ghost.
    if (ghost != nullptr && kind == kKindDisc) HideThrowersDisc(ctx.senderId);
}

void AddNetMsg_PlayerAutoGunState(world::StrategyBlock* block) {
    const npc::AutoGunData* gun = npc::GetAutoGunData(block);
    if (!Playing() || gun == nullptr || block->DynPtr == nullptr) return;
    NetRecordWriter w(NetMT_PlayerAutoGunState, kNetRecordSize[NetMT_PlayerAutoGunState]);
    if (!w) return;
    w.Position(block->DynPtr->Position, block->DynPtr->OrientEuler);
    w.I32(NetObjectId(block));
    // Bit 0 says that the gun is firing and bit 1 that its state is not 0, so a firing gun in a
    // nonzero state sends 3.
    w.U8(static_cast<uint8_t>((gun->FireTimer != 0 ? 1 : 0) | (gun->State != 0 ? 2 : 0)));
    w.Finish();
}

void SetAutoGunGhostFlash(world::StrategyBlock* ghost, bool on) {
    NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr || ghost->DynPtr == nullptr) return;
    if (!on) {
        if (g->muzzleFlash != nullptr) npc::RemoveMuzzleFlash(g->muzzleFlash);
        // Cleared after the removal, so another call with the flash off finds nothing to remove a
        // second time.
        g->muzzleFlash = nullptr;
        return;
    }
    const world::DYNBLOCK& dyn = *ghost->DynPtr;
    shell::Matrix3 pan;
    // Only the yaw turns the offset, so a tilted gun does not raise or lower its flash, although
    // the flash itself takes the full orientation. At yaw 0, a gun at the origin has its flash at
    // (0, -200, 500).
    shell::CreateEulerMatrix({0, dyn.OrientEuler.y, 0}, pan);
    shell::Vector3 offset{0, 0, 500};
    shell::RotateVector(offset, pan);
    const shell::Vector3 at{dyn.Position.x + offset.x, dyn.Position.y - 200 + offset.y, dyn.Position.z + offset.z};
    // A ghost has at most one flash: the first firing record makes it and later ones move it.
    if (g->muzzleFlash == nullptr) g->muzzleFlash = npc::MakeMuzzleFlash(at, dyn.OrientMat, 2);
    else npc::MoveMuzzleFlash(g->muzzleFlash, at, dyn.OrientMat);
}

void SetAutoGunGhostFireSound(world::StrategyBlock* ghost, bool firing) {
    NetGhostData* g = GetNetGhostData(ghost);
    if (g == nullptr || ghost->DynPtr == nullptr) return;
    const shell::Vector3 at = ghost->DynPtr->Position;
    // The handle doubles as the memory of whether the gun was firing. Sound 83 starts only if no
    // loop is held, and sound 84 plays only if one was running, so records that repeat the same
    // bit change nothing.
    sound::SoundHandle& loop = g->sounds[kGhostWeaponLoop];
    if (firing) {
        if (loop == sound::kNoSound) sound::Sound_Play(83, "del", &at, &loop);
    } else if (loop != sound::kNoSound) {
        sound::Sound_StopHandle(&loop);
        sound::Sound_Play(84, "d", &at);
    }
}

void ProcessNetMsg_PlayerAutoGunState(NetRecordContext& ctx, shell::ByteReader& in) {
    shell::Vector3 position;
    shell::EulerAngles facing;
    ReadPackedPosition(in, position, facing);
    const int32_t objectId = in.I32();
    const uint8_t bits = in.U8();
    if (!in.Ok() || !Playing() || ctx.senderSlot < 0) return;
    if (!NetCheck(ctx, objectId != kPlayerGhostObjectId, "auto gun state of a player's body")) return;
    if (!NetCheckPosition(ctx, position)) return;
    const int32_t owner = static_cast<int32_t>(ctx.senderId);
    world::StrategyBlock* ghost = FindNetGhost(owner, objectId);
    // A new ghost goes on to the flash and sound calls below, so a gun that is already firing when
    // first heard of shows it at once.
    if (ghost == nullptr) {
        ghost = CreateNetGhost(owner, objectId, position, facing, kKindAutoGun, 255, 0);
    } else if (GhostedKind(ghost) != kKindAutoGun) {
        return;
    } else {
        UpdateNetGhost(ghost, position, facing, 0, 0);
    }
    if (ghost == nullptr) return;
    SetAutoGunGhostFlash(ghost, bits & 1);
    SetAutoGunGhostFireSound(ghost, bits & 1);
}

// ---- Strategy synch ----

namespace {

constexpr int32_t kKindTrackObject = 54;

bool IsSynchedObject(const world::StrategyBlock* block) {
    // Chooses the objects that are counted into the synch batches. A change here shifts the places
    // of the later objects, so sender and receiver must agree on it.
    return block != nullptr &&
           (block->Kind == kKindBinarySwitch || block->Kind == kKindLinkSwitch || block->Kind == kKindTrackObject);
}

// Calls visit(block, index) for the batch's objects; true when the walk reached the end of the table.
template <typename Visit>
bool WalkSynchBatch(int32_t batch, Visit visit) {
    // With 16 to a batch, matching object 17, counted from 0, is index 1 of batch 1.
    int32_t seen = 0;
    const int32_t first = batch * kStrategySynchBatch;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        world::StrategyBlock* block = world::ActiveStrategyBlock(i);
        if (!IsSynchedObject(block)) continue;
        if (seen >= first + kStrategySynchBatch) return false;
        if (seen >= first) visit(block, seen - first);
        ++seen;
    }
    return true;
}

int32_t SynchStateOf(world::StrategyBlock* block) {
    // The default stands for track objects, which works because the walk passes on only the three
    // kinds of IsSynchedObject. A kind added there needs a case here and in ApplySynchState.
    switch (block->Kind) {
    case kKindBinarySwitch: return objects::GetBinarySwitchSynchState(block);
    case kKindLinkSwitch: return objects::GetLinkSwitchSynchState(block);
    default: return objects::GetTrackObjectSynchState(block);
    }
}

void ApplySynchState(world::StrategyBlock* block, int32_t code) {
    switch (block->Kind) {
    case kKindBinarySwitch: objects::SetBinarySwitchSynchState(block, code); break;
    case kKindLinkSwitch: objects::SetLinkSwitchSynchState(block, code); break;
    default: objects::SetTrackObjectSynchState(block, code); break;
    }
}

int32_t& StrategySynchBatchNumber() {
    static std::array<int32_t, kMaxNetMachines> batches{};
    return batches[static_cast<size_t>(SelectedNetMachine())];
}

}  // namespace

void AddNetMsg_StrategySynch() {
    if (!Playing() || world::GameState().NetworkMode != world::kNetworkModeHost) return;
    int32_t& batch = StrategySynchBatchNumber();
    // Gives places beyond the last object the code 0, so values from an earlier batch are not sent
    // again.
    for (int32_t i = 0; i < kStrategySynchBatch; ++i) SetStrategySynchValue(i, 0);
    const bool wrapped = WalkSynchBatch(batch, [](world::StrategyBlock* block, int32_t index) {
        SetStrategySynchValue(index, SynchStateOf(block));
    });
    NetRecordWriter w(NetMT_StrategySynch, kNetRecordSize[NetMT_StrategySynch]);
    if (!w) return;
    w.U8(static_cast<uint8_t>(batch));
    w.I32(StrategySynchChecksum());
    w.Bytes(StrategySynchValues().data(), StrategySynchValues().size());
    w.Finish();
    batch = wrapped ? 0 : std::min(batch + 1, 255);
}

void ProcessNetMsg_StrategySynch(NetRecordContext&, shell::ByteReader& in) {
    const int32_t batch = in.U8();
    const int32_t checksum = in.I32();
    uint8_t codes[4] = {};
    in.Bytes(codes, sizeof codes);
    // The states come from the host, so the host itself never applies them.
    if (!in.Ok() || !Playing() || world::GameState().NetworkMode == world::kNetworkModeHost) return;
    // Another set of synchronised objects: the codes would land on the wrong ones.
    if (checksum != StrategySynchChecksum()) return;
    // Four codes share a byte, lowest first: object 5 is in bits 2 and 3 of codes[1]. With two
    // bits for each object, a state code must lie between 0 and 3.
    for (int32_t i = 0; i < kStrategySynchBatch; ++i) SetStrategySynchValue(i, (codes[i / 4] >> (2 * (i % 4))) & 3);
    WalkSynchBatch(batch, [](world::StrategyBlock* block, int32_t index) {
        ApplySynchState(block, GetStrategySynchValue(index));
    });
}


// ---- Writing moving objects ----

namespace {

// The event code of the record; the one-shot marks are taken.
uint8_t TakeObjectEvent(world::StrategyBlock* block) {
    // Flags are cleared as they are read, so call this once for a record, and only when that
    // record is certain to be written; otherwise the event is lost.
    void* data = block->BehaviourData;
    if (data == nullptr) return 0;
    switch (block->Kind) {
    case objects::kThrownDiscKind: {
        auto& disc = *static_cast<objects::ThrownDiscData*>(data);
        // This flag is not cleared, so a stopped disc reports 1 in each of its records. It also
        // takes precedence over a ricochet not yet reported.
        if (disc.Flags & objects::kDiscStopped) return 1;
        if (!(disc.Flags & objects::kDiscRicocheted)) return 0;
        disc.Flags &= ~objects::kDiscRicocheted;
        return 2;
    }
    case objects::kSkeeterKind: {
        auto& skeeter = *static_cast<objects::SkeeterData*>(data);
        if (!(skeeter.Flags & objects::kSkeeterRicocheted)) return 0;
        skeeter.Flags &= ~objects::kSkeeterRicocheted;
        return 2;
    }
    case objects::kFlareKind: {
        auto& flare = *static_cast<objects::FlareOrMineData*>(data);
        if (!(flare.Flags & objects::kFlareStuck)) return 0;
        // While set, this flag keeps a resting flare sending through SendsLocalObjectState.
        // Clearing it makes this record the last one of a static flare, with its final position
        // and the event together.
        flare.Flags &= ~objects::kFlareStuck;
        return 1;
    }
    case objects::kGrenadeKind:
    case objects::kClusterGrenadeKind:
        // Nothing is cleared here, so a nonzero Word1 reports 1 in each record.
        return static_cast<objects::SimpleProjectileData*>(data)->Word1 != 0 ? 1 : 0;
    // The flag is set while the mine's record is being written, so the resting position still goes
    // out and SendsLocalObjectState answers false from then on.
    case objects::kProximityMineKind:
        // A mine that has come to rest is stuck: its state is not sent again.
        if (block->DynPtr != nullptr && (block->DynPtr->DynFlags & world::kDynStatic))
            static_cast<objects::FlareOrMineData*>(data)->Flags |= 1;
        return 0;
    default:
        return 0;
    }
}

}  // namespace

bool SendsLocalObjectState(const world::StrategyBlock* block) {
    // Looks at the block's present condition as well as its kind, so the answer for one object can
    // change as it comes to rest. A block without a position to report is never sent.
    if (block == nullptr || block->DynPtr == nullptr) return false;
    switch (block->Kind) {
    case 27: case 29: case 31: case 33: case 34: case 35: case 41: case 43: case 47: case 48: case 57: case 69:
    case 70: case 73:
        return true;
    case kKindInanimate: {
        const objects::InanimateObjectData* d = objects::GetInanimateObjectData(block);
        // Only objects marked as made on this machine are reported; the other inanimate objects
        // send no state record.
        return d != nullptr && (d->Flags & objects::kInanimateMadeLocally) != 0;
    }
    case objects::kFlareKind: {
        const auto* flare = static_cast<const objects::FlareOrMineData*>(block->BehaviourData);
        // A flare in motion is sent. A static one is sent only until TakeObjectEvent has taken its
        // stuck mark.
        return !(block->DynPtr->DynFlags & world::kDynStatic) || (flare != nullptr && (flare->Flags & objects::kFlareStuck));
    }
    case objects::kProximityMineKind: {
        const auto* mine = static_cast<const objects::FlareOrMineData*>(block->BehaviourData);
        // A mine without data has no mark to test and therefore goes on being sent.
        return mine == nullptr || !(mine->Flags & 1);
    }
    default:
        return false;
    }
}

void AddNetMsg_LocalObjectState(world::StrategyBlock* block) {
    if (!Playing() || block == nullptr || block->DynPtr == nullptr || !IsNetObjectStateKind(block->Kind)) return;
    NetRecordWriter w(NetMT_LocalObjectState, kNetRecordSize[NetMT_LocalObjectState]);
    if (!w) return;
    const objects::InanimateObjectData* item =
        block->Kind == kKindInanimate ? objects::GetInanimateObjectData(block) : nullptr;
    w.Position(block->DynPtr->Position, block->DynPtr->OrientEuler);
    w.I32(NetObjectId(block));
    w.U8(static_cast<uint8_t>(block->Kind));
    w.U8(static_cast<uint8_t>(item != nullptr ? item->Type : 255));
    w.U8(static_cast<uint8_t>(item != nullptr ? item->Subtype : 0));
    // Stands after the writer test, so an event mark is used up only when there is a record to
    // carry it.
    w.U8(TakeObjectEvent(block));
    w.Finish();
}

}  // namespace kov::net

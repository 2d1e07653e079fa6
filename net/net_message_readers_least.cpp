// Readers whose own code is not built yet. Most take their record (already framed and its sender's
// authority checked) and do nothing; the one the network game needs (the player's place and life) does the
// least of it. A reader built for real leaves this file.
#include <algorithm>

#include "net/net_messages.h"
#include "net/network_game.h"
#include "world/game_state.h"

namespace kov::net {
namespace {

bool Playing() {
    return GetNetGameSettings().netState == kNetStatePlaying;
}

}  // namespace

// The sender's place and whether it lives and is still in play.
void ProcessNetMsg_PlayerState(NetRecordContext& ctx, shell::ByteReader& in) {
    const uint8_t kinds = in.U8();
    shell::Vector3 position;
    shell::EulerAngles orientation;
    ReadPackedPosition(in, position, orientation);
    in.Skip(4);
    const uint32_t flags = in.U32();
    if (!in.Ok() || !Playing() || ctx.senderSlot < 0) return;
    if (!NetCheckSpecies(ctx, kinds & 3) || !NetCheckSpecies(ctx, (kinds >> 2) & 3)) return;
    if (!NetCheckMarineClass(ctx, kinds >> 4) || !NetCheckPosition(ctx, position)) return;
    NetPlayerSlot& slot = GetNetGameData().players[static_cast<size_t>(ctx.senderSlot)];
    slot.position = position;
    slot.species = kinds & 3;
    slot.flags = static_cast<uint8_t>(((flags >> 16) & 1 ? kSlotAlive : 0) | ((flags >> 19) & 1 ? kSlotInPlay : 0));
}

#define KOV_LEAST_NET_READER(name) \
    void ProcessNetMsg_##name(NetRecordContext&, shell::ByteReader&) {}

// Player state records.
KOV_LEAST_NET_READER(PlayerState_Minimal)
KOV_LEAST_NET_READER(PlayerState_Medium)
KOV_LEAST_NET_READER(ZharkrinSights)
KOV_LEAST_NET_READER(FrameTimer)
KOV_LEAST_NET_READER(ShoulderLampOffset)

// Object state records.
KOV_LEAST_NET_READER(LocalObjectState)
KOV_LEAST_NET_READER(LocalObjectDestroyed)
KOV_LEAST_NET_READER(ObjectPickedUp)
KOV_LEAST_NET_READER(LOSRequestBinarySwitch)
KOV_LEAST_NET_READER(PlatformLiftState)
KOV_LEAST_NET_READER(RequestPlatformLiftActivate)
KOV_LEAST_NET_READER(PlayerAutoGunState)
KOV_LEAST_NET_READER(FragmentalObjectsStatus)
KOV_LEAST_NET_READER(LocalObjectDestroyed_Request)
KOV_LEAST_NET_READER(CreateWeapon)
KOV_LEAST_NET_READER(StrategySynch)

// Damage records.
KOV_LEAST_NET_READER(LocalObjectDamaged)
KOV_LEAST_NET_READER(InanimateObjectDamaged)
KOV_LEAST_NET_READER(InanimateObjectDestroyed)
KOV_LEAST_NET_READER(LocalObjectOnFire)
KOV_LEAST_NET_READER(GhostHierarchyDamaged)
KOV_LEAST_NET_READER(Gibbing)

// NPC and Sentinel records.
KOV_LEAST_NET_READER(VraskAIState)
KOV_LEAST_NET_READER(VraskAISequenceChange)
KOV_LEAST_NET_READER(VraskAIKilled)
KOV_LEAST_NET_READER(FarVraskPosition)
KOV_LEAST_NET_READER(Sentinel_State)
KOV_LEAST_NET_READER(Sentinel_FarState)
KOV_LEAST_NET_READER(Sentinel_Killed)

#undef KOV_LEAST_NET_READER

}  // namespace kov::net

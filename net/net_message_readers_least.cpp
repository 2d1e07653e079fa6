// Readers whose own code is not built yet. Most take their record (already framed and its sender's
// authority checked) and do nothing; those the network game needs (the player's place and life, kills
// and scores, rounds and tags) do the least of it. A reader built for real leaves this file.
#include <algorithm>

#include "net/game_types.h"
#include "net/net_messages.h"
#include "net/network_game.h"
#include "world/game_state.h"

namespace kov::net {
namespace {

bool Playing() {
    return GetNetGameSettings().netState == kNetStatePlaying;
}

bool IsClient() {
    return world::GameState().NetworkMode == world::kNetworkModeClient;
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

// The host books a death it hears of.
void ProcessNetMsg_PlayerKilled(NetRecordContext& ctx, shell::ByteReader& in) {
    in.I32();  // the corpse
    const uint32_t killerId = in.U32();
    const int32_t victimSpecies = in.I32();
    const int32_t killerCode = in.I32();
    if (!in.Ok() || !Playing() || ctx.senderSlot < 0) return;
    if (!NetCheckSpecies(ctx, victimSpecies) || !NetCheckIndex(ctx, killerCode, 6, "killer code out of range")) return;
    if (world::GameState().NetworkMode == world::kNetworkModeHost)
        ScoreNetworkKill(ctx.senderId, killerId, victimSpecies, killerCode);
}

namespace {

void ReadSlotCounts(shell::ByteReader& in, NetPlayerSlot& slot) {
    for (int32_t& k : slot.kills) k = in.I32();
    slot.score = in.I32();
    slot.pointsConceded = in.I32();
    for (int32_t& k : slot.npcKills) k = in.I32();
    slot.otherDeaths = in.I32();
}

}  // namespace

void ProcessNetMsg_AllGameScores(NetRecordContext&, shell::ByteReader& in) {
    if (!IsClient()) return;
    NetGameData& d = GetNetGameData();
    std::array<NetPlayerSlot, kNetMaxPlayers> read = d.players;
    for (NetPlayerSlot& slot : read)
        for (int32_t& k : slot.kills) k = in.I32();
    for (NetPlayerSlot& slot : read) slot.score = in.I32();
    for (NetPlayerSlot& slot : read) slot.pointsConceded = in.I32();
    for (NetPlayerSlot& slot : read)
        for (int32_t& k : slot.npcKills) k = in.I32();
    for (NetPlayerSlot& slot : read) slot.otherDeaths = in.I32();
    if (!in.Ok()) return;
    d.players = read;
    GetNetGameSettings().netState = kNetStateGameOver;
}

void ProcessNetMsg_PlayerScores(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t slotIndex = in.U8();
    NetPlayerSlot read;
    ReadSlotCounts(in, read);
    if (!in.Ok() || !Playing() || !IsClient() || !NetCheckSlot(ctx, slotIndex)) return;
    NetPlayerSlot& slot = GetNetGameData().players[static_cast<size_t>(slotIndex)];
    slot.kills = read.kills;
    slot.score = read.score;
    slot.pointsConceded = read.pointsConceded;
    slot.npcKills = read.npcKills;
    slot.otherDeaths = read.otherDeaths;
}

void ProcessNetMsg_ScoreChange(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t killerSlot = in.U8();
    const int32_t victimSlot = in.U8();
    const int32_t count = in.I32();
    const int32_t score = in.I32();
    const int32_t conceded = in.I32();
    if (!in.Ok() || !Playing() || !IsClient()) return;
    if (!NetCheckSlot(ctx, victimSlot) || !NetCheckIndex(ctx, killerSlot, kNoKillerSlot + 1, "killer slot out of range"))
        return;
    NetGameData& d = GetNetGameData();
    NetPlayerSlot& victim = d.players[static_cast<size_t>(victimSlot)];
    if (killerSlot < kNoKillerSlot) {
        NetPlayerSlot& killer = d.players[static_cast<size_t>(killerSlot)];
        killer.kills[static_cast<size_t>(victimSlot)] = count;
        killer.score = score;
    } else {
        victim.otherDeaths = count;
    }
    victim.pointsConceded = conceded;
}

void ProcessNetMsg_SpeciesScores(NetRecordContext&, shell::ByteReader& in) {
    std::array<int32_t, 3> scores{};
    for (int32_t& v : scores) v = in.I32();
    if (in.Ok() && Playing() && IsClient()) GetNetGameData().speciesScores = scores;
}

void ProcessNetMsg_LastManStanding_Restart(NetRecordContext&, shell::ByteReader& in) {
    const uint32_t id = in.U32();
    const int32_t seed = in.I32();
    if (in.Ok()) ApplyLastManStandingRestart(id, seed);
}

void ProcessNetMsg_LastManStanding_RestartInfo(NetRecordContext&, shell::ByteReader& in) {
    const uint32_t id = in.U32();
    if (in.Ok()) ApplyLastManStandingRestartInfo(id);
}

void ProcessNetMsg_LastManStanding_RestartCountDown(NetRecordContext&, shell::ByteReader& in) {
    const int32_t count = in.U8();
    if (in.Ok()) ApplyLastManStandingCountDown(count);
}

void ProcessNetMsg_LastManStanding_LastMan(NetRecordContext&, shell::ByteReader& in) {
    const uint32_t id = in.U32();
    if (in.Ok()) ApplyLastManStandingLastMan(id);
}

void ProcessNetMsg_ZharkrinTag_NewZharkrin(NetRecordContext&, shell::ByteReader& in) {
    const uint32_t id = in.U32();
    if (in.Ok()) ApplyNewTaggedPlayer(id);
}

#define KOV_LEAST_NET_READER(name) \
    void ProcessNetMsg_##name(NetRecordContext&, shell::ByteReader&) {}

// Player state records.
KOV_LEAST_NET_READER(PlayerState_Minimal)
KOV_LEAST_NET_READER(PlayerState_Medium)
KOV_LEAST_NET_READER(ZharkrinSights)
KOV_LEAST_NET_READER(FrameTimer)
KOV_LEAST_NET_READER(ShoulderLampOffset)

// Kill and score records.
KOV_LEAST_NET_READER(CorpseDeathAnim)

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

#include "net/npc_messages.h"

#include <algorithm>

#include "net/kill_cause.h"
#include "net/kill_messages.h"
#include "net/net_ghosts.h"
#include "net/net_messages.h"
#include "net/network_game.h"
#include "net/player_ghost_anim.h"
#include "npc/vrask_npc.h"
#include "player/weapon_templates.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

constexpr int32_t kBodyKinds = 3;
constexpr uint16_t kBurningBit = 1u << 13;
constexpr uint16_t kStandardGravityBit = 1u << 15;
constexpr uint32_t kDynStandardGravity = 0x2;

bool Playing() {
    return GetNetGameSettings().netState == kNetStatePlaying;
}

// A 16.16 time in the record's 16 bits (shifted right 8), -1 for none.
int16_t PackTime(int32_t time) {
    if (time < 0) return -1;
    return static_cast<int16_t>(std::min(time >> 8, 0x7FFF));
}
int32_t UnpackTime(int16_t field) {
    return field < 0 ? -1 : static_cast<int32_t>(field) << 8;
}

}  // namespace

void AddNetMsg_VraskAIState(world::StrategyBlock* npc) {
    const npc::VraskData* v = npc::GetVraskData(npc);
    if (!Playing() || !v || !npc->DynPtr) return;
    const world::DYNBLOCK& dyn = *npc->DynPtr;
    NetRecordWriter w(NetMT_VraskAIState, kNetRecordSize[NetMT_VraskAIState]);
    if (!w) return;
    w.I32(NetObjectId(npc));
    w.Position(dyn.Position, dyn.OrientEuler);
    w.U8(static_cast<uint8_t>(v->Model.SequenceType));
    w.U8(static_cast<uint8_t>(v->Model.SequenceSubtype));
    const uint32_t length = static_cast<uint32_t>(std::clamp(v->Model.SequenceLength >> 8, 0, 0x1FFF));
    const bool burning = (npc->DamageFlags & 1u) != 0;
    w.U16(static_cast<uint16_t>(length | (burning ? kBurningBit : 0) | (v->BodyKind & 3) << 14));
    const uint32_t speed = static_cast<uint32_t>(std::min(shell::Magnitude(dyn.LinVelocity), 0x7FFF));
    w.U16(static_cast<uint16_t>(speed | ((dyn.DynFlags & kDynStandardGravity) ? kStandardGravityBit : 0)));
    w.Finish();
}

void AddNetMsg_VraskAISequenceChange(world::StrategyBlock* npc, int32_t type, int32_t subtype, int32_t length,
                                     int32_t tween) {
    if (!Playing() || !npc) return;
    NetRecordWriter w(NetMT_VraskAISequenceChange, kNetRecordSize[NetMT_VraskAISequenceChange]);
    if (!w) return;
    w.I32(NetObjectId(npc));
    w.U8(static_cast<uint8_t>(type));
    w.U8(static_cast<uint8_t>(subtype));
    w.I16(PackTime(length));
    w.I16(PackTime(tween));
    w.Finish();
}

void AddNetMsg_VraskAIKilled(world::StrategyBlock* npc, int32_t deathRow, int32_t fadeTime, int32_t gibValue,
                             const player::DamageProfile* profile) {
    const npc::VraskData* v = npc::GetVraskData(npc);
    if (!Playing() || !npc) return;
    const int32_t body = v ? std::clamp(v->BodyKind, 0, kBodyKinds - 1) : 0;
    NetGameData& d = GetNetGameData();
    const int32_t slot = FindPlayerSlot(d.lastAttackerId);
    const uint32_t killer = slot >= 0 ? d.lastAttackerId : 0;
    int32_t count = 0;
    if (slot >= 0) count = ++d.players[static_cast<size_t>(slot)].npcKills[static_cast<size_t>(body)];
    const uint8_t cause = profile ? KillCauseCodeOfProfile(profile->ProfileId) : 0xA0;
    ShowNpcKillMessage(body, killer, cause);
    NetRecordWriter w(NetMT_VraskAIKilled, kNetRecordSize[NetMT_VraskAIKilled]);
    if (!w) return;
    w.I32(NetObjectId(npc));
    w.I32(deathRow);
    w.I32(fadeTime);
    w.I32(gibValue);
    w.U32(killer);
    w.I32(count);
    w.U8(static_cast<uint8_t>(body));
    w.U8(cause);
    w.Finish();
}

void ProcessNetMsg_VraskAIState(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t objectId = in.I32();
    shell::Vector3 position;
    shell::EulerAngles facing;
    ReadPackedPosition(in, position, facing);
    const uint8_t type = in.U8();
    const uint8_t subtype = in.U8();
    const uint16_t lengthWord = in.U16();
    const uint16_t speedWord = in.U16();
    if (!in.Ok() || !Playing()) return;
    if (!NetCheckPosition(ctx, position)) return;
    const int32_t body = lengthWord >> 14;
    if (!NetCheckIndex(ctx, body, kBodyKinds, "Vrask body kind")) return;
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(ctx.senderId), objectId);
    if (!ghost) {
        CreateNetGhost(static_cast<int32_t>(ctx.senderId), objectId, position, facing, kGhostTypeVraskNPC, 255, body);
        return;
    }
    SetNetGhostOnFire(ghost, (lengthWord & kBurningBit) != 0);
    UpdateVraskGhost(ghost, position, facing, type, subtype, static_cast<int32_t>(lengthWord & 0x1FFF) << 8);
    if (ctx.senderSlot < 0 || !ghost->DynPtr) return;
    world::DYNBLOCK& dyn = *ghost->DynPtr;
    shell::Matrix3 m;
    shell::CreateEulerMatrix(facing, m);
    const int32_t speed = speedWord & 0x7FFF;
    dyn.LinVelocity = {shell::MultiplyFixed(m.m31, speed), shell::MultiplyFixed(m.m32, speed),
                       shell::MultiplyFixed(m.m33, speed)};
    if (speedWord & kStandardGravityBit) {
        dyn.DynFlags |= kDynStandardGravity;
    } else {
        dyn.DynFlags &= ~kDynStandardGravity;
    }
}

void ProcessNetMsg_VraskAISequenceChange(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t objectId = in.I32();
    const uint8_t type = in.U8();
    const uint8_t subtype = in.U8();
    const int16_t length = in.I16();
    const int16_t tween = in.I16();
    if (!in.Ok() || !Playing()) return;
    NetGhostData* g = GetNetGhostData(FindNetGhost(static_cast<int32_t>(ctx.senderId), objectId));
    if (!g) return;
    SetGhostSequence(*g, type, subtype, UnpackTime(length), UnpackTime(tween));
}

void ProcessNetMsg_VraskAIKilled(NetRecordContext& ctx, shell::ByteReader& in) {
    const int32_t objectId = in.I32();
    const int32_t deathRow = in.I32();
    const int32_t fadeTime = in.I32();
    const int32_t gibValue = in.I32();
    const uint32_t killerId = in.U32();
    const int32_t count = in.I32();
    const int32_t body = in.U8() & 3;
    const uint8_t cause = in.U8();
    if (!in.Ok() || !Playing()) return;
    if (!NetCheckIndex(ctx, body, kBodyKinds, "Vrask body kind")) return;
    if (!NetCheck(ctx, count >= 0, "negative kill count")) return;
    const int32_t slot = FindPlayerSlot(killerId);
    ShowNpcKillMessage(body, slot >= 0 ? killerId : 0, cause);
    if (slot >= 0) GetNetGameData().players[static_cast<size_t>(slot)].npcKills[static_cast<size_t>(body)] = count;
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(ctx.senderId), objectId);
    if (!ghost) return;
    const NetGhostData* g = GetNetGhostData(ghost);
    if (g && (g->flags & kGhostNotDrawn)) {
        RemoveNetGhost(ghost);
        return;
    }
    TurnVraskGhostIntoCorpse(ghost, deathRow, std::clamp(fadeTime, 0, 60 << 16), gibValue);
}

}  // namespace kov::net

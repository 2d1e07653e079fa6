#include "net/net_message_writers_least.h"

#include <algorithm>

#include "net/game_types.h"
#include "net/net_messages.h"
#include "net/network_game.h"
#include "net/session.h"
#include "player/player_status.h"
#include "shell/core/frametime.h"

namespace kov::net {
namespace {

bool Playing() {
    return GetNetGameSettings().netState == kNetStatePlaying;
}

}  // namespace

void AddNetMsg_FrameTimer() {
    if (!Playing()) return;
    NetRecordWriter w(NetMT_FrameTimer, kNetRecordSize[NetMT_FrameTimer]);
    if (!w) return;
    w.U16(static_cast<uint16_t>(std::clamp(shell::RealFrameTime(), 0, 0xFFFF)));
    w.Finish();
}

void AddNetMsg_PlayerState() {
    if (!Playing()) return;
    const NetGameData& d = GetNetGameData();
    const int32_t local = FindLocalPlayerSlot();
    shell::Vector3 position = local >= 0 ? d.players[static_cast<size_t>(local)].position : shell::Vector3{};
    bool alive = local >= 0 && (d.players[static_cast<size_t>(local)].flags & kSlotAlive) != 0;
    if (player::PlayerStrategyBlock() != nullptr) {
        player::GetPlayerWorldPosition(position);
        alive = player::IsPlayerAlive();
    }
    NetRecordWriter w(NetMT_PlayerState, kNetRecordSize[NetMT_PlayerState]);
    if (!w) return;
    w.U8(static_cast<uint8_t>((d.mySpecies & 3) | (d.respawnSpecies & 3) << 2 | (d.marineClass & 15) << 4));
    w.Position(position, {});
    w.U8(0);
    w.U8(0);
    w.U16(0);
    const bool inPlay = alive || CanPlayerRespawn();
    w.U32((alive ? 1u << 16 : 0) | (inPlay ? 1u << 19 : 0) | 31u << 22);
    w.U32(0);
    w.Finish();
}

void AddNetMsg_PlayerKilled(int32_t corpseId, uint32_t killerId, int32_t victimSpecies, int32_t killerCode,
                            uint8_t cause) {
    if (!Playing()) return;
    NetRecordWriter w(NetMT_PlayerKilled, kNetRecordSize[NetMT_PlayerKilled]);
    if (!w) return;
    w.I32(corpseId);
    w.U32(killerId);
    w.I32(victimSpecies);
    w.I32(killerCode);
    w.U8(cause);
    w.Finish();
}

void AddNetMsg_AllGameScores() {
    const NetGameData& d = GetNetGameData();
    NetRecordWriter w(NetMT_AllGameScores, kNetRecordSize[NetMT_AllGameScores]);
    if (!w) return;
    for (const NetPlayerSlot& slot : d.players)
        for (int32_t k : slot.kills) w.I32(k);
    for (const NetPlayerSlot& slot : d.players) w.I32(slot.score);
    for (const NetPlayerSlot& slot : d.players) w.I32(slot.pointsConceded);
    for (const NetPlayerSlot& slot : d.players)
        for (int32_t k : slot.npcKills) w.I32(k);
    for (const NetPlayerSlot& slot : d.players) w.I32(slot.otherDeaths);
    w.Finish();
}

void AddNetMsg_PlayerScores(int32_t slotIndex) {
    if (slotIndex < 0 || slotIndex >= kNetMaxPlayers) return;
    const NetPlayerSlot& slot = GetNetGameData().players[static_cast<size_t>(slotIndex)];
    NetRecordWriter w(NetMT_PlayerScores, kNetRecordSize[NetMT_PlayerScores]);
    if (!w) return;
    w.U8(static_cast<uint8_t>(slotIndex));
    for (int32_t k : slot.kills) w.I32(k);
    w.I32(slot.score);
    w.I32(slot.pointsConceded);
    for (int32_t k : slot.npcKills) w.I32(k);
    w.I32(slot.otherDeaths);
    w.Finish();
}

void AddNetMsg_ScoreChange(int32_t killerSlot, int32_t victimSlot) {
    if (victimSlot < 0 || victimSlot >= kNetMaxPlayers || killerSlot < 0 || killerSlot > kNoKillerSlot) return;
    const NetGameData& d = GetNetGameData();
    const NetPlayerSlot& victim = d.players[static_cast<size_t>(victimSlot)];
    NetRecordWriter w(NetMT_ScoreChange, kNetRecordSize[NetMT_ScoreChange]);
    if (!w) return;
    w.U8(static_cast<uint8_t>(killerSlot));
    w.U8(static_cast<uint8_t>(victimSlot));
    if (killerSlot < kNoKillerSlot) {
        const NetPlayerSlot& killer = d.players[static_cast<size_t>(killerSlot)];
        w.I32(killer.kills[static_cast<size_t>(victimSlot)]);
        w.I32(killer.score);
    } else {
        w.I32(victim.otherDeaths);
        w.I32(0);
    }
    w.I32(victim.pointsConceded);
    w.Finish();
}

void AddNetMsg_SpeciesScores() {
    NetRecordWriter w(NetMT_SpeciesScores, kNetRecordSize[NetMT_SpeciesScores]);
    if (!w) return;
    for (int32_t v : GetNetGameData().speciesScores) w.I32(v);
    w.Finish();
}

void AddNetMsg_LastManStanding_Restart(uint32_t vraskId, int32_t seed) {
    NetRecordWriter w(NetMT_LastManStanding_Restart, kNetRecordSize[NetMT_LastManStanding_Restart]);
    if (!w) return;
    w.U32(vraskId);
    w.I32(seed);
    w.Finish();
}

void AddNetMsg_LastManStanding_RestartCountDown(int32_t seconds) {
    NetRecordWriter w(NetMT_LastManStanding_RestartCountDown, kNetRecordSize[NetMT_LastManStanding_RestartCountDown]);
    if (!w) return;
    w.U8(static_cast<uint8_t>(std::clamp(seconds, 0, 255)));
    w.Finish();
}

void AddNetMsg_RespawnPickups() {
    NetRecordWriter w(NetMT_RespawnPickups, 1);
    w.Finish();
}

}  // namespace kov::net

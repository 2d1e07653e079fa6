/*
 * Appends the local player's clock, its state and an empty pickup-respawn record to the outgoing
 * buffer. Each function reserves its whole record, gives up if there is no room, fills the fields
 * in the order the receiver reads them, and calls Finish last.
 */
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
    // The slot's values are only a fallback: a live player block gives the current position and
    // state.
    if (player::PlayerStrategyBlock() != nullptr) {
        player::GetPlayerWorldPosition(position);
        alive = player::IsPlayerAlive();
    }
    NetRecordWriter w(NetMT_PlayerState, kNetRecordSize[NetMT_PlayerState]);
    if (!w) return;
    // Species in bits 0-1, respawn species in 2-3, class in 4-7: 1, 2 and 5 pack to 1 + 8 + 80 =
    // 89.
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

void AddNetMsg_RespawnPickups() {
    NetRecordWriter w(NetMT_RespawnPickups, 1);
    w.Finish();
}

}  // namespace kov::net

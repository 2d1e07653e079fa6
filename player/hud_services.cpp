
/*
 * Answers the HUD's questions about weapons, effects, NPCs and the network game, mostly with fixed
 * values: no display block, false or 0. The muzzle flash and screen fade calls just write a log
 * entry. FindPlayerSlot and NetworkPlayerCount do real work on the network player table, where an
 * id of 0 marks an empty slot.
 */
#include "net/net_messages.h"
#include "net/network_game.h"
#include "shell/core/call_log.h"

namespace kov::player {
namespace {

}  // namespace

world::DisplayBlock* MuzzleFlashDisplayBlock() {
    return nullptr;
}
int32_t TrackingGunTargetingSetting() {
    return 0;
}

void DrawMuzzleFlash(const shell::Matrix3&, const shell::Vector3&, int32_t) {
    shell::LogServiceCall("DrawMuzzleFlash");
}
void ClearMorphScreenFade() {
    shell::LogServiceCall("ClearMorphScreenFade");
}
bool IsVraskNPCDormant(const world::StrategyBlock*) {
    return false;
}

// Id 0 is refused, as it would otherwise match the first empty slot.
int32_t FindPlayerSlot(int32_t playerId) {
    for (int32_t slot = 0; slot < net::kNetMaxPlayers; ++slot)
        if (playerId != 0 && static_cast<int32_t>(net::GetNetPlayerSlot(slot).id) == playerId) return slot;
    return -1;
}

int32_t NetworkGameType() {
    return 0;
}
int32_t NetworkPlayerCount() {
    int32_t players = 0;
    for (int32_t slot = 0; slot < net::kNetMaxPlayers; ++slot)
        players += net::GetNetPlayerSlot(slot).id != 0;
    return players;
}
int32_t NetworkSendsDecals() {
    return 0;
}
int32_t NetworkMaxUpdatesPerSecond() {
    return 0;
}
int32_t NetworkAllowsMinimalUpdates() {
    return 0;
}
int32_t NetworkModVersion() {
    return 0;
}

}  // namespace kov::player

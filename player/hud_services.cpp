#include "player/hud_services.h"

#include "net/net_console_services.h"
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

int32_t FindPlayerSlot(int32_t playerId) {
    for (int32_t slot = 0; slot < net::kNetPlayerSlots; ++slot)
        if (playerId != 0 && net::GetNetPlayerSlot(slot).PlayerId == playerId) return slot;
    return -1;
}

int32_t NetworkGameType() {
    return 0;
}
int32_t NetworkPlayerCount() {
    int32_t players = 0;
    for (int32_t slot = 0; slot < net::kNetPlayerSlots; ++slot)
        players += net::GetNetPlayerSlot(slot).PlayerId != 0;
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

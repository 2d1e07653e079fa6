// Fuzzes the receiving layer: the input's first byte picks the reader's role (host or client, the game
// type, the sender: host, a player, a stranger) and the rest is one received message's records. Whatever
// comes, nothing is read past the message, the player table keeps one slot per id and the settings stay
// inside their ranges.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "net/net_messages.h"
#include "net/network_game.h"
#include "world/game_state.h"

namespace {

using namespace kov::net;

void SetUpMachine(uint8_t role) {
    ResetNetServices();
    kov::world::GameState().NetworkMode = (role & 1) ? kov::world::kNetworkModeHost : kov::world::kNetworkModeClient;
    NetGameSettings& s = GetNetGameSettings();
    s.netState = (role & 2) ? kNetStatePlaying : kNetStateGameOver;
    s.gameType = (role >> 2) % 6;
    s.NetProtocolLevel = (role & 0x20) ? 4 : 0;
    NetGameData& d = GetNetGameData();
    d.players[0].id = 1;
    d.players[1].id = 2;
    d.players[2].id = 3;
    NetReceiveRules& r = GetNetReceiveRules();
    r.hostId = 1;
    r.npcRunnerId = s.gameType == 4 ? 1 : 0;
    for (size_t i = 0; i < kNetMaxPlayers; ++i) {
        r.slotIds[i] = d.players[i].id;
        r.slotAlive[i] = d.players[i].id != 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t role = data[0];
    SetUpMachine(role);
    static constexpr uint32_t kSenders[4] = {1, 2, 3, 77};
    WalkNetMessageRecords(kSenders[(role >> 6) & 3], std::span<const uint8_t>(data + 1, size - 1));

    const NetGameData& d = GetNetGameData();
    for (size_t i = 0; i < kNetMaxPlayers; ++i) {
        const NetPlayerSlot& slot = d.players[i];
        kov::fuzz::Check(slot.species >= 0 && slot.species <= 2);
        kov::fuzz::Check(slot.character >= 0 && slot.character <= 15);
        kov::fuzz::Check(slot.name[sizeof slot.name - 1] == '\0');
        for (size_t j = 0; j < i; ++j) kov::fuzz::Check(slot.id == 0 || slot.id != d.players[j].id);
    }
    const NetGameSettings& s = GetNetGameSettings();
    kov::fuzz::Check(s.gameType >= 0 && s.gameType <= 5);
    kov::fuzz::Check(s.gameSpeed >= 0 && s.gameSpeed <= 3);
    kov::fuzz::Check(s.sendRate >= 0 && s.sendRate <= 127);
    return 0;
}

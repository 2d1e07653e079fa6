// The ghost tests' small world with two players in the table and the receiving layer's rules: the remote
// machine (kHost) hosts and runs the NPCs, the local one (kClient) plays; records written here are taken
// from the send buffer and walked as if they had come from a machine.
#pragma once

#include <cstring>
#include <span>
#include <vector>

#include "net/net_messages.h"
#include "net/network_game.h"
#include "player/hud_gadgets.h"
#include "tests/net/net_ghost_fixture.h"

namespace kov::net::test {

inline constexpr uint32_t kHost = 7001;    // the fixture's remote id
inline constexpr uint32_t kClient = 4242;  // and its local one

class NetRecordsWorld : public NetGhostWorld {
protected:
    NetRecordsWorld(const char* hostName = "warden", const char* clientName = "scout") {
        ResetNetMessages();
        NetGameData& d = GetNetGameData();
        d.players[0].id = kHost;
        std::strncpy(d.players[0].name, hostName, sizeof d.players[0].name - 1);
        d.players[1].id = kClient;
        std::strncpy(d.players[1].name, clientName, sizeof d.players[1].name - 1);
        NetReceiveRules& rules = GetNetReceiveRules();
        rules.slotIds[0] = kHost;
        rules.slotIds[1] = kClient;
        rules.slotAlive[0] = rules.slotAlive[1] = true;
        rules.hostId = kHost;
        rules.npcRunnerId = kHost;
        player::CreateRootGadget();
        player::RecreateHUDGadget();
    }
    ~NetRecordsWorld() override {
        player::ResetHUDGadgets();
        GetNetReceiveRules() = NetReceiveRules{};
    }
    // The records written since the last take.
    static std::vector<uint8_t> TakeWritten() {
        const std::span<const uint8_t> bytes = NetSendBufferBytes().subspan(NetSendBuffer().headerSize);
        std::vector<uint8_t> taken(bytes.begin(), bytes.end());
        ResetNetSendBuffer();
        return taken;
    }
};

}  // namespace kov::net::test

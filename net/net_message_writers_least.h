// Writers of records whose own code is not built yet, in the least form the network game needs: the
// player's state and clock, and the host's score and round records. Each follows the writer contract of
// net/net_messages.h (whole record or nothing).
#pragma once

#include <cstdint>

namespace kov::net {

void AddNetMsg_FrameTimer();
void AddNetMsg_PlayerState();
void AddNetMsg_RespawnPickups();

}  // namespace kov::net

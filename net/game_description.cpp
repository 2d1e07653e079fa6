// The game description and the session records: the host's settings and player table, each player's
// description of itself, leaving, the end of a game and its restart.
#include "net/net_messages.h"

namespace kov::net {

void ProcessNetMsg_GameDescription(NetRecordContext&, shell::ByteReader&) {}
void ProcessNetMsg_PlayerDescription(NetRecordContext&, shell::ByteReader&) {}
void ProcessNetMsg_PlayerLeaving(NetRecordContext&, shell::ByteReader&) {}
void ProcessNetMsg_EndGame(NetRecordContext&, shell::ByteReader&) {}
void ProcessNetMsg_RestartNetworkGame(NetRecordContext&, shell::ByteReader&) {}
void ProcessNetMsg_RespawnPickups(NetRecordContext&, shell::ByteReader&) {}

}  // namespace kov::net

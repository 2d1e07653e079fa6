#include "net/object_messages.h"

#include "net/net_messages.h"

namespace kov::net {

void AddNetMsg_RespawnPickups() {
    NetRecordWriter w(NetMT_RespawnPickups, kNetRecordSize[NetMT_RespawnPickups]);
    w.Finish();
}

}  // namespace kov::net

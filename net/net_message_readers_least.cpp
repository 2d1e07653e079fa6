// Readers whose own code is not built yet: each takes its record (already framed and its sender's
// authority checked) and does nothing. A reader built for real leaves this file.
#include "net/net_messages.h"

namespace kov::net {

#define KOV_LEAST_NET_READER(name) \
    void ProcessNetMsg_##name(NetRecordContext&, shell::ByteReader&) {}

// Object state records.
KOV_LEAST_NET_READER(LocalObjectState)
KOV_LEAST_NET_READER(PlayerAutoGunState)
KOV_LEAST_NET_READER(StrategySynch)

#undef KOV_LEAST_NET_READER

}  // namespace kov::net

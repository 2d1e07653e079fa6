/*
 * Keeps one process-wide decal-sharing flag, false until set, and reports no sight record for any
 * ghost.
 */
#include "net/net_decal_services.h"

#include "shell/core/call_log.h"

namespace kov::net {
namespace {

bool& SharesDecals() {
    static bool shares = false;
    return shares;
}

}  // namespace

bool NetGameSharesDecals() {
    return SharesDecals();
}
void SetNetGameSharesDecalsForTesting(bool shares) {
    SharesDecals() = shares;
}

const render::ZharkrinSightRecord* ZharkrinGhostSight(const world::StrategyBlock*) {
    return nullptr;
}

}  // namespace kov::net

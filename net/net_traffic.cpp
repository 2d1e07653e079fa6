#include "net/net_traffic.h"

#include <memory>

namespace kov::net {
namespace {

// Large: kept on the heap.
std::unique_ptr<NetTrafficCounters>& Counters() {
    static std::unique_ptr<NetTrafficCounters> counters = std::make_unique<NetTrafficCounters>();
    return counters;
}

}  // namespace

NetTrafficCounters& GetNetTrafficCounters() {
    return *Counters();
}

void ResetNetTrafficCounters() {
    *Counters() = NetTrafficCounters{};
}

}  // namespace kov::net

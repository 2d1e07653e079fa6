// The network in force, and the choice of the default one.
#include "platform/net.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/enet/enet_network.h"
#include "platform/net_address.h"
#include "platform/path_rules.h"

namespace kov::platform {

namespace {

// The headless default: a machine without a network. Tests install a MemoryNetwork peer instead.
class NoNetwork final : public NetSessions {
public:
    bool Available() const override { return false; }
    NetResult Initialise(std::string_view) override { return NetResult::Unavailable; }
    void Close() override {}
    NetResult FindSessions(const NetGuid&, uint32_t, std::vector<NetSessionDesc>& found) override {
        // The output is emptied even though the call fails, so a caller that reuses its list or
        // string sees no entries from an earlier call.
        found.clear();
        return NetResult::Unavailable;
    }
    NetResult Host(const NetSessionDesc&) override { return NetResult::Unavailable; }
    NetResult Join(const NetGuid&, uint32_t) override { return NetResult::Unavailable; }
    NetResult GetSessionDesc(NetSessionDesc&) override { return NetResult::NoSession; }
    NetResult SetSessionDesc(const NetSessionDesc&) override { return NetResult::NoSession; }
    NetResult CreatePlayer(std::string_view, NetPlayerId& id) override {
        id = 0;
        return NetResult::NoSession;
    }
    NetResult DestroyPlayer(NetPlayerId) override { return NetResult::NoSession; }
    NetResult GetPlayerAddress(NetPlayerId, std::string& address) override {
        address.clear();
        return NetResult::NoSession;
    }
    NetResult GetPlayerName(NetPlayerId, std::string& name) override {
        name.clear();
        return NetResult::NoSession;
    }
    NetPlayerId LocalId() const override { return 0; }
    NetPlayerId HostId() const override { return 0; }
    std::vector<NetPlayerId> Players() const override { return {}; }
    NetResult Send(NetPlayerId, NetPlayerId, uint32_t, std::span<const uint8_t>) override { return NetResult::NoSession; }
    // Answers as an idle network would, so a loop that receives until NoMessage ends at once.
    NetResult Receive(NetEvent&, std::span<uint8_t>) override { return NetResult::NoMessage; }
    void Pump(uint32_t) override {}
};

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    // A string_view must not be built from a null pointer, so an unset variable reads as empty
    // text. The view points into the environment's own storage and is not a copy.
    return value ? std::string_view(value) : std::string_view();
}

// KOV_NET_BIND, KOV_NET_BROADCAST (addresses) and KOV_NET_PORT (the first port) set the real one.
EnetOptions EnetOptionsFromEnvironment() {
    EnetOptions options;
    // Only the IP is taken from the text, and a port written after it is ignored. Text that is
    // unset or does not parse leaves the option at its default.
    if (auto bind = ParseNetAddress(Environment("KOV_NET_BIND"), 0)) options.bindIp = bind->ip;
    if (auto broadcast = ParseNetAddress(Environment("KOV_NET_BROADCAST"), 0)) options.broadcastIp = broadcast->ip;
    if (auto port = ParseNetAddress("0.0.0.0:" + std::string(Environment("KOV_NET_PORT")), 0)) {
        if (port->port) options.basePort = port->port;
    }
    return options;
}

struct NetworkState {
    std::mutex mutex;
    NetSessions* installed = nullptr;
    std::unique_ptr<NetSessions> fallback;
};

NetworkState& State() {
    // Allocated once and never deleted, so the mutex and the networks stay usable while other
    // static objects are destroyed at exit.
    static NetworkState* state = new NetworkState;
    return *state;
}

// The caller must hold state.mutex. The environment is read only when the fallback is first
// needed; later changes to it have no effect.
NetSessions& Default(NetworkState& state) {
    if (!state.fallback) {
        const std::string_view forced = Environment("KOV_NET");
        // KOV_NET decides first: "enet" wins even with KOV_BACKEND=headless, and any other value
        // but "headless" leaves the choice to KOV_BACKEND.
        const bool headless = EqualsIgnoreCase(forced, "headless") ||
                              (!EqualsIgnoreCase(forced, "enet") && EqualsIgnoreCase(Environment("KOV_BACKEND"), "headless"));
        if (headless) {
            state.fallback = std::make_unique<NoNetwork>();
        } else {
            state.fallback = MakeEnetNetwork(EnetOptionsFromEnvironment());
        }
    }
    return *state.fallback;
}

}  // namespace

NetSessions& Network() {
    NetworkState& state = State();
    std::lock_guard lock(state.mutex);
    // The lock covers only the choice of network; it is released on return, so calls on the
    // returned object are not guarded by it.
    return state.installed ? *state.installed : Default(state);
}

NetSessions* InstallNetwork(NetSessions* network) {
    NetworkState& state = State();
    std::lock_guard lock(state.mutex);
    NetSessions* previous = state.installed;
    // Only the pointer is kept: the caller still owns the network and must keep it alive while it
    // is installed. The fallback is left as it was, so null brings back the same object.
    state.installed = network;
    return previous;
}

}  // namespace kov::platform

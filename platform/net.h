// Network sessions: find, host and join a session of peers, named players with stable ids, messages
// to one player or to all, and the system events of a session (a player joined or left, the session
// was lost, the host changed).
//
// Every peer of a session is connected to every other (a full mesh). The sender of a message is the
// player of the connection it came on; no packet can claim another sender. When the host leaves, the
// member that joined next after it (and has finished joining) becomes host, and every member works that
// out the same way.
//
// One peer, one player: a peer that has joined creates its one player, whose id is the peer's id in
// the session. Calls are made from one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kov::platform {

// The largest message a player can send or receive.
inline constexpr size_t kNetMaxMessageSize = 3072;
// Texts from the network are cut to these lengths (bytes, without a terminator).
inline constexpr size_t kNetMaxSessionNameLength = 255;
inline constexpr size_t kNetMaxPlayerNameLength = 31;
inline constexpr size_t kNetMaxAddressLength = 63;
// Players a session can hold at most, whatever its description asks.
inline constexpr int32_t kNetMaxPlayers = 16;
// Sessions a find lists at most.
inline constexpr size_t kNetMaxFoundSessions = 32;

using NetPlayerId = uint32_t;
// As a target: every player but the sender. As a sender: the session itself (system events).
inline constexpr NetPlayerId kNetAllPlayers = 0;

// A 16-byte identity: of the application (fixed by the game) or of one session (made by its host).
struct NetGuid {
    std::array<uint8_t, 16> bytes{};
    friend bool operator==(const NetGuid&, const NetGuid&) = default;
};

// Session flags.
inline constexpr uint32_t kNetSessionMigrateHost = 0x04;   // the session outlives its host
inline constexpr uint32_t kNetSessionJoinDisabled = 0x20;  // locked: joins are refused
inline constexpr uint32_t kNetSessionKeepAlive = 0x40;     // silent peers are dropped

// Send flags.
inline constexpr uint32_t kNetSendGuaranteed = 0x01;  // delivered exactly once, else unreliable

struct NetSessionDesc {
    NetGuid application;
    NetGuid instance;  // made by Host
    uint32_t flags = 0;
    int32_t maxPlayers = 0;
    int32_t currentPlayers = 0;  // members, with a player or not (what "full" counts); filled in by the session
    std::string name;            // at most kNetMaxSessionNameLength bytes
    std::array<uint32_t, 4> user{};
    friend bool operator==(const NetSessionDesc&, const NetSessionDesc&) = default;
};

enum class NetResult {
    Ok,
    NoMessage,       // Receive: nothing waits
    Unavailable,     // no network here, or Initialise was not called
    BadAddress,      // the address text does not parse
    NoSession,       // not in a session, or the session asked for is not known
    AlreadyInSession,
    Locked,          // the session refuses joins
    Full,            // the session has its maximum of players
    Refused,         // the host refused for another reason (wrong application or version)
    Timeout,
    NotHost,         // only the host may do this
    InvalidPlayer,   // no such player, or not one this peer may act for
    TooBig,          // a message over kNetMaxMessageSize; Receive drops it and goes on next call
    BufferTooSmall,  // Receive: the caller's buffer is smaller than the message, which is dropped
    ConnectionLost,
    Busy,            // too much waits to be sent; try again next frame
    InvalidParam,
};
const char* NetResultName(NetResult result);

enum class NetEventType {
    Message,       // from a player: `from` the sender, `to` the local player or kNetAllPlayers
    PlayerJoined,  // `player` created its player, named `name`
    PlayerLeft,    // `player` left, was dropped or was removed by the host (the local one included)
    SessionLost,   // the session is gone for this peer (host left without migration, or removed)
    NewHost,       // `player` is the host now (the local player when this peer took over)
};

struct NetEvent {
    NetEventType type = NetEventType::Message;
    NetPlayerId from = kNetAllPlayers;
    NetPlayerId to = kNetAllPlayers;
    NetPlayerId player = 0;
    std::string name;  // at most kNetMaxPlayerNameLength bytes
    size_t size = 0;   // Message: bytes written to the caller's buffer
};

class NetSessions {
public:
    virtual ~NetSessions() = default;

    // Whether this backend has a network at all (it offers one service: UDP over IP).
    virtual bool Available() const = 0;

    // Opens the connection. address: where Find asks ("a.b.c.d" or "a.b.c.d:port"); empty asks the
    // whole local network by broadcast. Closes what was open.
    virtual NetResult Initialise(std::string_view address) = 0;
    // Leaves the session (telling the others) and closes the connection.
    virtual void Close() = 0;

    // Sends a query for sessions of the application and waits up to waitMs (0: not at all) for
    // answers. Lists what answered recently, at most kNetMaxFoundSessions, in the order first heard.
    virtual NetResult FindSessions(const NetGuid& application, uint32_t waitMs,
                                   std::vector<NetSessionDesc>& found) = 0;

    // Creates a session of which this peer is the host; desc.instance and the host's id are made here.
    virtual NetResult Host(const NetSessionDesc& desc) = 0;
    // Joins a session that FindSessions listed, waiting up to waitMs for the host and every member.
    virtual NetResult Join(const NetGuid& instance, uint32_t waitMs) = 0;

    virtual NetResult GetSessionDesc(NetSessionDesc& desc) = 0;
    // Host only: the name, flags, user words and maximum of players; the instance stays.
    virtual NetResult SetSessionDesc(const NetSessionDesc& desc) = 0;

    // The local player, shown to every member with a PlayerJoined event.
    virtual NetResult CreatePlayer(std::string_view name, NetPlayerId& id) = 0;
    // The local player, or, by the host, a remote one (which is removed from the session).
    virtual NetResult DestroyPlayer(NetPlayerId id) = 0;
    // The address a player's peer is reached at, as text ("a.b.c.d").
    virtual NetResult GetPlayerAddress(NetPlayerId id, std::string& address) = 0;
    virtual NetResult GetPlayerName(NetPlayerId id, std::string& name) = 0;
    // The local peer's id in the session (0 outside one) and the host's.
    virtual NetPlayerId LocalId() const = 0;
    virtual NetPlayerId HostId() const = 0;
    // The players created, in join order.
    virtual std::vector<NetPlayerId> Players() const = 0;

    // From the local player to one player or kNetAllPlayers; at most kNetMaxMessageSize bytes.
    virtual NetResult Send(NetPlayerId from, NetPlayerId to, uint32_t flags, std::span<const uint8_t> data) = 0;
    // One waiting message or system event; NoMessage when none waits.
    virtual NetResult Receive(NetEvent& event, std::span<uint8_t> buffer) = 0;

    // Lets the network work (answer queries, accept members) for up to waitMs; Receive does this too.
    virtual void Pump(uint32_t waitMs) = 0;
};

// The network in force: the one installed, else the backend's (ENet, or none in a headless run:
// KOV_BACKEND=headless or KOV_NET=headless; KOV_NET=enet forces ENet).
NetSessions& Network();
// Installs a network (null puts back the default) and returns the one it replaces; for tests.
NetSessions* InstallNetwork(NetSessions* network);

}  // namespace kov::platform

// The session layer of the network game: finding, hosting and joining sessions, the local player,
// the session list the menus show, and the two calls the network game makes every frame (send one
// message to all players, receive one waiting message). It reaches the network only through
// platform/net.h; `glpDP` is the session object in use (the platform's network once connected, null
// before), and there is never more than one.
//
// A lobby launch is the command line's: "-server" hosts a session at start-up, "-client" joins the one
// found at the "-ip" address (or on the local network).
//
// Debug reports of failing calls go to the debug log under this file's name, "DirectPlay".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/net_game_settings.h"
#include "platform/net.h"

namespace kov::net {

// Results of the session calls: 0 success, negative failures (codes of our own).
using HRESULT = int32_t;
inline constexpr HRESULT kNetOk = 0;
inline constexpr HRESULT kNetErrorBase = static_cast<HRESULT>(0x8A4B0000u);
inline constexpr HRESULT kNetFail = kNetErrorBase + 0x20;
inline constexpr HRESULT kNetNoInterface = kNetErrorBase + 0x21;
inline constexpr HRESULT kNetOutOfMemory = kNetErrorBase + 0x22;
inline constexpr HRESULT kNetInvalidArg = kNetErrorBase + 0x23;
inline constexpr HRESULT DPERR_BUSY = kNetErrorBase + 1;
inline constexpr HRESULT DPERR_CONNECTIONLOST = kNetErrorBase + 2;
inline constexpr HRESULT kNetErrorNoMessages = kNetErrorBase + 3;
inline constexpr HRESULT kNetErrorBufferTooSmall = kNetErrorBase + 4;
inline constexpr HRESULT kNetErrorSessionLocked = kNetErrorBase + 5;
inline constexpr HRESULT kNetErrorSessionFull = kNetErrorBase + 6;
inline constexpr HRESULT kNetErrorNoSession = kNetErrorBase + 7;
inline constexpr HRESULT kNetErrorInvalidPlayer = kNetErrorBase + 8;
inline constexpr HRESULT kNetErrorTooBig = kNetErrorBase + 9;
inline constexpr HRESULT kNetErrorTimeout = kNetErrorBase + 10;
inline constexpr HRESULT kNetErrorAccessDenied = kNetErrorBase + 11;
inline constexpr HRESULT kNetErrorUnavailable = kNetErrorBase + 12;
HRESULT ToHResult(platform::NetResult result);

// The sender id of system messages, and the target "every player".
inline constexpr uint32_t kSystemPlayerId = 0;
inline constexpr uint32_t kAllPlayersId = 0;
// The local player id of a skirmish game, which has no session.
inline constexpr uint32_t kSkirmishPlayerId = 100;

// System messages as ReceiveNetMessage writes them into the buffer: a 32-bit type first.
inline constexpr uint32_t kSysCreatePlayerOrGroup = 3;   // +4 player type 1, +8 id, +12 name (32 bytes)
inline constexpr uint32_t kSysDestroyPlayerOrGroup = 5;  // +4 player type 1, +8 id
inline constexpr uint32_t kSysSessionLost = 0x31;
inline constexpr uint32_t kSysHost = 0x101;  // this machine has become the host
inline constexpr uint32_t kSysPlayerTypePlayer = 1;
inline constexpr size_t kSysNameField = 32;

// Session flags of a created session, and the user words of the game's sessions.
inline constexpr uint32_t kSessionCreateFlags = platform::kNetSessionMigrateHost | platform::kNetSessionKeepAlive;
inline constexpr uint32_t kPlainSessionWord = 100;
inline constexpr uint32_t kTaggedSessionWord = 999;
inline constexpr uint32_t kSessionTag = 0x55B90004;  // 0x55B9 and the protocol level 4
inline constexpr uint32_t kLobbySessionBit = 0x80000000u;
inline constexpr int32_t kCustomLevelNumber = 100;
inline constexpr int32_t kHighestJoinableProtocolLevel = 4;

// ReceiveNetMessage: the caller's buffer and size are used, not NetReceiveBuffer.
inline constexpr uint32_t kReceiveIntoCallerBuffer = 0x10000000;
// SendNetMessage: delivered exactly once.
inline constexpr uint32_t kSendGuaranteed = 1;

inline constexpr size_t kNetReceiveBufferSize = platform::kNetMaxMessageSize;
inline constexpr size_t kExtendedHeaderSize = 8;
inline constexpr size_t kPlayerNameSize = 13;  // 12 characters and a terminator
inline constexpr size_t kJoinAddressSize = 16;
inline constexpr size_t kSessionNameSize = 256;
inline constexpr size_t kCustomSessionNameLength = 100;

// Values of lobbyJoinStatus besides the answers of CheckSessionVersion.
inline constexpr int32_t kLobbyJoinAccepted = 1;
inline constexpr int32_t kLobbyJoinUnknownLevel = 3;
inline constexpr int32_t kLobbyJoinProtocolTooNew = 92;

// PollJoinedNetworkSession and JoinLobbySession.
inline constexpr int32_t kJoinCancelled = 0;
inline constexpr int32_t kJoinWaiting = 1;
inline constexpr int32_t kJoinDescriptionArrived = 24;

inline constexpr size_t kMaxListedSessions = 10;
inline constexpr size_t kSessionTextSize = 40;

struct SessionListEntry {
    char text[kSessionTextSize] = {};
    uint8_t levelNumber = 0;
    platform::NetGuid instance;
    int32_t joinable = 0;
    int32_t protocolLevel = 0;
};

// The local player's name record: both names are the player's name.
struct NetPlayerName {
    char shortName[kPlayerNameSize] = {};
    char longName[kPlayerNameSize] = {};
};

// The game's own application identity, shared by every build.
const platform::NetGuid& ApplicationGuid();

// ---- State ----

platform::NetSessions* DirectPlayInterface();  // `glpDP`
// The local player's DirectPlay id; 0 outside a session (kSkirmishPlayerId in a skirmish).
uint32_t LocalNetPlayerId();
void SetLocalNetPlayerIdForTesting(uint32_t id);
const NetPlayerName& LocalNetPlayerName();
const char* NetPlayerNameText();  // the player name of a lobby launch
const SessionListEntry* SessionList();
int32_t SessionCount();
const uint8_t* NetReceiveBuffer();
int32_t ExtendedHeaderSize();
// The address the TCP/IP connection asks for sessions; empty asks the local network. An address longer
// than the field (kJoinAddressSize - 1 characters) is refused, logged, and leaves the one set before:
// 1 when set, 0 when refused.
int32_t SetNetJoinAddress(const char* address);
const char* NetJoinAddress();

// What happened to the session this run, for the run report: what was hosted or joined, who came and
// went. Kept in order, at most kMaxSessionNotes lines.
inline constexpr size_t kMaxSessionNotes = 32;
const std::vector<std::string>& NetSessionNotes();

// ---- Connection and finding ----

HRESULT DetectNetworkProviders();
int32_t InitialiseNetworkConnection();
int32_t FindNetworkSessions();
void EnumerateNetworkSessions();
// One answer of an enumeration; flags bit 0: the enumeration timed out. 1 to go on, 0 to stop.
int32_t AddSessionToList(const platform::NetSessionDesc* session, uint32_t flags);
int32_t RefreshSessionList(int32_t& selection);
// -1 this game's protocol family (level set), 0 a tagged session with a bad tag, 2 another version.
int32_t CheckSessionVersion(uint32_t userWord1, uint32_t userWord4, int32_t& protocolLevel);

// ---- Hosting and joining ----

int32_t HostNetworkSession(const char* playerName, const char* sessionName, int32_t character, int32_t gameType,
                           int32_t levelNumber);
int32_t JoinNetworkSession(int32_t index, const char* playerName);
int32_t PollJoinedNetworkSession();
// A lobby-launched game: reads the lobby's connection settings and connects; nonzero on success.
int32_t ConnectFromLobby();
// Why the last ConnectFromLobby failed, in words for the user; empty after a success.
const char* LobbyConnectFailure();
// Whether ConnectFromLobby succeeds; there is no lobby to connect to until tests say so.
void SetLobbyConnectionForTesting(bool connects);
int32_t JoinLobbySession(const char* playerName);
int32_t CloseNetworkSession();
HRESULT CloseDirectPlaySession();
int32_t CreateLocalNetPlayer(const char* longName, const char* shortName);
HRESULT CreateDirectPlaySession(const char* sessionName, int32_t maxPlayers, uint32_t userWord1, uint32_t userWord2,
                                uint32_t userWord3, uint32_t userWord4);
HRESULT JoinDirectPlaySession(const platform::NetGuid& instance);
int32_t SetExtendedHeaderMode(bool on);

// ---- Messages ----

// When the header is on, writes the sequence number 1 into the message's second int first.
HRESULT SendNetMessage(platform::NetSessions* dp, uint32_t fromId, uint32_t toId, uint32_t flags, uint8_t* data,
                       uint32_t size);
// Unless flags hold kReceiveIntoCallerBuffer, buffer and size become NetReceiveBuffer and its size.
HRESULT ReceiveNetMessage(platform::NetSessions* dp, uint32_t* fromId, uint32_t* toId, uint32_t flags,
                          uint8_t*& buffer, uint32_t& size);

// ---- The session description and players ----

// name: a buffer of kSessionNameSize bytes; the name is cut to fit.
int32_t GetSessionDescription(platform::NetSessionDesc* desc, char* name);
HRESULT GetSessionDescriptionCopy(platform::NetSessions* dp, platform::NetSessionDesc& copy);
int32_t UpdateLobbySessionDescription(int32_t gameType, int32_t levelNumber);
HRESULT DestroyNetworkPlayer(uint32_t id);
HRESULT DestroyNetworkPlayerOf(platform::NetSessions* dp, uint32_t id);
// The player's address as a list of elements ({u32 kind, u16 length, bytes}), bounded by its size.
HRESULT GetPlayerAddressData(platform::NetSessions* dp, uint32_t id, std::string& address);
// The first internet-address element of an address, cut to capacity - 1 characters.
HRESULT GetAddressINetText(const uint8_t* address, size_t addressSize, char* text, size_t capacity);

// ---- Capabilities ----

// The session's capabilities record (guaranteed-delivery variant), as the network debug mode keeps it:
// 0 on success, else the failing result code. Our session layer has no capabilities to report: the
// record is zeroed and the call succeeds.
inline constexpr size_t kDirectPlayCapsSize = 40;
int32_t GetDirectPlayCaps(std::array<uint8_t, kDirectPlayCapsSize>& caps);
// A result code and its name, as the caps error message prints it.
struct NetResultName {
    const char* Name;
    int32_t Code;
};
// The names of the results GetDirectPlayCaps can give: none, since it always succeeds.
std::span<const NetResultName> DirectPlayResultNames();

// Closes any session and forgets everything above, for tests.
void ResetSessionLayer();

}  // namespace kov::net

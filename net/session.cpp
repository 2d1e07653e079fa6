/*
 * Puts the game's session calls on the platform's network object: it opens the connection, finds,
 * hosts and joins sessions, and passes messages in and out. The connection must be initialised
 * first; then comes a host or join, then the local player, and game messages after that. Two ways
 * lead there, the session list and the lobby launch from the command line, and both read version,
 * game type and level out of the session's user words. State is kept per machine and chosen at
 * each call by the selected machine.
 */
#include "net/session.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frontend/multiplayer_levels.h"
#include "frontend/user_profiles.h"
#include "net/game_types.h"
#include "net/net_messages.h"
#include "net/net_traffic.h"
#include "net/network_game.h"
#include "shell/core/call_log.h"
#include "shell/core/dx_log.h"
#include "shell/keys.h"
#include "shell/win_main.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::net {

namespace {

constexpr const char* kSourceName = "DirectPlay";
// How long a join waits for the host and every member.
constexpr uint32_t kJoinWaitMs = 5000;
// How long a lobby-launched joiner looks for its session; the query goes out again every half second.
constexpr uint32_t kLobbyFindMs = 10000;
// The wait given to one FindSessions call; 10000 / 250 makes at most 40 calls.
constexpr uint32_t kLobbyFindStepMs = 250;
constexpr const char* kLobbySessionName = "Kov";
// The address element kind of an internet address in GetPlayerAddressData.
constexpr uint32_t kAddressINet = 1;

struct SessionState {
    // Points at the platform's network object without owning it; null means that no connection is
    // open.
    platform::NetSessions* glpDP = nullptr;
    // 0 while there is no local player. A skirmish puts a fixed id here without any connection.
    uint32_t localPlayerId = 0;
    NetPlayerName name;
    char playerName[kPlayerNameSize] = {};
    char joinAddress[kJoinAddressSize] = {};
    SessionListEntry sessions[kMaxListedSessions];
    int32_t sessionCount = 0;
    // Either 0 or kExtendedHeaderSize, set through SetExtendedHeaderMode; SendNetMessage stamps
    // the header while it is above 0.
    int32_t headerSize = 0;
    uint8_t receiveBuffer[kNetReceiveBufferSize] = {};
    bool lobbyConnectsForTesting = false;
    std::vector<std::string> notes;
    std::string lobbyFailure;
};

// The selected machine decides which entry is meant, so functions look it up anew. A reference
// held across a change of machine still refers to the old one.
SessionState& State() {
    static std::array<SessionState, kMaxNetMachines> states;
    return states[static_cast<size_t>(SelectedNetMachine())];
}

// Copies text into a fixed buffer, always terminated, cut to fit.
void CopyText(char* out, size_t size, const std::string& text) {
    std::snprintf(out, size, "%s", text.c_str());
}

[[gnu::format(printf, 1, 2)]] void Note(const char* format, ...) {
    SessionState& s = State();
    // The list stops at kMaxSessionNotes lines plus one that says more came; the size then exceeds
    // the limit and later notes are dropped here.
    if (s.notes.size() > kMaxSessionNotes) return;
    if (s.notes.size() == kMaxSessionNotes) {
        s.notes.emplace_back("(more not kept)");
        return;
    }
    char line[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    s.notes.emplace_back(line);
}

// The lobby connection fails for this reason, which the entry point shows.
[[gnu::format(printf, 1, 2)]] void FailLobby(const char* format, ...) {
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    State().lobbyFailure = text;
}

// Closes the session and forgets the pointer and the player id together, so no id outlives its
// connection. It may be called with nothing open.
void ReleaseSessionObject() {
    SessionState& s = State();
    if (s.glpDP) s.glpDP->Close();
    s.glpDP = nullptr;
    s.localPlayerId = 0;
}

// Keeps three settings in step: level 0 means a plain session with the extended header on, level 1
// and above a tagged session with it off.
void SetProtocolLevel(int32_t level) {
    NetGameSettings& settings = GetNetGameSettings();
    settings.NetProtocolLevel = level;
    settings.taggedSession = level >= 1 ? 1 : 0;
    SetExtendedHeaderMode(level < 1);
}

bool CancelKeyPressed() {
    return shell::KeyPressedTable()[shell::KeyEscape] != 0;
}

void CancelJoin() {
    SessionState& s = State();
    // Removes the player while the connection is still open; closing it is left to the caller.
    if (s.glpDP && s.localPlayerId) s.glpDP->DestroyPlayer(s.localPlayerId);
    s.localPlayerId = 0;
}

}  // namespace

const platform::NetGuid& ApplicationGuid() {
    static const platform::NetGuid guid{{0x6B, 0x6F, 0x76, 0x2D, 0x4E, 0x65, 0x74, 0x47, 0x61, 0x6D, 0x65, 0x31,
                                         0x9C, 0x21, 0x5E, 0xB7}};
    return guid;
}

HRESULT ToHResult(platform::NetResult result) {
    using platform::NetResult;
    // Several results share a code: Refused and NotHost both become access denied, BadAddress and
    // InvalidParam both invalid argument, so code that needs the exact cause must look at the
    // NetResult itself. A value outside the list ends as kNetFail.
    switch (result) {
        case NetResult::Ok: return kNetOk;
        case NetResult::NoMessage: return kNetErrorNoMessages;
        case NetResult::Unavailable: return kNetErrorUnavailable;
        case NetResult::BadAddress: return kNetInvalidArg;
        case NetResult::NoSession: return kNetErrorNoSession;
        case NetResult::AlreadyInSession: return kNetFail;
        case NetResult::Locked: return kNetErrorSessionLocked;
        case NetResult::Full: return kNetErrorSessionFull;
        case NetResult::Refused: return kNetErrorAccessDenied;
        case NetResult::Timeout: return kNetErrorTimeout;
        case NetResult::NotHost: return kNetErrorAccessDenied;
        case NetResult::InvalidPlayer: return kNetErrorInvalidPlayer;
        case NetResult::TooBig: return kNetErrorTooBig;
        case NetResult::BufferTooSmall: return kNetErrorBufferTooSmall;
        case NetResult::ConnectionLost: return DPERR_CONNECTIONLOST;
        case NetResult::Busy: return DPERR_BUSY;
        case NetResult::InvalidParam: return kNetInvalidArg;
    }
    return kNetFail;
}

// ---- State ----

platform::NetSessions* DirectPlayInterface() {
    return State().glpDP;
}
uint32_t LocalNetPlayerId() {
    return State().localPlayerId;
}
void SetLocalNetPlayerIdForTesting(uint32_t id) {
    State().localPlayerId = id;
}
const NetPlayerName& LocalNetPlayerName() {
    return State().name;
}
const char* NetPlayerNameText() {
    return State().playerName;
}
const SessionListEntry* SessionList() {
    return State().sessions;
}
int32_t SessionCount() {
    return State().sessionCount;
}
const uint8_t* NetReceiveBuffer() {
    return State().receiveBuffer;
}
int32_t ExtendedHeaderSize() {
    return State().headerSize;
}
// A null address counts as empty. On failure it returns 0 and leaves the earlier address in force.
int32_t SetNetJoinAddress(const char* address) {
    const char* text = address ? address : "";
    // A cut address is another address ("192.168.1.10:28155" would ask port 28).
    if (std::strlen(text) >= kJoinAddressSize) {
        shell::LogDxFileLine(__LINE__, kSourceName);
        shell::LogDxFormatted("Join address \"%.64s\" is longer than %d characters; not used", text,
                              static_cast<int>(kJoinAddressSize - 1));
        return 0;
    }
    CopyText(State().joinAddress, kJoinAddressSize, text);
    return 1;
}
const char* NetJoinAddress() {
    return State().joinAddress;
}
const std::vector<std::string>& NetSessionNotes() {
    return State().notes;
}
const char* LobbyConnectFailure() {
    return State().lobbyFailure.c_str();
}

// ---- Connection and finding ----

HRESULT DetectNetworkProviders() {
    NetGameSettings& settings = GetNetGameSettings();
    settings.providersPresent &= ~(kProviderTcpIpPresent | kProviderIpxPresent | kProviderModemPresent |
                                   kProviderSerialPresent);
    // Looking for providers closes the open connection, so this must not run in the middle of a
    // session.
    ReleaseSessionObject();
    // UDP over IP is the one provider this machine can have.
    if (platform::Network().Available()) settings.providersPresent |= kProviderTcpIpPresent;
    return kNetOk;
}

int32_t InitialiseNetworkConnection() {
    SessionState& s = State();
    if (GetNetGameSettings().providerChoice != kProviderTcpIp) return 0;
    // The old connection is closed before the shared network object is initialised again, and
    // glpDP is set only on success, so a failure leaves it null. The join address is read here;
    // set it beforehand.
    ReleaseSessionObject();
    platform::NetSessions& network = platform::Network();
    const platform::NetResult result = network.Initialise(s.joinAddress);
    if (result != platform::NetResult::Ok) {
        shell::LogDxFileLine(__LINE__, kSourceName);
        shell::LogDxFormatted("Initialise connection: %s", platform::NetResultName(result));
        return 0;
    }
    s.glpDP = &network;
    return 1;
}

int32_t FindNetworkSessions() {
    if (!InitialiseNetworkConnection()) return 0;
    EnumerateNetworkSessions();
    return State().sessionCount;
}

void EnumerateNetworkSessions() {
    SessionState& s = State();
    s.sessionCount = 0;
    if (!s.glpDP) return;
    std::vector<platform::NetSessionDesc> found;
    s.glpDP->FindSessions(ApplicationGuid(), 0, found);
    for (const platform::NetSessionDesc& desc : found) {
        // With a session given, AddSessionToList returns 0 only for a full list, so the rest need
        // not be looked at.
        if (!AddSessionToList(&desc, 0)) return;
    }
    AddSessionToList(nullptr, 1);
}

// Gives -1 for a session of this version, 0 for a tagged word whose tag is malformed and 2 for
// another version; protocolLevel is written only with -1. The fourth word carries the tag in its
// high half and the level in its low half, so a matching tag with a low half of 0x0004 gives level
// 4, and a low half of 0 is refused.
int32_t CheckSessionVersion(uint32_t userWord1, uint32_t userWord4, int32_t& protocolLevel) {
    if (userWord1 == kPlainSessionWord) {
        protocolLevel = 0;
        return -1;
    }
    if (userWord1 == kTaggedSessionWord) {
        if ((userWord4 >> 16) == (kSessionTag >> 16) && (userWord4 & 0xFFFF) != 0) {
            protocolLevel = static_cast<int32_t>(userWord4 & 0xFFFF);
            return -1;
        }
        return 0;
    }
    return 2;
}

// The result tells the caller whether to go on, not whether the session was added: one that is
// passed over still returns 1. An entry is written at index sessionCount and counts only once that
// is raised, so a rejected one is overwritten by the next.
int32_t AddSessionToList(const platform::NetSessionDesc* session, uint32_t flags) {
    SessionState& s = State();
    if ((flags & 1) || !session || s.sessionCount >= static_cast<int32_t>(kMaxListedSessions)) return 0;
    int32_t protocolLevel = 0;
    const int32_t version = CheckSessionVersion(session->user[0], session->user[3], protocolLevel);
    if (version == 0) return 1;

    // The second user word holds the level in its low byte and the game type in the next: 0x0103
    // is type 1, level 3. Higher bits are masked off.
    const int32_t levelNumber = static_cast<int32_t>(session->user[1] & 0xFF);
    const int32_t gameType = static_cast<int32_t>((session->user[1] >> 8) & 0xFF);
    std::string shown = session->name;
    std::string levelName;
    if (levelNumber >= kCustomLevelNumber) {
        // A custom level travels by name in front of the first colon: Arena:Evening gives level
        // Arena and shows Evening. Without a colon the level name stays empty and the whole name
        // is shown.
        if (const size_t colon = session->name.find(':'); colon != std::string::npos) {
            levelName = session->name.substr(0, colon);
            shown = session->name.substr(colon + 1);
        }
    }

    SessionListEntry& entry = s.sessions[s.sessionCount];
    entry = SessionListEntry{};
    if (protocolLevel >= 1) {
        std::snprintf(entry.text, sizeof entry.text, "%s (%d/%d) M%ld", shown.c_str(), session->currentPlayers,
                      session->maxPlayers, static_cast<long>(protocolLevel));
    } else {
        std::snprintf(entry.text, sizeof entry.text, "%s (%d/%d)", shown.c_str(), session->currentPlayers,
                      session->maxPlayers);
    }
    entry.joinable = session->currentPlayers < session->maxPlayers ? 1 : 0;
    entry.instance = session->instance;

    // Another version is listed for information, its word shown as hundredths above 1.0: 25 reads
    // V 1.25. It cannot be joined, and its level is not resolved.
    if (version == 2) {
        std::snprintf(entry.text, sizeof entry.text, "%s (V %.2f)", shown.c_str(), 1.0 + session->user[0] * 0.01);
        entry.joinable = 0;
        ++s.sessionCount;
        return 1;
    }
    if (protocolLevel > kHighestJoinableProtocolLevel) {
        entry.joinable = 0;
        entry.protocolLevel = protocolLevel;
        ++s.sessionCount;
        return 1;
    }
    const int32_t resolved = frontend::ResolveMultiplayerLevelIndex(levelNumber, levelName, gameType);
    // A level that cannot be resolved here keeps the session off the list, but the search goes on.
    if (resolved < 0) return 1;
    entry.levelNumber = static_cast<uint8_t>(resolved);
    entry.protocolLevel = protocolLevel;
    ++s.sessionCount;
    return 1;
}

int32_t RefreshSessionList(int32_t& selection) {
    SessionState& s = State();
    const int32_t oldCount = s.sessionCount;
    std::vector<platform::NetGuid> old;
    // The old instances are copied first, because EnumerateNetworkSessions overwrites the entries.
    // A change means another count or another instance at some index; new player numbers alone do
    // not count.
    for (int32_t i = 0; i < oldCount; ++i) old.push_back(s.sessions[i].instance);
    EnumerateNetworkSessions();
    bool changed = s.sessionCount != oldCount;
    for (int32_t i = 0; !changed && i < oldCount; ++i) changed = !(s.sessions[i].instance == old[static_cast<size_t>(i)]);
    if (oldCount > 0) {
        const int32_t previous = selection;
        // The selection follows its session, not its index: with A, B, C listed and C selected at
        // 2, losing B moves it to 1. If the session has gone it falls back to 0; with an empty old
        // list it is left as it was.
        selection = 0;
        if (previous >= 0 && previous < oldCount) {
            for (int32_t i = 0; i < s.sessionCount; ++i) {
                if (s.sessions[i].instance == old[static_cast<size_t>(previous)]) selection = i;
            }
        }
    }
    return changed ? 1 : 0;
}

// ---- Hosting and joining ----

HRESULT CreateDirectPlaySession(const char* sessionName, int32_t maxPlayers, uint32_t userWord1, uint32_t userWord2,
                                uint32_t userWord3, uint32_t userWord4) {
    SessionState& s = State();
    if (!s.glpDP) return kNetNoInterface;
    platform::NetSessionDesc desc;
    desc.application = ApplicationGuid();
    desc.flags = kSessionCreateFlags;
    desc.maxPlayers = maxPlayers;
    desc.name = sessionName ? sessionName : "";
    // The parameters count from 1 and the array from 0, so userWord2, with game type and level, is
    // read back as user[1].
    desc.user = {userWord1, userWord2, userWord3, userWord4};
    return ToHResult(s.glpDP->Host(desc));
}

HRESULT JoinDirectPlaySession(const platform::NetGuid& instance) {
    SessionState& s = State();
    if (!s.glpDP) return kNetNoInterface;
    return ToHResult(s.glpDP->Join(instance, kJoinWaitMs));
}

int32_t CreateLocalNetPlayer(const char* longName, const char* shortName) {
    SessionState& s = State();
    // The names are stored even if there is no connection; the id is set only when the session has
    // accepted the player.
    CopyText(s.name.longName, kPlayerNameSize, longName ? longName : "");
    CopyText(s.name.shortName, kPlayerNameSize, shortName ? shortName : "");
    if (!s.glpDP) return 0;
    platform::NetPlayerId id = 0;
    if (s.glpDP->CreatePlayer(s.name.shortName, id) != platform::NetResult::Ok) return 0;
    s.localPlayerId = id;
    return 1;
}

int32_t SetExtendedHeaderMode(bool on) {
    State().headerSize = on ? static_cast<int32_t>(kExtendedHeaderSize) : 0;
    return 1;
}

// A skirmish opens no connection, a lobby launch rewrites the description of the session
// ConnectFromLobby already hosts, and the ordinary case opens and hosts a new one. All three then
// share the game set-up at the end.
int32_t HostNetworkSession(const char* playerName, const char* sessionName, int32_t character, int32_t gameType,
                           int32_t levelNumber) {
    SessionState& s = State();
    NetGameSettings& settings = GetNetGameSettings();
    const int32_t maxPlayers = std::clamp(CountAvailableCharacters(0), 1, 8);
    const char* player = playerName ? playerName : "";
    if (settings.skirmish) {
        CopyText(s.name.shortName, kPlayerNameSize, player);
        CopyText(s.name.longName, kPlayerNameSize, player);
        s.localPlayerId = kSkirmishPlayerId;
    } else if (shell::LobbyLaunch() == shell::kLobbyLaunchedHost) {
        if (!UpdateLobbySessionDescription(gameType, levelNumber)) return 0;
    } else {
        if (!InitialiseNetworkConnection()) return 0;
        const std::string custom = frontend::GetCustomLevelName(levelNumber, gameType);
        char name[kCustomSessionNameLength + 1];
        uint32_t userWord2 = (static_cast<uint32_t>(gameType) << 8);
        if (!custom.empty()) {
            // The level's name goes before the colon, where AddSessionToList splits it off, and
            // the level byte becomes kCustomLevelNumber. Text beyond the buffer is cut.
            std::snprintf(name, sizeof name, "%s:%s", custom.c_str(), sessionName ? sessionName : "");
            userWord2 |= kCustomLevelNumber;
        } else {
            std::snprintf(name, sizeof name, "%s", sessionName ? sessionName : "");
            // Type 1 and level 3 give 0x0103; the mask keeps a level number from running into the
            // type.
            userWord2 |= static_cast<uint32_t>(levelNumber) & 0xFF;
        }
        const bool tagged = settings.taggedSession != 0;
        const HRESULT created = CreateDirectPlaySession(name, maxPlayers, tagged ? kTaggedSessionWord : kPlainSessionWord,
                                                        userWord2, 0, tagged ? kSessionTag : 0);
        if (created != kNetOk) return 0;
    }
    if (!settings.skirmish && !CreateLocalNetPlayer(player, player)) return 0;
    // Read before InitialiseHostGame, so that nothing this call does to the settings changes the
    // choice already announced in the session's words.
    const bool tagged = settings.taggedSession != 0;
    InitialiseHostGame(character, gameType, levelNumber);
    settings.NetProtocolLevel = tagged ? 4 : 0;
    SetExtendedHeaderMode(!tagged);
    ResetNetSendBuffer();
    return 1;
}

int32_t JoinNetworkSession(int32_t index, const char* playerName) {
    SessionState& s = State();
    // An entry that is not there, or one listed only to show it (another version, a newer protocol).
    if (index < 0 || index >= s.sessionCount || !s.sessions[index].joinable) return 0;
    const SessionListEntry entry = s.sessions[index];
    if (JoinDirectPlaySession(entry.instance) != kNetOk) return 0;
    if (!CreateLocalNetPlayer(playerName, playerName)) return 0;
    InitialiseClientGame();
    NetGameSettings& settings = GetNetGameSettings();
    // Written after InitialiseClientGame, so what that call sets up cannot overwrite the level,
    // the status or the protocol.
    settings.levelNumber = entry.levelNumber;
    settings.lobbyJoinStatus = kLobbyJoinAccepted;
    SetProtocolLevel(entry.protocolLevel);
    SetClientSendRate();
    ResetNetSendBuffer();
    return 1;
}

// Meant to be polled after JoinNetworkSession while it gives kJoinWaiting. The messages are read
// first and the flag is tested afterwards, so a description that arrives in this poll is reported
// in this poll.
int32_t PollJoinedNetworkSession() {
    if (CancelKeyPressed()) {
        // The player goes first, since removing it needs the connection that the next line closes.
        CancelJoin();
        CloseNetworkSession();
        world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
        return kJoinCancelled;
    }
    ReadNetworkMessages();
    return (GetNetGameSettings().clientFlags & kClientAwaitsDescription) ? kJoinWaiting : kJoinDescriptionArrived;
}

namespace {

// The lobby joiner's find: queries until a session of this game answers, for kLobbyFindMs.
bool FindLobbySession(platform::NetSessions& dp, platform::NetSessionDesc& session) {
    std::vector<platform::NetSessionDesc> found;
    for (uint32_t waited = 0; waited < kLobbyFindMs; waited += kLobbyFindStepMs) {
        dp.FindSessions(ApplicationGuid(), kLobbyFindStepMs, found);
        for (const platform::NetSessionDesc& desc : found) {
            int32_t level = 0;
            // Sessions with a malformed tag or of another version are passed over; the protocol
            // level is not judged here but in JoinLobbySession.
            if (CheckSessionVersion(desc.user[0], desc.user[3], level) == -1) {
                session = desc;
                return true;
            }
        }
    }
    // Sets a reason only if the search left something in the list; otherwise it stays empty and
    // ConnectFromLobby words its own.
    if (!found.empty()) FailLobby("the sessions that answered are of another version of the game");
    return false;
}

std::string WhereAsked() {
    const char* address = State().joinAddress;
    return address[0] ? std::string("at ") + address : "on the local network (by broadcast)";
}

}  // namespace

// The lobby is the command line: "-server" hosts at once (the game fills in the description when it
// starts), "-client" joins the session found at the join address, or on the local network; either plays
// under the network name of the live profile settings.
int32_t ConnectFromLobby() {
    // Opens the connection and hosts or joins, but creates no player: HostNetworkSession and
    // JoinLobbySession do that later. Failures meet in the block at the end, which logs the code
    // and closes the connection, while lobbyFailure holds the reason in words.
    SessionState& s = State();
    shell::LogServiceCall("ConnectFromLobby");
    s.lobbyFailure.clear();
    if (s.lobbyConnectsForTesting) return 1;
    ReleaseSessionObject();
    CopyText(s.playerName, kPlayerNameSize, world::LiveProfileSettings().NetworkName.c_str());
    GetNetGameSettings().providerChoice = kProviderTcpIp;
    const bool host = shell::LobbyLaunch() == shell::kLobbyLaunchedHost;
    SetNetJoinAddress(host ? "" : shell::JoinAddress());  // a host asks nobody
    HRESULT result = kNetFail;
    if (!InitialiseNetworkConnection()) {
        const bool available = platform::Network().Available();
        FailLobby("the network cannot be opened: %s", available ? "no free port, or the address does not parse"
                                                                  : "this run has no network (KOV_NET=enet gives one)");
    } else if (host) {
        // A lobby host's session starts without its game; joiners wait until the host describes it.
        result = CreateDirectPlaySession(kLobbySessionName, 8, kPlainSessionWord, 0, 0, 0);
        if (result == kNetOk) {
            Note("hosting session \"%s\"", kLobbySessionName);
        } else {
            FailLobby("cannot host a session (error %x)", static_cast<unsigned>(result));
        }
    } else {
        platform::NetSessionDesc session;
        result = kNetErrorNoSession;
        if (!FindLobbySession(*s.glpDP, session)) {
            if (s.lobbyFailure.empty()) {
                FailLobby("no session answered %s within %u s", WhereAsked().c_str(), kLobbyFindMs / 1000);
            }
        } else {
            // Join is called directly rather than through JoinDirectPlaySession, because the
            // reason below names the NetResult, which the HRESULT no longer tells apart.
            const platform::NetResult joined = s.glpDP->Join(session.instance, kJoinWaitMs);
            result = ToHResult(joined);
            if (joined == platform::NetResult::Ok) {
                // The description was read before joining, so one is added to its player count for
                // this machine.
                Note("joined session \"%.64s\" found %s as member %08x; the host is %08x (%d of %d places taken)",
                     session.name.c_str(), WhereAsked().c_str(), s.glpDP->LocalId(), s.glpDP->HostId(),
                     session.currentPlayers + 1, session.maxPlayers);
            } else {
                FailLobby("found session \"%.64s\" %s, but the join failed: %s", session.name.c_str(), WhereAsked().c_str(),
                          platform::NetResultName(joined));
            }
        }
    }
    if (result != kNetOk) {
        shell::LogDxFileLine(__LINE__, kSourceName);
        shell::LogDxFormatted("Connect Ex %x\n", static_cast<unsigned>(result));
        ReleaseSessionObject();
        return 0;
    }
    return 1;
}

void SetLobbyConnectionForTesting(bool connects) {
    State().lobbyConnectsForTesting = connects;
}

// Polled while it returns kJoinWaiting. lobbyJoinStatus remembers the outcome between polls: while
// it is 0 the description is examined, once accepted the messages are read, and another value
// keeps the refusal for the caller to see.
int32_t JoinLobbySession(const char* playerName) {
    NetGameSettings& settings = GetNetGameSettings();
    if (CancelKeyPressed()) {
        CancelJoin();
        world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
        return kJoinCancelled;
    }
    // The session's description changes as the host's messages come in.
    if (SessionState& s = State(); s.glpDP) s.glpDP->Pump(0);
    platform::NetSessionDesc desc;
    char name[kSessionNameSize];
    if (!GetSessionDescription(&desc, name)) return kJoinWaiting;
    if (settings.lobbyJoinStatus == 0) {
        // A lobby host opens its session with user[1] at 0; UpdateLobbySessionDescription fills it
        // in later.
        if (desc.currentPlayers == 0 || desc.user[1] == 0) return kJoinWaiting;
        int32_t level = 0;
        const int32_t version = CheckSessionVersion(desc.user[0], desc.user[3], level);
        if (version != -1) {
            // Another version stores 2 and ends the examination; a malformed tag stores 0, so the
            // next poll looks again.
            settings.lobbyJoinStatus = version;
            return kJoinWaiting;
        }
        if (level > kHighestJoinableProtocolLevel) {
            settings.lobbyJoinStatus = kLobbyJoinProtocolTooNew;
            return kJoinWaiting;
        }
        // Set before the player is created and messages are read, so that the header mode fits the
        // session from the first message on.
        SetProtocolLevel(level);
        SetClientSendRate();
        ResetNetSendBuffer();
        // A lobby session's name is just the custom level's name, with no colon, so it goes to the
        // lookup whole.
        const int32_t resolved = frontend::ResolveMultiplayerLevelIndex(
            static_cast<int32_t>(desc.user[1] & 0xFF), name, static_cast<int32_t>((desc.user[1] >> 8) & 0xFF));
        if (resolved < 0) {
            settings.lobbyJoinStatus = kLobbyJoinUnknownLevel;
            return kJoinWaiting;
        }
        settings.levelNumber = resolved;
        settings.lobbyJoinStatus = kLobbyJoinAccepted;
        if (!CreateLocalNetPlayer(playerName, playerName)) {
            shell::LogDxFileLine(__LINE__, kSourceName);
            shell::LogDxFormatted("Failed to create player");
            return kJoinCancelled;
        }
    }
    if (settings.lobbyJoinStatus == kLobbyJoinAccepted) {
        ReadNetworkMessages();
        if (!(settings.clientFlags & kClientAwaitsDescription)) return kJoinDescriptionArrived;
    }
    return kJoinWaiting;
}

int32_t CloseNetworkSession() {
    ReleaseSessionObject();
    world::GameState().NetworkMode = world::kNetworkModeSinglePlayer;
    return 1;
}

HRESULT CloseDirectPlaySession() {
    SessionState& s = State();
    if (!s.glpDP) return kNetFail;
    // Unlike ReleaseSessionObject this keeps the interface pointer, and unlike CloseNetworkSession
    // it leaves the network mode alone.
    s.glpDP->Close();
    s.localPlayerId = 0;
    return kNetOk;
}

// ---- Messages ----

HRESULT SendNetMessage(platform::NetSessions* dp, uint32_t fromId, uint32_t toId, uint32_t flags, uint8_t* data,
                       uint32_t size) {
    SessionState& s = State();
    if (!dp) return kNetNoInterface;
    if (!data && size) return kNetInvalidArg;
    if (s.headerSize > 0 && size >= kExtendedHeaderSize) {
        const uint32_t sequence = 1;
        // Writes the sequence into bytes 4 to 7 of the caller's own buffer, low byte first: 01 00
        // 00 00 for every stamped message. With the header on, senders must leave these bytes
        // free; messages shorter than the header go unstamped.
        for (size_t i = 0; i < 4; ++i) data[4 + i] = static_cast<uint8_t>(sequence >> (8 * i));
    }
    // Counted before sending, so a send that fails is in the traffic figures too.
    CountSentMessage(size, static_cast<size_t>(s.headerSize));
    const uint32_t sendFlags = (flags & kSendGuaranteed) ? platform::kNetSendGuaranteed : 0;
    return ToHResult(dp->Send(fromId, toId, sendFlags, std::span<const uint8_t>(data, size)));
}

namespace {

void PutU32(uint8_t* at, uint32_t value) {
    // Low byte first whatever the machine's own order: 0x0102 becomes 02 01 00 00.
    for (size_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void NoteSessionEvent(const platform::NetEvent& event, uint32_t localId) {
    switch (event.type) {
        case platform::NetEventType::Message:
            return;
        case platform::NetEventType::PlayerJoined:
            Note("player \"%.32s\" (%08x) joined", event.name.c_str(), event.player);
            return;
        case platform::NetEventType::PlayerLeft:
            Note("player \"%.32s\" (%08x) left", event.name.c_str(), event.player);
            return;
        case platform::NetEventType::SessionLost:
            Note("the session was lost");
            return;
        case platform::NetEventType::NewHost:
            if (event.player == localId) Note("this machine is the host now");
            return;
    }
}

// The size the traffic report counts for each system message.
uint32_t ReportedSystemSize(uint32_t type) {
    // These figures are for the report and differ from the bytes ReceiveNetMessage writes: a
    // departure counts 52 though 12 are written, an arrival counts 0.
    switch (type) {
        case kSysDestroyPlayerOrGroup: return 52;
        case kSysSessionLost:
        case kSysHost: return 4;
        default: return 0;
    }
}

}  // namespace

HRESULT ReceiveNetMessage(platform::NetSessions* dp, uint32_t* fromId, uint32_t* toId, uint32_t flags,
                          uint8_t*& buffer, uint32_t& size) {
    // Takes one event and gives it the form of a DirectPlay message. Player messages pass through;
    // joins, departures, a lost session and a change of host are written into the buffer as system
    // messages. An empty queue comes back as kNetErrorNoMessages.
    SessionState& s = State();
    if (!dp) return kNetNoInterface;
    if (!(flags & kReceiveIntoCallerBuffer)) {
        // Without the caller-buffer flag, buffer and size are pure outputs; with it, size must
        // hold the buffer's capacity on entry. On success size becomes the message's length.
        buffer = s.receiveBuffer;
        size = static_cast<uint32_t>(kNetReceiveBufferSize);
    }
    if (!buffer) return kNetInvalidArg;
    const std::span<uint8_t> out(buffer, size);
    for (;;) {
        platform::NetEvent event;
        const platform::NetResult result = dp->Receive(event, out);
        if (result != platform::NetResult::Ok) {
            if (result == platform::NetResult::BufferTooSmall) size = static_cast<uint32_t>(event.size);
            return ToHResult(result);
        }
        uint32_t from = kSystemPlayerId, to = dp->LocalId(), written = 0, type = 0;
        switch (event.type) {
            case platform::NetEventType::Message:
                from = event.from;
                to = event.to;
                written = static_cast<uint32_t>(event.size);
                break;
            case platform::NetEventType::PlayerJoined:
            case platform::NetEventType::PlayerLeft: {
                const bool joined = event.type == platform::NetEventType::PlayerJoined;
                type = joined ? kSysCreatePlayerOrGroup : kSysDestroyPlayerOrGroup;
                written = joined ? static_cast<uint32_t>(12 + kSysNameField) : 12;
                if (size < written) return kNetErrorBufferTooSmall;
                // The type stands at byte 0, the player type at 4, the id at 8 and, for a join,
                // the name from 12 on.
                PutU32(buffer, type);
                PutU32(buffer + 4, kSysPlayerTypePlayer);
                PutU32(buffer + 8, event.player);
                if (joined) {
                    std::memset(buffer + 12, 0, kSysNameField);
                    // At most one byte less than the field is copied, so the zeroes above always
                    // leave a terminator.
                    std::memcpy(buffer + 12, event.name.data(), std::min(event.name.size(), kSysNameField - 1));
                }
                break;
            }
            case platform::NetEventType::SessionLost:
            case platform::NetEventType::NewHost:
                // Only the machine that takes over hears that there is a new host.
                if (event.type == platform::NetEventType::NewHost && event.player != dp->LocalId()) continue;
                type = event.type == platform::NetEventType::SessionLost ? kSysSessionLost : kSysHost;
                written = 4;
                if (size < written) return kNetErrorBufferTooSmall;
                PutU32(buffer, type);
                break;
        }
        NoteSessionEvent(event, dp->LocalId());
        if (fromId) *fromId = from;
        if (toId) *toId = to;
        size = written;
        if (from == kSystemPlayerId) CountSystemMessage(ReportedSystemSize(type));
        return kNetOk;
    }
}

// ---- The session description and players ----

int32_t GetSessionDescription(platform::NetSessionDesc* desc, char* name) {
    SessionState& s = State();
    if (!s.glpDP || !desc || !name) return 0;
    if (s.glpDP->GetSessionDesc(*desc) != platform::NetResult::Ok) return 0;
    CopyText(name, kSessionNameSize, desc->name);
    return 1;
}

HRESULT GetSessionDescriptionCopy(platform::NetSessions* dp, platform::NetSessionDesc& copy) {
    if (!dp) return kNetNoInterface;
    return ToHResult(dp->GetSessionDesc(copy));
}

int32_t UpdateLobbySessionDescription(int32_t gameType, int32_t levelNumber) {
    SessionState& s = State();
    platform::NetSessionDesc desc;
    // Starts from the current description, so flags and the player limit are kept. A null
    // connection fails here, which makes the later use of glpDP valid.
    if (GetSessionDescriptionCopy(s.glpDP, desc) != kNetOk) return 0;
    desc.name = frontend::GetCustomLevelName(levelNumber, gameType);
    const uint32_t level = desc.name.empty() ? static_cast<uint32_t>(levelNumber) & 0xFF : kCustomLevelNumber;
    // The lobby bit keeps the word from being 0, which JoinLobbySession reads as not yet
    // described, even for game type 0 and level 0.
    desc.user[1] = (static_cast<uint32_t>(gameType) << 8) | level | kLobbySessionBit;
    const bool tagged = GetNetGameSettings().taggedSession != 0;
    desc.user[0] = tagged ? kTaggedSessionWord : kPlainSessionWord;
    desc.user[3] = tagged ? kSessionTag : 0;
    return s.glpDP->SetSessionDesc(desc) == platform::NetResult::Ok ? 1 : 0;
}

HRESULT DestroyNetworkPlayerOf(platform::NetSessions* dp, uint32_t id) {
    if (!dp) return kNetFail;
    return ToHResult(dp->DestroyPlayer(id));
}

HRESULT DestroyNetworkPlayer(uint32_t id) {
    return DestroyNetworkPlayerOf(State().glpDP, id);
}

HRESULT GetPlayerAddressData(platform::NetSessions* dp, uint32_t id, std::string& address) {
    address.clear();
    if (!dp) return kNetNoInterface;
    std::string text;
    const platform::NetResult result = dp->GetPlayerAddress(id, text);
    if (result != platform::NetResult::Ok) return ToHResult(result);
    uint8_t head[6];
    // Builds one address element: a 4-byte kind and a 2-byte length, both low byte first, then the
    // text without a terminator. A text of 8 characters gets the head 01 00 00 00 08 00 and makes
    // 14 bytes.
    PutU32(head, kAddressINet);
    head[4] = static_cast<uint8_t>(text.size());
    head[5] = static_cast<uint8_t>(text.size() >> 8);
    address.assign(reinterpret_cast<const char*>(head), sizeof head);
    address += text;
    return kNetOk;
}

HRESULT GetAddressINetText(const uint8_t* address, size_t addressSize, char* text, size_t capacity) {
    if (!address || !text || capacity == 0) return kNetInvalidArg;
    text[0] = 0;
    size_t at = 0;
    // The offset moves only by amounts checked against what is left, so the subtraction cannot
    // wrap. A tail shorter than a 6-byte head ends the search.
    while (addressSize - at >= 6) {
        const uint32_t kind = address[at] | address[at + 1] << 8 | address[at + 2] << 16 |
                              static_cast<uint32_t>(address[at + 3]) << 24;
        const size_t length = address[at + 4] | address[at + 5] << 8;
        at += 6;
        if (length > addressSize - at) return kNetInvalidArg;
        if (kind == kAddressINet) {
            // A text too long for the buffer is cut and still reported as kNetOk.
            const size_t copied = std::min(length, capacity - 1);
            std::memcpy(text, address + at, copied);
            text[copied] = 0;
            return kNetOk;
        }
        at += length;
    }
    return kNetInvalidArg;
}

int32_t GetDirectPlayCaps(std::array<uint8_t, kDirectPlayCapsSize>& caps) {
    // Reports success with the whole block zero, whether or not a connection is open.
    caps.fill(0);
    return kNetOk;
}

std::span<const NetResultName> DirectPlayResultNames() {
    return {};
}

void ResetSessionLayer() {
    // Closed first, because the fresh state would drop the pointer without closing the session.
    // Only the selected machine's state is reset.
    ReleaseSessionObject();
    State() = SessionState{};
}

}  // namespace kov::net

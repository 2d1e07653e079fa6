// The game's session layer over the in-memory network: this process is one machine (its peer is the
// installed network), the other machines are peers driven through the platform interface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/multiplayer_levels_test_seam.h"
#include "frontend/user_profiles.h"
#include "net/net_messages.h"
#include "net/net_game_settings.h"
#include "net/network_game.h"
#include "net/session.h"
#include "platform/headless/memory_network.h"
#include "shell/core/call_log.h"
#include "shell/keys.h"
#include "shell/shell_test_seam.h"
#include "world/game_options.h"
#include "world/game_state.h"

namespace kov::net {
namespace {

using platform::NetSessionDesc;

// Reads a little-endian word byte by byte, so the buffer needs no alignment. The top byte is made
// unsigned before its shift, since a value of 128 or more shifted by 24 does not fit a signed int.
// The caller must have checked that four bytes are there.
uint32_t U32At(const uint8_t* at) {
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// The four user words carry what the menus read: word 1 the version, the low byte of word 2 the
// level, word 4 the tag in its high half and the protocol level in its low half. Word 3 stays 0.
NetSessionDesc GameDesc(const std::string& name, uint32_t word1, uint32_t word2, uint32_t word4, int32_t current = 1,
                        int32_t max = 8) {
    NetSessionDesc desc;
    desc.application = ApplicationGuid();
    desc.flags = kSessionCreateFlags;
    desc.name = name;
    desc.currentPlayers = current;
    desc.maxPlayers = max;
    desc.user = {word1, word2, 0, word4};
    // The instance comes from the level byte and the name's length, so sessions that a test must
    // tell apart have to differ in one of them. "caves:mine" on level 100 gives bytes 100 and 10,
    // "lost:mine" gives 100 and 9.
    desc.instance.bytes[0] = static_cast<uint8_t>(word2);
    desc.instance.bytes[1] = static_cast<uint8_t>(name.size());
    return desc;
}

// A network that answers every query with the sessions a test lists.
class ListedSessions final : public platform::NetSessions {
public:
    // Changed by the test between two searches; the next search answers with what is here then.
    std::vector<NetSessionDesc> sessions;

    bool Available() const override { return true; }
    platform::NetResult Initialise(std::string_view) override { return platform::NetResult::Ok; }
    void Close() override {}
    // Replaces the caller's list and ignores the application and the wait, so the answer is there
    // when the call returns. The in-memory network's answers need time to pass first.
    platform::NetResult FindSessions(const platform::NetGuid&, uint32_t, std::vector<NetSessionDesc>& found) override {
        found = sessions;
        return platform::NetResult::Ok;
    }
    // From here on the network can only be searched: hosting, joining, players and sending are
    // refused, and receiving finds nothing.
    platform::NetResult Host(const NetSessionDesc&) override { return platform::NetResult::Unavailable; }
    platform::NetResult Join(const platform::NetGuid&, uint32_t) override { return platform::NetResult::Unavailable; }
    platform::NetResult GetSessionDesc(NetSessionDesc&) override { return platform::NetResult::NoSession; }
    platform::NetResult SetSessionDesc(const NetSessionDesc&) override { return platform::NetResult::NoSession; }
    platform::NetResult CreatePlayer(std::string_view, platform::NetPlayerId&) override {
        return platform::NetResult::NoSession;
    }
    platform::NetResult DestroyPlayer(platform::NetPlayerId) override { return platform::NetResult::NoSession; }
    platform::NetResult GetPlayerAddress(platform::NetPlayerId, std::string&) override {
        return platform::NetResult::NoSession;
    }
    platform::NetResult GetPlayerName(platform::NetPlayerId, std::string&) override {
        return platform::NetResult::NoSession;
    }
    platform::NetPlayerId LocalId() const override { return 0; }
    platform::NetPlayerId HostId() const override { return 0; }
    std::vector<platform::NetPlayerId> Players() const override { return {}; }
    platform::NetResult Send(platform::NetPlayerId, platform::NetPlayerId, uint32_t, std::span<const uint8_t>) override {
        return platform::NetResult::NoSession;
    }
    platform::NetResult Receive(platform::NetEvent&, std::span<uint8_t>) override { return platform::NetResult::NoMessage; }
    void Pump(uint32_t) override {}
};

// Holds the in-memory network and makes the game one of its peers. The network lives in the
// fixture, so the session layer has to let go of its peer before the fixture ends.
class SessionLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // State left by an earlier test goes first: services, keys, game state and custom levels
        // are global. Only then is this test's peer installed.
        ResetNetServices();
        shell::ResetKeyTables();
        world::GameState() = world::GameStateRecord{};
        frontend::SetCustomLevelsForTesting({});
        for (int i = 0; i < 4; ++i) net.AddPeer();
        previous = platform::InstallNetwork(&net.Peer(kGame));
    }
    void TearDown() override {
        // The services are reset while their peer is still installed and alive; the network that
        // was there before is put back afterwards.
        ResetNetServices();
        platform::InstallNetwork(previous);
        frontend::SetCustomLevelsForTesting({});
    }

    // Another machine hosts a session with the game's application and these user words.
    platform::NetPlayerId HostOther(size_t peer, const NetSessionDesc& desc) {
        // The checks are EXPECT, not ASSERT, because a fatal one needs a function that returns
        // void. The id returned is that of the host's player, which tests compare with senders and
        // with leaving players.
        platform::NetSessions& host = net.Peer(peer);
        EXPECT_EQ(host.Initialise(""), platform::NetResult::Ok);
        EXPECT_EQ(host.Host(desc), platform::NetResult::Ok);
        platform::NetPlayerId id = 0;
        EXPECT_EQ(host.CreatePlayer("other", id), platform::NetResult::Ok);
        return id;
    }

    // Another machine joins the one session there is, through the platform interface.
    static void JoinOther(platform::NetSessions& other) {
        // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop as well. It makes no player; a test that wants one calls CreatePlayer itself.
        ASSERT_EQ(other.Initialise(""), platform::NetResult::Ok);
        std::vector<NetSessionDesc> found;
        other.FindSessions(ApplicationGuid(), 20, found);
        ASSERT_EQ(found.size(), 1u);
        ASSERT_EQ(other.Join(found[0].instance, 1000), platform::NetResult::Ok);
    }

    // The next message the game receives, system messages included.
    HRESULT Receive(uint32_t& from, std::vector<uint8_t>& bytes) {
        // With flags 0 the layer supplies the buffer and its size, so both start empty. The bytes
        // are copied out on success only; on an error the caller's vector keeps what it had.
        uint8_t* buffer = nullptr;
        uint32_t size = 0, to = 0;
        const HRESULT result = ReceiveNetMessage(DirectPlayInterface(), &from, &to, 0, buffer, size);
        if (result == kNetOk) bytes.assign(buffer, buffer + size);
        return result;
    }

    static constexpr size_t kGame = 1;
    platform::MemoryNetwork net{5};
    platform::NetSessions* previous = nullptr;
};

// Each row is one session found on the network, with the menu line, the joinable mark, the
// protocol level and the level number it must give.
TEST_F(SessionLayerTest, ListsSessionsAsTheMenusShowThem) {
    frontend::SetCustomLevelsForTesting({"caves"});
    struct Row {
        NetSessionDesc desc;
        const char* text;  // nullptr: not listed
        int32_t joinable;
        int32_t protocolLevel;
        uint8_t level;
    };
    // The version shown is word 1 divided by 100, plus 1: 250 gives 3.50. The largest word gives
    // 42949673.95, so the 1 must not be added to the word itself, which would wrap to 0. A session
    // of another version keeps level number 0, whatever its word 2 says. "tagged" has version
    // words that pass, but with 8 of 8 players it cannot be joined. Level 100 means a custom level
    // named before the colon: "caves" is known and becomes level 14, while "lost" and a name
    // without a colon are left out.
    const Row rows[] = {
        {GameDesc("plain", 100, (1 << 8) | 3, 0, 2, 8), "plain (2/8)", 1, 0, 3},
        {GameDesc("tagged", 999, 5, 0x55B90004, 8, 8), "tagged (8/8) M4", 0, 4, 5},
        {GameDesc("bad tag", 999, 5, 0x55B90000), nullptr, 0, 0, 0},
        {GameDesc("old", 250, 5, 0), "old (V 3.50)", 0, 0, 0},
        {GameDesc("future", 999, 5, 0x55B90005), "future (1/8) M5", 0, 5, 0},
        {GameDesc("caves:mine", 100, 100, 0), "mine (1/8)", 1, 0, 14},
        {GameDesc("lost:mine", 100, 100, 0), nullptr, 0, 0, 0},
        {GameDesc("nocolon", 100, 100, 0), nullptr, 0, 0, 0},
        {GameDesc("unknown level", 100, 40, 0), nullptr, 0, 0, 0},
        {GameDesc(std::string(300, 'x'), 100, 2, 0), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 1, 0, 2},
        {GameDesc("huge version", 0xFFFFFFFF, 2, 0), "huge version (V 42949673.95)", 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.desc.name.substr(0, 20));
        ResetSessionLayer();
        // The answer 1 asks the enumeration to go on, and a session that is left out gives it too.
        // Only the count tells whether the session was listed.
        EXPECT_EQ(AddSessionToList(&row.desc, 0), 1);
        ASSERT_EQ(SessionCount(), row.text ? 1 : 0);
        if (!row.text) continue;
        const SessionListEntry& entry = SessionList()[0];
        // The expected text is cut to the field as well. For the name of 300 letters that leaves
        // only letters, since the player count no longer fits.
        EXPECT_EQ(std::string(entry.text), std::string(row.text).substr(0, kSessionTextSize - 1));
        EXPECT_EQ(entry.joinable, row.joinable);
        EXPECT_EQ(entry.protocolLevel, row.protocolLevel);
        EXPECT_EQ(entry.levelNumber, row.level);
    }
    // Ten at most, and the end of an enumeration stops it.
    ResetSessionLayer();
    const NetSessionDesc plain = GameDesc("p", 100, 1, 0);
    // The ten descriptions are identical, instance included, and each takes a place: adding does
    // not look for duplicates.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(AddSessionToList(&plain, 0), 1);
    EXPECT_EQ(AddSessionToList(&plain, 0), 0);
    EXPECT_EQ(SessionCount(), 10);
    EXPECT_EQ(AddSessionToList(&plain, 1), 0);
}

// RefreshSessionList answers 1 when the list changed and 0 when it did not, and moves the
// selection to where the selected session now stands.
TEST_F(SessionLayerTest, ARefreshedListKeepsTheSelectedSession) {
    ListedSessions listed;
    // The listed network is a local of this test, so the fixture's peer has to be back in place
    // before the test returns.
    platform::InstallNetwork(&listed);
    listed.sessions = {GameDesc("a", 100, 1, 0), GameDesc("bb", 100, 2, 0), GameDesc("ccc", 100, 3, 0)};
    ASSERT_EQ(FindNetworkSessions(), 3);
    int32_t selection = 1;
    EXPECT_EQ(RefreshSessionList(selection), 0);
    EXPECT_EQ(selection, 1);
    // The order becomes ccc, bb, a. The list has changed, but "bb" is still in the middle, so the
    // selection stays 1.
    std::swap(listed.sessions[0], listed.sessions[2]);
    EXPECT_EQ(RefreshSessionList(selection), 1);
    EXPECT_EQ(selection, 1);
    selection = 0;  // "ccc", now last
    std::swap(listed.sessions[0], listed.sessions[2]);
    EXPECT_EQ(RefreshSessionList(selection), 1);
    EXPECT_EQ(selection, 2);
    // The selected "ccc" is removed, leaving a and bb. With nothing to follow, the selection falls
    // back to the first entry.
    listed.sessions.pop_back();
    EXPECT_EQ(RefreshSessionList(selection), 1);
    EXPECT_EQ(selection, 0);  // it is gone
    EXPECT_STREQ(SessionList()[1].text, "bb (1/8)");
    ResetSessionLayer();  // lets go of the listed network before it goes
    platform::InstallNetwork(&net.Peer(kGame));
}

// The answer -1 accepts a session, and only then is the level written. Version 999 needs 0x55B9 in
// the high half of word 4 and a level other than 0 in the low half: 0x55B90001 gives level 1,
// 0x55B90000 is refused. Version 100 needs no tag and gives level 0.
TEST_F(SessionLayerTest, ChecksTheSessionVersion) {
    struct Row {
        uint32_t word1, word4;
        int32_t answer, level;
    };
    const Row rows[] = {{100, 0, -1, 0}, {999, 0x55B90004, -1, 4}, {999, 0x55B90001, -1, 1},
                        {999, 0x55B90000, 0, -7}, {999, 0x12340004, 0, -7}, {250, 0, 2, -7}};
    for (const Row& row : rows) {
        // A value no session can give, so a level that was written shows apart from one left
        // alone.
        int32_t level = -7;
        EXPECT_EQ(CheckSessionVersion(row.word1, row.word4, level), row.answer) << row.word1 << " " << row.word4;
        EXPECT_EQ(level, row.level);
    }
}

// One session from search to close: two hosts answer, one is joined, messages go both ways, and
// then its host leaves.
TEST_F(SessionLayerTest, FindsJoinsAndHearsTheHost) {
    const platform::NetPlayerId hostId = HostOther(0, GameDesc("arena", 100, (2 << 8) | 4, 0));
    HostOther(2, GameDesc("other version", 300, 1, 0));
    net.Advance(10);
    EXPECT_EQ(DetectNetworkProviders(), kNetOk);
    EXPECT_EQ(GetNetGameSettings().providersPresent, kProviderTcpIpPresent);
    EXPECT_EQ(FindNetworkSessions(), 0);  // the answers come in while the menus wait
    net.Advance(20);
    int32_t selection = 0;
    EXPECT_EQ(RefreshSessionList(selection), 1);
    ASSERT_EQ(SessionCount(), 2);
    // The two answers may be listed in either order, so the entry is found by its name and the
    // other one is 1 minus its index.
    const int32_t arena = std::strncmp(SessionList()[0].text, "arena", 5) == 0 ? 0 : 1;
    EXPECT_STREQ(SessionList()[arena].text, "arena (1/8)");
    // An entry marked not joinable is refused, and so is index 7 in a list of two. Neither attempt
    // keeps the valid join below from working.
    EXPECT_EQ(JoinNetworkSession(1 - arena, "me"), 0);  // another version
    EXPECT_EQ(JoinNetworkSession(7, "me"), 0);

    shell::EnableServiceCallLog(true);
    shell::TakeServiceCalls();
    ASSERT_EQ(JoinNetworkSession(arena, "a player name too long"), 1);
    EXPECT_EQ(world::GameState().NetworkMode, world::kNetworkModeClient);
    EXPECT_EQ(GetNetGameSettings().levelNumber, 4);
    EXPECT_EQ(GetNetGameSettings().lobbyJoinStatus, kLobbyJoinAccepted);
    // In this session each message starts with 8 bytes, the check value and then the sequence
    // number, four each. The send buffer therefore starts at position 8 below.
    EXPECT_EQ(ExtendedHeaderSize(), 8);
    EXPECT_STREQ(LocalNetPlayerName().shortName, "a player nam");  // 12 characters
    EXPECT_NE(LocalNetPlayerId(), 0u);
    // A client in set-up that waits for the host's description, sending every frame.
    EXPECT_EQ(GetNetGameSettings().netState, 1);
    EXPECT_NE(GetNetGameSettings().clientFlags & kClientAwaitsDescription, 0);
    EXPECT_EQ(GetNetGameData().sendInterval, 0);
    EXPECT_EQ(NetSendBuffer().position, 8u);  // emptied down to the session's header

    // The host hears the new player as a system message; the game hears the host's messages.
    net.Advance(20);
    platform::NetEvent event;
    std::vector<uint8_t> buffer(3072);
    ASSERT_EQ(net.Peer(0).Receive(event, buffer), platform::NetResult::Ok);
    EXPECT_EQ(event.type, platform::NetEventType::PlayerJoined);
    EXPECT_EQ(event.name, "a player nam");
    // Eight header bytes and one of payload. The game's receive returns the header too, so all
    // nine are compared.
    const uint8_t hello[] = {0, 0, 0, 0, 0, 0, 0, 0, 42};
    ASSERT_EQ(net.Peer(0).Send(hostId, platform::kNetAllPlayers, platform::kNetSendGuaranteed, hello),
              platform::NetResult::Ok);
    net.Advance(20);
    uint32_t from = 7;
    std::vector<uint8_t> got;
    ASSERT_EQ(Receive(from, got), kNetOk);
    EXPECT_EQ(from, hostId);
    EXPECT_EQ(got, std::vector<uint8_t>(std::begin(hello), std::end(hello)));
    EXPECT_EQ(Receive(from, got), kNetErrorNoMessages);

    // Sent with the header on: its sequence number is 1, its check value what the buffer held.
    uint8_t message[12] = {9, 9, 9, 9, 0, 0, 0, 0, 1, 2, 3, 4};
    ASSERT_EQ(SendNetMessage(DirectPlayInterface(), LocalNetPlayerId(), kAllPlayersId, 0, message, 12), kNetOk);
    net.Advance(20);
    ASSERT_EQ(net.Peer(0).Receive(event, buffer), platform::NetResult::Ok);
    EXPECT_EQ(event.from, LocalNetPlayerId());
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 12),
              (std::vector<uint8_t>{9, 9, 9, 9, 1, 0, 0, 0, 1, 2, 3, 4}));
    // One byte over the receive buffer's size is refused when sending, as a receiver with that
    // buffer could not take it.
    std::vector<uint8_t> tooBig(kNetReceiveBufferSize + 1);
    EXPECT_EQ(SendNetMessage(DirectPlayInterface(), LocalNetPlayerId(), kAllPlayersId, 0, tooBig.data(),
                             static_cast<uint32_t>(tooBig.size())),
              kNetErrorTooBig);

    // The host leaves: the game hears it go, and that it is the host now.
    net.Peer(0).Close();
    // The game learns of the departure only after network time has passed. Two system messages
    // follow in this order: the player that left, with its id at offset 8, then the change of
    // host.
    net.Advance(100);
    ASSERT_EQ(Receive(from, got), kNetOk);
    EXPECT_EQ(from, kSystemPlayerId);
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(U32At(got.data()), kSysDestroyPlayerOrGroup);
    EXPECT_EQ(U32At(got.data() + 8), hostId);
    ASSERT_EQ(Receive(from, got), kNetOk);
    EXPECT_EQ(U32At(got.data()), kSysHost);
    EXPECT_EQ(CloseNetworkSession(), 1);
    EXPECT_EQ(DirectPlayInterface(), nullptr);
}

// Three machines: when the host leaves, the one that joined before this one takes over, and this one is
// told only that the host's player left, never that it is the host now.
TEST_F(SessionLayerTest, AThirdMachineIsNotToldItHostsWhenAnEarlierOneTakesOver) {
    const platform::NetPlayerId hostId = HostOther(0, GameDesc("arena", 100, (2 << 8) | 4, 0));
    platform::NetSessions& earlier = net.Peer(2);
    ASSERT_NO_FATAL_FAILURE(JoinOther(earlier));
    platform::NetPlayerId earlierPlayer = 0;
    ASSERT_EQ(earlier.CreatePlayer("earlier", earlierPlayer), platform::NetResult::Ok);
    net.Advance(20);

    // The first search only asks and the refresh after the wait lists the answer. This machine
    // joins after the earlier one, and that order decides who takes over.
    FindNetworkSessions();
    net.Advance(20);
    int32_t selection = 0;
    RefreshSessionList(selection);
    ASSERT_EQ(SessionCount(), 1);
    ASSERT_EQ(JoinNetworkSession(0, "me"), 1);
    net.Advance(20);
    uint32_t from = 0;
    std::vector<uint8_t> got;
    // Empties the queue of what joining brought, so that the list below holds only what follows
    // the host's departure.
    while (Receive(from, got) == kNetOk) {
    }

    net.Peer(0).Close();
    net.Advance(100);
    std::vector<uint32_t> system;
    while (Receive(from, got) == kNetOk) {
        ASSERT_EQ(from, kSystemPlayerId);
        ASSERT_GE(got.size(), 4u);
        system.push_back(U32At(got.data()));
        if (system.back() == kSysDestroyPlayerOrGroup) {
            EXPECT_EQ(U32At(got.data() + 8), hostId);
        }
    }
    // The whole list is compared, so a kSysHost message would fail here as a second entry.
    EXPECT_EQ(system, std::vector<uint32_t>{kSysDestroyPlayerOrGroup});
    // Both that are left agree on who hosts now.
    EXPECT_EQ(earlier.HostId(), earlier.LocalId());
    EXPECT_EQ(net.Peer(kGame).HostId(), earlier.LocalId());
    EXPECT_EQ(CloseNetworkSession(), 1);
}

// The low-level join tells a full session from a locked one by its error; the menus' join answers
// 0 for both.
TEST_F(SessionLayerTest, ALockedOrFullSessionIsNotJoined) {
    NetSessionDesc desc = GameDesc("arena", 100, 2, 0);
    desc.maxPlayers = 2;
    HostOther(0, desc);
    platform::NetSessions& other = net.Peer(2);
    // The second machine has joined but made no player, and with the host it already fills the
    // session of two.
    ASSERT_NO_FATAL_FAILURE(JoinOther(other));

    FindNetworkSessions();
    net.Advance(20);
    EnumerateNetworkSessions();
    ASSERT_EQ(SessionCount(), 1);
    EXPECT_EQ(JoinDirectPlaySession(SessionList()[0].instance), kNetErrorSessionFull);
    EXPECT_EQ(JoinNetworkSession(0, "me"), 0);

    // The place is freed first; otherwise the full session could hide the error for the locked
    // one.
    other.Close();
    net.Advance(20);
    // The current description is read, changed and written back, so the lock is the only thing
    // that differs.
    NetSessionDesc locked;
    ASSERT_EQ(net.Peer(0).GetSessionDesc(locked), platform::NetResult::Ok);
    locked.flags |= platform::kNetSessionJoinDisabled;
    ASSERT_EQ(net.Peer(0).SetSessionDesc(locked), platform::NetResult::Ok);
    // The search is repeated after a wait, and the join is tried on the entry the second call
    // lists.
    EnumerateNetworkSessions();
    net.Advance(600);
    EnumerateNetworkSessions();
    ASSERT_EQ(SessionCount(), 1);
    EXPECT_EQ(JoinDirectPlaySession(SessionList()[0].instance), kNetErrorSessionLocked);
    EXPECT_EQ(JoinNetworkSession(0, "me"), 0);
    EXPECT_EQ(LocalNetPlayerId(), 0u);
}

// A tagged session on custom level 14. The session words turn that into level byte 100, with the
// level's name put before the session's.
TEST_F(SessionLayerTest, HostsASessionThatOthersFindWithTheGamesWords) {
    frontend::SetCustomLevelsForTesting({"caves"});
    GetNetGameSettings().taggedSession = 1;
    ASSERT_EQ(HostNetworkSession("host", std::string(200, 's').c_str(), 0, 3, 14), 1);
    EXPECT_EQ(world::GameState().NetworkMode, world::kNetworkModeHost);
    EXPECT_EQ(GetNetGameSettings().NetProtocolLevel, 4);
    EXPECT_EQ(ExtendedHeaderSize(), 0);
    platform::NetSessions& finder = net.Peer(0);
    ASSERT_EQ(finder.Initialise(""), platform::NetResult::Ok);
    std::vector<NetSessionDesc> found;
    finder.FindSessions(ApplicationGuid(), 20, found);
    ASSERT_EQ(found.size(), 1u);
    // Word 1 is 999 and word 4 carries the tag with level 4, because the session is tagged. Word 2
    // is 3 times 256 plus 100: the 3 passed when hosting and the mark of a custom level.
    EXPECT_EQ(found[0].user, (std::array<uint32_t, 4>{999, (3u << 8) | 100u, 0, 0x55B90004}));
    // The level name and its colon count towards the limit, so the 200 letters of the session name
    // are cut to what is left.
    EXPECT_EQ(found[0].name.size(), kCustomSessionNameLength);
    EXPECT_EQ(found[0].name.substr(0, 6), "caves:");
    EXPECT_EQ(found[0].flags, kSessionCreateFlags);
    EXPECT_EQ(found[0].maxPlayers, 8);
    EXPECT_EQ(found[0].currentPlayers, 1);

    // The joiner's player reaches the game as a created-player message with its name.
    ASSERT_EQ(finder.Join(found[0].instance, 1000), platform::NetResult::Ok);
    platform::NetPlayerId id = 0;
    ASSERT_EQ(finder.CreatePlayer("visitor", id), platform::NetResult::Ok);
    net.Advance(20);
    shell::EnableServiceCallLog(true);
    shell::TakeServiceCalls();
    uint32_t from = 1;
    std::vector<uint8_t> got;
    ASSERT_EQ(Receive(from, got), kNetOk);
    EXPECT_EQ(from, kSystemPlayerId);
    // The name has a field of fixed size after the three words, so the message is equally long for
    // a short name and ends its text with a zero.
    ASSERT_EQ(got.size(), 12 + kSysNameField);
    EXPECT_EQ(U32At(got.data()), kSysCreatePlayerOrGroup);
    EXPECT_EQ(U32At(got.data() + 4), kSysPlayerTypePlayer);
    EXPECT_EQ(U32At(got.data() + 8), id);
    EXPECT_STREQ(reinterpret_cast<const char*>(got.data() + 12), "visitor");

    std::string address;
    EXPECT_EQ(GetPlayerAddressData(DirectPlayInterface(), id, address), kNetOk);
    char text[20];
    EXPECT_EQ(GetAddressINetText(reinterpret_cast<const uint8_t*>(address.data()), address.size(), text, sizeof text),
              kNetOk);
    EXPECT_STREQ(text, "10.0.0.1");
    // A cut address, and one cut to a small capacity.
    EXPECT_EQ(GetAddressINetText(reinterpret_cast<const uint8_t*>(address.data()), address.size() - 1, text, 20),
              kNetInvalidArg);
    // A capacity of 4 holds three characters and the closing zero. A short buffer cuts the text
    // and still succeeds, while a cut address is an error.
    EXPECT_EQ(GetAddressINetText(reinterpret_cast<const uint8_t*>(address.data()), address.size(), text, 4), kNetOk);
    EXPECT_STREQ(text, "10.");

    // A message over the limit is refused, the next one is read.
    const std::vector<uint8_t> payload = {0, 0, 0, 0, 0, 0, 0, 0, 5};
    ASSERT_EQ(finder.Send(id, platform::kNetAllPlayers, platform::kNetSendGuaranteed, std::vector<uint8_t>(2000, 1)),
              platform::NetResult::Ok);
    ASSERT_EQ(finder.Send(id, platform::kNetAllPlayers, platform::kNetSendGuaranteed, payload), platform::NetResult::Ok);
    net.Advance(20);
    uint8_t small[100];
    uint8_t* into = small;
    // The size goes in as the room there is, 100, and comes back as the room the message needs,
    // 2000.
    uint32_t size = sizeof small, to = 0;
    EXPECT_EQ(ReceiveNetMessage(DirectPlayInterface(), &from, &to, kReceiveIntoCallerBuffer, into, size),
              kNetErrorBufferTooSmall);
    EXPECT_EQ(size, 2000u);
    // The game reads it (no header in this session): its zeros begin a game description cut short.
    ReadNetworkMessages();
    EXPECT_EQ(NetRefusalCount(NetMT_GameDescription), 1);
    EndNetworkGame();
    CloseNetworkSession();
}

// Cut to its 15 characters, "192.168.1.10:28155" would be port 28 of that machine.
TEST_F(SessionLayerTest, AJoinAddressLongerThanItsFieldIsRefused) {
    // Exactly 15 characters, the longest address that fits. The next one has 18; refusing it
    // leaves the earlier address in place, and an empty one clears it.
    EXPECT_EQ(SetNetJoinAddress("127.0.0.1:28150"), 1);
    EXPECT_STREQ(NetJoinAddress(), "127.0.0.1:28150");
    EXPECT_EQ(SetNetJoinAddress("192.168.1.10:28155"), 0);
    EXPECT_STREQ(NetJoinAddress(), "127.0.0.1:28150");
    EXPECT_EQ(SetNetJoinAddress(""), 1);
    EXPECT_STREQ(NetJoinAddress(), "");
}

TEST_F(SessionLayerTest, ALobbyLaunchHostsOrJoinsFromTheCommandLine) {
    // "-client" with nothing to join fails; the entry point then ends the program.
    SetNetJoinAddress("");
    EXPECT_EQ(ConnectFromLobby(), 0);
    EXPECT_EQ(DirectPlayInterface(), nullptr);
    EXPECT_STREQ(LobbyConnectFailure(), "no session answered on the local network (by broadcast) within 10 s");
}

// The lobby join is called again and again: it waits for the level in word 2, then makes the
// player, then waits for the game description.
TEST_F(SessionLayerTest, ALobbyJoinWaitsForTheHostsDescription) {
    NetSessionDesc desc = GameDesc("lobby", 100, 0, 0);
    HostOther(0, desc);
    net.Advance(5);
    ASSERT_EQ(ConnectFromLobby(), 1);  // finds it on the local network and joins
    ASSERT_NE(DirectPlayInterface(), nullptr);
    EXPECT_EQ(JoinLobbySession("me"), kJoinWaiting);  // user word 2 still 0
    EXPECT_EQ(LocalNetPlayerId(), 0u);

    // As the lobby host's menus set it: a built-in level, so no level name.
    desc.name.clear();
    // The lobby bit is set beside the level, and the level must still be read as 6.
    desc.user[1] = (1u << 8) | 6u | kLobbySessionBit;
    ASSERT_EQ(net.Peer(0).SetSessionDesc(desc), platform::NetResult::Ok);
    net.Advance(20);
    // The test sets and clears this flag by hand. While it is set the join keeps waiting although
    // the player exists; once it is clear the next call reports that the description arrived.
    GetNetGameSettings().clientFlags = kClientAwaitsDescription;
    EXPECT_EQ(JoinLobbySession("me"), kJoinWaiting);
    EXPECT_EQ(GetNetGameSettings().lobbyJoinStatus, kLobbyJoinAccepted);
    EXPECT_EQ(GetNetGameSettings().levelNumber, 6);
    EXPECT_NE(LocalNetPlayerId(), 0u);
    GetNetGameSettings().clientFlags = 0;
    EXPECT_EQ(JoinLobbySession("me"), kJoinDescriptionArrived);

    // Escape cancels even after the description has arrived, and the local player is gone after
    // the first call. The key stays down, so the poll reports the cancel too.
    shell::SetKeyStateForTesting(shell::KeyEscape, true, true);
    EXPECT_EQ(JoinLobbySession("me"), kJoinCancelled);
    EXPECT_EQ(LocalNetPlayerId(), 0u);
    EXPECT_EQ(PollJoinedNetworkSession(), kJoinCancelled);
    EXPECT_EQ(DirectPlayInterface(), nullptr);
}

// The 15 letters of the second name are cut to 12.
TEST_F(SessionLayerTest, ALobbyLaunchPlaysUnderTheProfilesNetworkName) {
    const struct {
        std::string profileName;
        const char* used;
    } rows[] = {{"Gunner", "Gunner"}, {"Fifteen letters", "Fifteen lett"}};  // the session keeps 12
    for (const auto& row : rows) {
        frontend::ResetUserProfiles();
        world::LiveProfileSettings().NetworkName = row.profileName;
        HostOther(0, GameDesc("lobby", 100, 0, 0));
        net.Advance(5);
        ASSERT_EQ(ConnectFromLobby(), 1);
        EXPECT_STREQ(NetPlayerNameText(), row.used);
        // Both sides close before the next row, so that its search finds only the session hosted
        // for it.
        CloseNetworkSession();
        net.Peer(0).Close();
        net.Advance(5);
    }
    // The fixture does not reset profiles, so the name set here would otherwise reach later tests.
    frontend::ResetUserProfiles();
}

}  // namespace
}  // namespace kov::net

// The host's commands: the dotted-address rules and the banned list, refusals outside a network game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/host_commands.h"
#include "player/hud_gadgets.h"
#include "shell/core/language.h"
#include "tests/net/net_game_harness.h"
#include "world/game_state.h"

namespace kov::net {
namespace {

// Checks the host's commands twice over: alone, for address parsing, the banned list and the
// refusal texts, and in a three-machine game over the in-memory network, for banning, kicking and
// rejoining. Command state, game state and the HUD are shared by the whole process, so the base
// fixture puts them back around the test. Commands act as the machine currently selected, so the
// game fixture ends its set-up on machine 1, the host. A test gives a command, reads the reply in
// the HUD's text lines, then runs frames before it counts the players left.
class HostCommandsTest : public ::testing::Test {
protected:
    HostCommandsTest() {
        // A kick is remembered outside the fixture, so one left by an earlier test would still
        // keep a machine out.
        ResetHostCommands();
        world::GameState() = world::GameStateRecord{};
        player::CreateRootGadget();
        player::RecreateHUDGadget();
    }
    ~HostCommandsTest() override {
        ResetHostCommands();
        player::ResetHUDGadgets();
        world::GameState() = world::GameStateRecord{};
    }
};

TEST_F(HostCommandsTest, ParsesDottedAddresses) {
    struct Row {
        const char* text;
        int32_t parses;
        uint32_t value;
    };
    const Row rows[] = {
        {"10.0.0.1", 1, 0x0A000001}, {"010.0.0.1", 1, 0x0A000001}, {"10.0.0.0", 1, 0x0A000000},
        {"255.254.1.2", 1, 0xFFFE0102}, {"10.0.00.1", 0, 0},      {"10.0.0", 0, 0},
        {"10.0.0.1.5", 0, 0},           {"256.0.0.1", 0, 0},       {"1a.0.0.1", 0, 0},
        {"1..0.1", 0, 0},               {"", 0, 0},                {"1000.0.0.1", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        uint32_t value = 0;
        EXPECT_EQ(ParseDottedAddress(row.text, value), row.parses);
        if (row.parses) {
            EXPECT_EQ(value, row.value);
        }
    }
    // Only the first 20 characters count: an unterminated text is not read past them.
    char unterminated[20];
    // The literal holds exactly 20 characters before its terminator, so this copy leaves the array
    // without one.
    std::memcpy(unterminated, "1.2.3.4.............", 20);
    uint32_t value = 0;
    EXPECT_EQ(ParseDottedAddress(unterminated, value), 0);
}

TEST_F(HostCommandsTest, TheBannedListHoldsEachAddressOnceAndAtMost512) {
    EXPECT_EQ(AddBannedAddress("10.0.0.1"), 1);
    EXPECT_EQ(AddBannedAddress("010.0.0.1"), 0);  // the same address
    EXPECT_EQ(AddBannedAddress("10.0.00.1"), 0);
    EXPECT_EQ(IsAddressBanned("10.0.0.1"), 1);
    EXPECT_EQ(IsAddressBanned("10.0.0.2"), 0);
    EXPECT_EQ(RemoveBannedAddress("10.0.0.1"), 1);
    EXPECT_EQ(RemoveBannedAddress("10.0.0.1"), 0);
    // The list is empty again here, so all 512 must fit. The address removed above comes back at i
    // = 1, which shows that removal really frees it.
    for (int i = 0; i < 512; ++i) {
        char text[20];
        std::snprintf(text, sizeof text, "10.0.%d.%d", i / 256, i % 256);
        ASSERT_EQ(AddBannedAddress(text), 1) << text;
    }
    EXPECT_EQ(AddBannedAddress("192.168.0.1"), 0);  // the 513th
    EXPECT_EQ(BannedAddressCount(), 512u);
    EXPECT_EQ(IsAddressBanned("10.0.1.255"), 1);
    ClearBannedAddresses();
    EXPECT_EQ(IsAddressBanned("10.0.1.255"), 0);
}

TEST_F(HostCommandsTest, TheAddressTextIsAlwaysTerminatedWithinItsTwentyBytes) {
    char text[kPlayerAddressTextSize];
    // The filler makes a missing terminator visible, since fresh stack memory might happen to hold
    // a zero.
    std::memset(text, 'x', sizeof text);
    // Even a failed call must write an empty text, so a caller that goes on to use the buffer does
    // not read old bytes.
    EXPECT_NE(GetPlayerAddress(nullptr, 5, text, sizeof text), kNetOk);
    EXPECT_EQ(text[0], 0);
    // An address element longer than the text is cut, and the text ends within its bytes.
    const std::string longAddress(40, '7');
    // The fifth byte carries the text's length, 40, and the characters follow with no terminator
    // of their own.
    std::vector<uint8_t> element = {1, 0, 0, 0, static_cast<uint8_t>(longAddress.size()), 0};
    element.insert(element.end(), longAddress.begin(), longAddress.end());
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(GetAddressINetText(element.data(), element.size(), text, sizeof text), kNetOk);
    EXPECT_EQ(strnlen(text, sizeof text), sizeof text - 1);
    EXPECT_EQ(AddBannedAddress(text), 0);  // and it is no address
}

TEST_F(HostCommandsTest, CommandsOutsideANetworkGameOrFromAClientAreRefused) {
    KICK(0);
    LOCKGAME();
    BAN(0);
    const std::string notInGame = shell::GetTextString(kTextNotInNetworkGame);
    EXPECT_EQ(player::TextReportLines(), (std::vector<std::string>{notInGame, notInGame, notInGame}));
    // A new HUD gadget starts with no lines, so the three refusals above do not count in the next
    // comparison.
    player::RecreateHUDGadget();
    world::GameState().NetworkMode = world::kNetworkModeClient;
    KICK(0);
    LOCKGAME();
    EXPECT_EQ(player::TextReportLines(),
              (std::vector<std::string>{"Only host allowed to do this", "Only host allowed to do this"}));
}

}  // namespace
}  // namespace kov::net

namespace kov::net {
namespace {

using testing::NetGameMachines;

// Machine 3 leaves its session and tries to join again; true when it joined.
bool Rejoin(NetGameMachines& m) {
    m.Select(3);
    CloseNetworkSession();
    ResetNetServices();
    // These frames let the host hear of the departure before the search for sessions begins.
    m.Steps(20);
    m.Select(3);
    FindNetworkSessions();
    for (int tries = 0; tries < 20; ++tries) {
        m.Select(3);
        EnumerateNetworkSessions();
        if (SessionCount() > 0 && JoinNetworkSession(0, "player3") == 1) break;
        m.Step();
    }
    // A successful join call is not yet admission: only the arrival of the game description
    // counts. A refused machine therefore uses up all 60 frames, 3.75 s of game time, and the
    // result is false.
    for (int frame = 0; frame < 60; ++frame) {
        m.Step();
        m.Select(3);
        if (PollJoinedNetworkSession() == kJoinDescriptionArrived) return true;
    }
    return false;
}

int32_t PlayersOnHost(NetGameMachines& m) {
    int32_t n = 0;
    // A free slot has id 0. Data(1) also leaves machine 1 selected, so whatever the caller does
    // next runs as the host.
    for (const NetPlayerSlot& slot : m.Data(1).players) n += slot.id != 0;
    return n;
}

class HostCommandsGameTest : public HostCommandsTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(machines.Host(0));
        ASSERT_TRUE(machines.JoinAll());
        machines.Steps(10);
        machines.StartLevel();
        machines.Steps(4);
        // With three players confirmed here, a later count of 2 can only mean that one was
        // removed.
        ASSERT_EQ(PlayersOnHost(machines), 3);
        machines.Select(1);
        player::RecreateHUDGadget();
    }
    // As a member of the derived class it is built after the base constructor's resets and
    // destroyed before the base destructor's.
    NetGameMachines machines{3};
};

TEST_F(HostCommandsGameTest, ABannedAddressIsRefusedWhenItRejoins) {
    BAN(2);  // the third occupied slot: machine 3
    ASSERT_FALSE(player::TextReportLines().empty());
    EXPECT_NE(player::TextReportLines().back().find("was BANNED from this game!"), std::string::npos);
    EXPECT_EQ(IsAddressBanned("10.0.0.3"), 1);
    machines.Steps(20);
    EXPECT_EQ(PlayersOnHost(machines), 2);
    EXPECT_FALSE(Rejoin(machines));
    machines.Steps(10);
    EXPECT_EQ(PlayersOnHost(machines), 2);
    machines.Select(1);
    // With machine 3 gone, the second occupied slot is machine 2.
    BAN(1);
    BAN(1);  // machine 2 is still in the table until its leaving is heard: its address is banned already
    EXPECT_EQ(player::TextReportLines().back(), "Failed to add player to banned list");
    machines.Steps(20);
    machines.Select(1);
    // Only the host is left by now, so index 1 names no player and the reply differs from the one
    // for a repeated ban.
    BAN(1);
    EXPECT_EQ(player::TextReportLines().back(), "Invalid player number");
}

TEST_F(HostCommandsGameTest, AKickedPlayerCannotRejoinAtOnce) {
    KICK(2);
    EXPECT_NE(player::TextReportLines().back().find("was KICKED!"), std::string::npos);
    machines.Steps(20);
    EXPECT_EQ(PlayersOnHost(machines), 2);
    EXPECT_FALSE(Rejoin(machines));
    machines.Steps(10);
    EXPECT_EQ(PlayersOnHost(machines), 2);
    machines.Select(1);
    EXPECT_EQ(IsAddressBanned("10.0.0.3"), 0);  // a kick is no ban
    // Once the host has forgotten the kick (as after its delay), the same machine joins again.
    ResetHostCommands();
    EXPECT_TRUE(Rejoin(machines));
    EXPECT_EQ(PlayersOnHost(machines), 3);
}

TEST_F(HostCommandsGameTest, LockGameTogglesAndTheHostCannotActOnItself) {
    LOCKGAME();
    LOCKGAME();
    // Slot 0 is the host's own.
    KICK(0);
    EXPECT_EQ(player::TextReportLines(),
              (std::vector<std::string>{"Game locked", "Game unlocked", "Don't wanna kick yourself!"}));
}

}  // namespace
}  // namespace kov::net

// The host's commands: the dotted-address rules and the banned list, refusals outside a network game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/host_commands.h"
#include "player/hud_gadgets.h"
#include "shell/core/language.h"
#include "world/game_state.h"

namespace kov::net {
namespace {

class HostCommandsTest : public ::testing::Test {
protected:
    HostCommandsTest() {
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

TEST_F(HostCommandsTest, CommandsOutsideANetworkGameOrFromAClientAreRefused) {
    KICK(0);
    LOCKGAME();
    BAN(0);
    const std::string notInGame = shell::GetTextString(kTextNotInNetworkGame);
    EXPECT_EQ(player::TextReportLines(), (std::vector<std::string>{notInGame, notInGame, notInGame}));
    player::RecreateHUDGadget();
    world::GameState().NetworkMode = world::kNetworkModeClient;
    KICK(0);
    LOCKGAME();
    EXPECT_EQ(player::TextReportLines(),
              (std::vector<std::string>{"Only host allowed to do this", "Only host allowed to do this"}));
}

}  // namespace
}  // namespace kov::net

// World event records between machines: what one writes, another shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "net/net_messages.h"
#include "net/net_game_settings.h"
#include "net/network_game.h"
#include "net/session.h"
#include "net/world_event_messages.h"
#include "player/hud_gadgets.h"
#include "render/decals.h"
#include "shell/core/frametime.h"
#include "shell/core/language.h"

namespace kov::net {
namespace {

// Plays both ends of the wire in one process. A test writes chat, decal or sound events into the
// shared send buffer, or builds raw records by hand, and the receiving tests feed them to
// WalkNetMessageRecords as if another machine had sent them. The outcome is read from the bytes,
// the HUD's text lines, the decal count and the refusal counters. All of that is global state, so
// the fixture resets it around each test, and a sender needs a slot before its chat can appear.
constexpr uint32_t kSender = 0x1234;

class WorldEventMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetExtendedHeaderMode(false);
        ResetNetMessages();
        ResetWorldEventMessages();
        ResetNetworkGame();
        GetNetReceiveRules() = NetReceiveRules{};
        // Set after the resets so that none of them can undo it; TearDown puts it back to 0.
        GetNetGameSettings().netState = kNetStatePlaying;
        player::CreateRootGadget();
        player::RecreateHUDGadget();
        render::InitialiseDecalSystem();
    }
    void TearDown() override {
        GetNetGameSettings().netState = 0;
        ResetNetMessages();
        ResetNetworkGame();
        GetNetReceiveRules() = NetReceiveRules{};
        player::ResetHUDGadgets();
    }

    // The sender plays in slot 1.
    static void SetSender(int32_t species) {
        NetPlayerSlot& slot = GetNetGameData().players[1];
        slot.id = kSender;
        std::snprintf(slot.name, sizeof slot.name, "Osric");
        slot.species = species;
        // The receive rules keep their own slot table beside the player slots, so the same id has
        // to go in at the same index in both.
        GetNetReceiveRules().slotIds[1] = kSender;
        GetNetReceiveRules().slotAlive[1] = true;
    }
    // What this machine wrote, taken out of the send buffer.
    static std::vector<uint8_t> TakeWritten() {
        // Skipping the header leaves bare records, the form WalkNetMessageRecords is given.
        const std::span<const uint8_t> bytes = NetSendBufferBytes().subspan(NetSendBuffer().headerSize);
        // Copied before the reset below, because the span only views the send buffer.
        std::vector<uint8_t> taken(bytes.begin(), bytes.end());
        ResetNetSendBuffer();
        return taken;
    }
    // Another machine receives them from the sender, who plays in slot 1 as the given species.
    static std::vector<std::string> ShownBy(int32_t localSpecies, int32_t senderSpecies,
                                            const std::vector<uint8_t>& records) {
        // A fresh gadget holds no lines, so the returned text comes from this walk alone.
        player::RecreateHUDGadget();
        SetSender(senderSpecies);
        GetNetGameData().mySpecies = localSpecies;
        WalkNetMessageRecords(kSender, records);
        return player::TextReportLines();
    }
};

TEST_F(WorldEventMessagesTest, ASayLineShowsOnThePeersAndASpeciesLineOnlyToTheSameSpecies) {
    AddNetMsg_ChatBroadcast("hello", 0);
    const std::vector<uint8_t> say = TakeWritten();
    // Type byte, species flag, the characters, then a terminating zero: 8 bytes for "hello".
    EXPECT_EQ(say, (std::vector<uint8_t>{NetMT_ChatBroadcast, 0, 'h', 'e', 'l', 'l', 'o', 0}));
    EXPECT_EQ(ShownBy(0, 2, say), (std::vector<std::string>{"Osric: hello"}));
    EXPECT_EQ(ShownBy(1, 2, say), (std::vector<std::string>{"Osric: hello"}));

    AddNetMsg_ChatBroadcast("to arms", 1);
    const std::vector<uint8_t> species = TakeWritten();
    const std::string line = std::string(shell::GetTextString(kTextSpeciesChatPrefix)) + "to arms";
    EXPECT_EQ(ShownBy(2, 2, species), (std::vector<std::string>{"Osric: " + line}));
    EXPECT_EQ(ShownBy(0, 2, species), (std::vector<std::string>{}));
    // A line held back from another species is still a valid record, so it does not count as a
    // refusal.
    EXPECT_EQ(NetRefusalCount(), 0);
}

TEST_F(WorldEventMessagesTest, ChatLinesTheReaderCannotShowAreConsumedAndTheNextRecordStillRuns) {
    // This record is 2 + 254 + 1 = 257 bytes long. The reader has to step over exactly that many
    // to find the next type byte, or "ok" would be lost.
    std::vector<uint8_t> records = {NetMT_ChatBroadcast, 0};
    records.insert(records.end(), 254, 'x');  // 254 characters: consumed, not shown
    records.push_back(0);
    records.insert(records.end(), {NetMT_ChatBroadcast, 0, 0});  // empty
    records.insert(records.end(), {NetMT_ChatBroadcast, 0, 'o', 'k', 0});
    EXPECT_EQ(ShownBy(0, 0, records), (std::vector<std::string>{"Osric: ok"}));
    // A sender without a slot is never shown.
    player::RecreateHUDGadget();
    WalkNetMessageRecords(0x999, std::vector<uint8_t>{NetMT_ChatBroadcast, 0, 'h', 'i', 0});
    EXPECT_TRUE(player::TextReportLines().empty());
    // Too long a line is not sent at all.
    AddNetMsg_ChatBroadcast(std::string(254, 'y').c_str(), 0);
    EXPECT_TRUE(TakeWritten().empty());
}

TEST_F(WorldEventMessagesTest, TheEleventhDecalOfAFrameIsMadeHereOnly) {
    // No frame passes inside the loop, so all eleven calls draw on the same frame's allowance of
    // ten.
    for (int i = 0; i < 11; ++i) AddNetMsg_MakeDecal(1, {0, -65536, 0}, {i * 100, 0, 0}, 0);
    EXPECT_EQ(TakeWritten().size(), 10u * kNetRecordSize[NetMT_MakeDecal]);
}

TEST_F(WorldEventMessagesTest, AVraskCryPacksItsSoundAndBodyKindInOneByte) {
    AddNetMsg_SpotVraskSound(5, 2, -100, {1, 2, 3});
    const std::vector<uint8_t> cry = TakeWritten();
    ASSERT_EQ(cry.size(), 18u);
    // 0x85 is 0x80 + 5: the sound number 5 stays in the low bits and the body kind 2 becomes 2 <<
    // 6 = 0x80.
    EXPECT_EQ(cry[1], 0x85);
}

TEST_F(WorldEventMessagesTest, ABadEventFromAPeerIsRefusedNotObeyed) {
    SetSender(0);
    std::vector<uint8_t> records;
    auto add = [&](std::initializer_list<uint8_t> bytes) { records.insert(records.end(), bytes); };
    // A decal of kind 7, which is never shared.
    add({NetMT_MakeDecal, 7, 0, 0, 0});
    // Zeros fill the record to 5 + 28 = 33 bytes, so the walk finds the sound record right behind
    // it.
    records.insert(records.end(), 28, 0);
    // A sound id past the table.
    add({NetMT_SpotOtherSound, 0xFF, 0xFF, 0, 0});
    records.insert(records.end(), 16, 0);
    const int32_t decals = render::NumDecals();
    WalkNetMessageRecords(kSender, records);
    EXPECT_EQ(render::NumDecals(), decals);
    EXPECT_EQ(NetRefusalCount(NetMT_MakeDecal), 1);
    // This count also shows that refusing the decal did not stop the walk before the second
    // record.
    EXPECT_EQ(NetRefusalCount(NetMT_SpotOtherSound), 1);
}

}  // namespace
}  // namespace kov::net

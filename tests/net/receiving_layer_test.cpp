// Every record from the network passes the receiving layer before a reader obeys it: who may send each
// type, the ranges of what the readers built here take, and the game description's fields and clock.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "net/game_description.h"
#include "net/game_types.h"
#include "net/net_messages.h"
#include "net/network_game.h"
#include "net/session.h"
#include "world/game_state.h"

namespace kov::net {
namespace {

// Hands hand-built byte records to WalkNetMessageRecords as if a given machine had sent them, then
// looks for one of two results: a change in the game's settings and data, or a refusal counted by
// sender and type. Host and player hold slots 0 and 1, while the stranger holds none. The layer
// judges senders by its own receive rules, which Rules fills from the player table, so the table
// must be set first. Description lets the same process write as the host and then receive as a
// client, putting the shared globals back in between.
constexpr uint32_t kHost = 1, kPlayer = 2, kStranger = 99;

class ReceivingLayerTest : public ::testing::Test {
protected:
    // Builds a client in a running level from nothing. It is also called between the cases of one
    // test, so it must clear whatever an accepted record changed. Rules comes last because it
    // copies the ids set just above it.
    void SetUp() override {
        ResetNetServices();
        world::GameState() = world::GameStateRecord{};
        world::GameState().NetworkMode = world::kNetworkModeClient;
        GetNetGameSettings().netState = kNetStatePlaying;
        NetGameData& d = GetNetGameData();
        d.players[0].id = kHost;
        d.players[1].id = kPlayer;
        Rules();
    }
    void TearDown() override {
        ResetNetServices();
        world::GameState() = world::GameStateRecord{};
    }
    // What the core would tell the layer: machine kHost hosts and runs the NPCs.
    void Rules(uint32_t npcRunner = kHost) {
        // An npcRunner of 0 means that no single machine runs the NPCs, and each player may then
        // send NPC records.
        NetReceiveRules& r = GetNetReceiveRules();
        r.hostId = kHost;
        r.npcRunnerId = npcRunner;
        r.slotIds = {};
        r.slotAlive = {};
        const NetGameData& d = GetNetGameData();
        for (size_t i = 0; i < kNetMaxPlayers; ++i) {
            r.slotIds[i] = d.players[i].id;
            // An alive flag left behind in an empty slot does not count, since the id must be set
            // too.
            r.slotAlive[i] = d.players[i].id != 0 && (d.players[i].flags & kSlotAlive);
        }
    }
    static int64_t RefusalsOf(uint32_t sender, uint8_t type, const char* reason = nullptr) {
        // There is one entry for a sender and type, and it keeps the first reason only. With a
        // reason given, the whole count is returned if the first refusal had that reason, later
        // refusals for other reasons included.
        for (const NetRefusal& r : NetRefusals())
            if (r.senderId == sender && r.type == type && (!reason || r.firstReason == reason)) return r.count;
        return 0;
    }
    // The description the host would write now, as bytes.
    static std::vector<uint8_t> Description(const std::function<void(NetGameSettings&, NetGameData&)>& host) {
        // The writer reads the same globals that the test later receives into. Without these
        // copies the client would already hold the host's values, and the checks after receiving
        // would prove nothing.
        const NetGameSettings keptSettings = GetNetGameSettings();
        const NetGameData keptData = GetNetGameData();
        const int32_t mode = world::GameState().NetworkMode;
        host(GetNetGameSettings(), GetNetGameData());
        ResetNetSendBuffer();
        AddNetMsg_GameDescription();
        // The bytes are copied out before the buffer is reset, because the span only views the
        // buffer.
        std::vector<uint8_t> bytes(NetSendBufferBytes().begin(), NetSendBufferBytes().end());
        ResetNetSendBuffer();
        GetNetGameSettings() = keptSettings;
        GetNetGameData() = keptData;
        world::GameState().NetworkMode = mode;
        return bytes;
    }
};

TEST_F(ReceivingLayerTest, EachTypeComesOnlyFromWhoMaySendIt) {
    // The host alone steers the game; NPC records come from the machine running the NPCs; three types
    // are never written and so never obeyed.
    const std::set<int> hostOnly = {0, 8, 9, 18, 28, 29, 36, 37, 38, 39, 40, 43, 44, 47, 49};
    const std::set<int> npcRunner = {30, 31, 32, 50, 53, 54, 55};
    const std::set<int> neverRead = {2, 10, 41};
    // A type found in none of the three sets is expected to be open to anyone, so a new type with
    // a restricted sender has to be added to its set.
    for (int type = 0; type < kNetMessageTypeCount; ++type) {
        const auto t = static_cast<uint8_t>(type);
        std::vector<uint8_t> record(kNetRecordSize[t], 0);
        record[0] = t;
        // Chat has no fixed size: its length comes from the text, which needs its closing zero.
        if (t == NetMT_ChatBroadcast) record = {t, 0, 'h', 0};
        NetAuthority expected = NetAuthority::Anyone;
        if (hostOnly.count(type)) expected = NetAuthority::HostOnly;
        if (npcRunner.count(type)) expected = NetAuthority::NpcRunner;
        if (neverRead.count(type)) expected = NetAuthority::NeverRead;
        EXPECT_EQ(NetMessageAuthority(t), expected) << NetMessageName(t);
        EXPECT_EQ(NetRecordLength(record), record.size()) << NetMessageName(t);

        for (uint32_t sender : {kHost, kPlayer, kStranger}) {
            WalkNetMessageRecords(sender, record);
            // Only refusals over the sender are counted. A record of zeros may also be refused for
            // its values, and that must not fail this test. An entry has one first reason, so at
            // most one of the two terms is not 0.
            const int64_t authority = RefusalsOf(sender, t, "only the host sends it") +
                                      RefusalsOf(sender, t, "only the machine running the NPCs sends it");
            // The host is never refused here, as Rules has also made it the machine running the
            // NPCs.
            const bool refused = (expected == NetAuthority::HostOnly || expected == NetAuthority::NpcRunner) &&
                                 sender != kHost;
            EXPECT_EQ(authority, refused ? 1 : 0) << NetMessageName(t) << " from " << sender;
        }
        Rules();  // a reader may have changed the table
    }
    // Logged once per sender and type, counted every time.
    const std::vector<uint8_t> twice = {NetMT_ScoreChange, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        NetMT_ScoreChange, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Two records of 15 bytes in one buffer. With the one refused in the loop above, the player's
    // count comes to 3.
    WalkNetMessageRecords(kPlayer, twice);
    EXPECT_EQ(RefusalsOf(kPlayer, NetMT_ScoreChange), 3);
}

TEST_F(ReceivingLayerTest, OutsideACoOperativeGameEveryPlayerRunsItsOwnNpcs) {
    // With no NPC runner named, holding a slot is what gives the right to send: the player passes
    // and the stranger does not.
    Rules(0);
    std::vector<uint8_t> record(kNetRecordSize[NetMT_VraskAIState], 0);
    record[0] = NetMT_VraskAIState;
    WalkNetMessageRecords(kPlayer, record);
    WalkNetMessageRecords(kStranger, record);
    EXPECT_EQ(RefusalsOf(kPlayer, NetMT_VraskAIState), 0);
    EXPECT_EQ(RefusalsOf(kStranger, NetMT_VraskAIState), 1);
}

TEST_F(ReceivingLayerTest, RecordsNeverWrittenAreNeverObeyed) {
    // The host sends these, so it is not the sender that keeps them from being obeyed.
    WalkNetMessageRecords(kHost, std::vector<uint8_t>{NetMT_EndGame, NetMT_StartGame});
    EXPECT_EQ(GetNetGameSettings().netState, kNetStatePlaying);
    EXPECT_NE(NetMessageReader(NetMT_PlayerState), nullptr);
    EXPECT_EQ(NetMessageReader(NetMT_EndGame), nullptr);
    EXPECT_EQ(NetMessageReader(NetMT_LocalRicochet), nullptr);
}

TEST_F(ReceivingLayerTest, ValuesOutsideTheirTablesAreRefused) {
    struct Case {
        const char* what;
        uint32_t sender;
        std::vector<uint8_t> record;
        bool refused;
    };
    // Each pair is an offset and a value laid over a record of zeros. Offset 0 holds the type, so
    // fields start at 1.
    auto record = [](uint8_t type, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
        std::vector<uint8_t> r(kNetRecordSize[type], 0);
        r[0] = type;
        for (const auto& [at, value] : bytes) r[at] = value;
        return r;
    };
    // The y word starts at offset 6, after the type, the kinds byte and the x word, so offset 8 is
    // its third byte. The variable shares its name with the namespace, but world::GameState()
    // below still compiles because lookup before :: ignores variables.
    const uint8_t world = 0x3F;  // bits 16-21 of the y word: some 4 million, outside the world set below
    // Several fields share a byte. In a description the species is in the low two bits and the
    // class above it, so 12 << 2 is class 12 of species 0. Ids stand six bytes apart, at 1 and 7,
    // and the accepted description shows that the zero ids of empty slots are no duplicates. In a
    // score change 8 is allowed as killer, meaning none, but not as victim.
    const std::vector<Case> cases = {
        {"description game type 6", kHost, record(NetMT_GameDescription, {{49, 6}}), true},
        {"description species 3", kHost, record(NetMT_GameDescription, {{5, 3}}), true},
        {"description class 12", kHost, record(NetMT_GameDescription, {{5, 12 << 2}}), true},
        {"description one id twice", kHost, record(NetMT_GameDescription, {{1, 5}, {7, 5}}), true},
        {"description fine", kHost, record(NetMT_GameDescription, {{1, 1}, {7, 2}}), false},
        {"player state species 3", kPlayer, record(NetMT_PlayerState, {{1, 3}}), true},
        {"player state class 10", kPlayer, record(NetMT_PlayerState, {{1, 10 << 4}}), true},
        {"player state outside the world", kPlayer, record(NetMT_PlayerState, {{8, world}}), true},
        {"player state fine", kPlayer, record(NetMT_PlayerState, {{1, 1}}), false},
        {"score change victim slot 8", kHost, record(NetMT_ScoreChange, {{2, 8}}), true},
        {"score change killer slot 9", kHost, record(NetMT_ScoreChange, {{1, 9}}), true},
        {"score change no killer", kHost, record(NetMT_ScoreChange, {{1, 8}}), false},
        {"player scores slot 8", kHost, record(NetMT_PlayerScores, {{1, 8}}), true},
        {"player killed species 3", kPlayer, record(NetMT_PlayerKilled, {{9, 3}}), true},
        {"player killed killer code 6", kPlayer, record(NetMT_PlayerKilled, {{13, 6}}), true},
    };
    GetNetReceiveRules().worldMin = {-100000, -100000, -100000};
    GetNetReceiveRules().worldMax = {100000, 100000, 100000};
    world::GameState().NetworkMode = world::kNetworkModeClient;
    for (const Case& c : cases) {
        const uint8_t type = c.record[0];
        // Compared as a difference, so each case counts only its own refusal.
        const int64_t before = RefusalsOf(c.sender, type);
        WalkNetMessageRecords(c.sender, c.record);
        EXPECT_EQ(RefusalsOf(c.sender, type) - before, c.refused ? 1 : 0) << c.what;
        // An accepted record may have changed the player table, so each case starts afresh. The
        // reset takes the world's limits with it, and they must be set again for the position
        // check.
        SetUp();
        GetNetReceiveRules().worldMin = {-100000, -100000, -100000};
        GetNetReceiveRules().worldMax = {100000, 100000, 100000};
    }
}

TEST_F(ReceivingLayerTest, APlayerDescriptionOnTheHostIsCheckedAndKept) {
    world::GameState().NetworkMode = world::kNetworkModeHost;
    // The byte is 2 + 24 + 128 = 154: the species in the low bits, the character from bit 3 and
    // ready in the top bit.
    WalkNetMessageRecords(kPlayer, std::vector<uint8_t>{NetMT_PlayerDescription, 2 | 3 << 3 | 0x80});
    EXPECT_EQ(GetNetGameData().players[1].species, 2);
    EXPECT_EQ(GetNetGameData().players[1].character, 3);
    EXPECT_EQ(GetNetGameData().players[1].ready, 1);
    // Read as species 5, which does not exist. The record is refused as a whole and the species
    // received before it stays.
    WalkNetMessageRecords(kPlayer, std::vector<uint8_t>{NetMT_PlayerDescription, 5});
    EXPECT_EQ(GetNetGameData().players[1].species, 2);
    EXPECT_EQ(RefusalsOf(kPlayer, NetMT_PlayerDescription), 1);
    WalkNetMessageRecords(kStranger, std::vector<uint8_t>{NetMT_PlayerDescription, 1});  // no slot: nothing
}

TEST_F(ReceivingLayerTest, AClientClockMoreThanASecondBehindTakesTheHosts) {
    const std::vector<uint8_t> description =
        Description([](NetGameSettings&, NetGameData& d) { d.gameTime = 10 * 65536; });
    // 58982 / 65536 is 0.9 s. A lag under a second is left alone, so the clock does not jump with
    // each description; at 72089, or 1.1 s, it is set to the host's.
    GetNetGameData().gameTime = 10 * 65536 - 58982;  // 0.9 s behind
    WalkNetMessageRecords(kHost, description);
    EXPECT_EQ(GetNetGameData().gameTime, 10 * 65536 - 58982);
    GetNetGameData().gameTime = 10 * 65536 - 72089;  // 1.1 s behind
    WalkNetMessageRecords(kHost, description);
    EXPECT_EQ(GetNetGameData().gameTime, 10 * 65536);
}

TEST_F(ReceivingLayerTest, TheDescriptionCarriesTheSettings) {
    const std::vector<uint8_t> description = Description([](NetGameSettings& s, NetGameData& d) {
        s.gameType = 3;
        s.scoreLimit = 12345;
        s.timeLimit = 7;
        s.lives = 4;
        s.sendRate = 10;
        s.weaponAllowed[5] = 0;
        s.marineClassLimit[8] = 2;
        s.gameSpeed = 1;
        s.breakableLights = 1;
        // The count travels in one byte and is held at 255. Cut to its low byte, 300 would arrive
        // as 44.
        d.deathsBySpecies = {300, 2, 0};
        d.players[2].id = 77;
        d.players[2].species = 2;
        d.players[2].character = 0;
    });
    // Pins the record's length: a field added, dropped or resized in the writer shows up here.
    EXPECT_EQ(description.size(), 91u);
    // The host's send rate is taken at level 4, so this must be set before the record is received.
    GetNetGameSettings().NetProtocolLevel = 4;
    GetNetGameSettings().breakableLights = 0;
    WalkNetMessageRecords(kHost, description);
    const NetGameSettings& s = GetNetGameSettings();
    EXPECT_EQ(s.gameType, 3);
    EXPECT_EQ(s.scoreLimit, 12345);
    EXPECT_EQ(s.timeLimit, 7);
    EXPECT_EQ(s.lives, 4);
    EXPECT_EQ(s.sendRate, 15);  // raised to the least rate
    EXPECT_EQ(s.weaponAllowed[5], 0);
    EXPECT_EQ(s.marineClassLimit[8], 2);
    EXPECT_EQ(s.gameSpeed, 1);
    EXPECT_EQ(s.breakableLights, 0);  // a client keeps its own
    EXPECT_EQ(GetNetGameData().deathsBySpecies[0], 255);
    EXPECT_EQ(GetNetGameData().players[2].id, 77u);
    EXPECT_EQ(GetNetGameData().players[2].species, 2);

    // Below protocol level 4 the client's own rate stays.
    GetNetGameSettings().NetProtocolLevel = 0;
    // The description still carries the host's 10, so a rate of 40 afterwards shows that the field
    // was passed over.
    GetNetGameSettings().sendRate = 40;
    WalkNetMessageRecords(kHost, description);
    EXPECT_EQ(GetNetGameSettings().sendRate, 40);
}

TEST_F(ReceivingLayerTest, AGameOverClearedByTheHostRestartsTheClient) {
    const std::vector<uint8_t> playing = Description([](NetGameSettings& s, NetGameData&) { s.netState = 2; });
    GetNetGameSettings().netState = kNetStateGameOver;
    WalkNetMessageRecords(kHost, playing);
    EXPECT_EQ(GetNetGameSettings().netState, kNetStatePlaying);
    EXPECT_EQ(GetNetGameData().respawnSeed, 1);
    // Description puts the client's playing state back after writing, so the game over checked
    // below can only have come from the record.
    const std::vector<uint8_t> over = Description([](NetGameSettings& s, NetGameData&) { s.netState = 8; });
    WalkNetMessageRecords(kHost, over);
    EXPECT_EQ(GetNetGameSettings().netState, kNetStateGameOver);
}

TEST_F(ReceivingLayerTest, APlayerWhoLeavesIsClearedFromEveryCount) {
    NetGameData& d = GetNetGameData();
    // Kills are counted by the victim's slot, so slot 1's column in the other players' rows must
    // go as well. Otherwise the next player to take the slot would start with those kills against
    // it.
    d.players[0].kills[1] = 3;
    WalkNetMessageRecords(kPlayer, std::vector<uint8_t>{NetMT_PlayerLeaving});
    EXPECT_EQ(d.players[1].id, 0u);
    EXPECT_EQ(d.players[0].kills[1], 0);
}

TEST_F(ReceivingLayerTest, DecalsAndExplosionsAreCappedEachFrame) {
    NetRecordContext ctx;
    for (int i = 0; i < kMaxNetDecalsPerFrame; ++i) EXPECT_TRUE(NetTakeFrameAllowance(ctx, NetFrameAllowance::Decal));
    EXPECT_FALSE(NetTakeFrameAllowance(ctx, NetFrameAllowance::Decal));
    // Explosions have an allowance of their own, which the used-up decals do not touch.
    EXPECT_TRUE(NetTakeFrameAllowance(ctx, NetFrameAllowance::Explosion));
    // Allowances come back only through this reset, so it has to run every frame or decals would
    // stay refused.
    ResetNetFrameAllowances();
    EXPECT_TRUE(NetTakeFrameAllowance(ctx, NetFrameAllowance::Decal));
}

}  // namespace
}  // namespace kov::net

// The message catalogue, the outgoing buffer, the shared encodings and the framing of received records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/net_messages.h"
#include "net/net_traffic.h"
#include "net/session.h"

namespace kov::net {
namespace {

// Checks both directions of the record format: records are written into the shared outgoing buffer
// and compared byte by byte or by the room they take, and byte strings built by hand are measured
// with NetRecordLength and walked as received. The header mode, the buffer and the counters are
// global, so the fixture restores the plain header and resets the messages around each test. The
// header mode is set before the reset, because a fresh buffer begins with its header.
class NetMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetExtendedHeaderMode(false);
        ResetNetMessages();
    }
    void TearDown() override {
        SetExtendedHeaderMode(false);
        ResetNetMessages();
    }
};

TEST_F(NetMessagesTest, CatalogueHoldsFiftySixTypesWithTheirSizes) {
    EXPECT_EQ(kNetMessageTypeCount, 56);
    EXPECT_EQ(kNetRecordSize[NetMT_GameDescription], 91);
    EXPECT_EQ(kNetRecordSize[NetMT_AllGameScores], 449);
    EXPECT_EQ(kNetRecordSize[NetMT_PlayerScores], 58);
    EXPECT_EQ(kNetRecordSize[NetMT_LocalRicochet], 26);
    EXPECT_EQ(kNetRecordSize[NetMT_CreateWeapon], 25);
    EXPECT_EQ(kNetRecordSize[NetMT_Sentinel_Killed], 22);
    EXPECT_EQ(NetRecordMaxSize(NetMT_LocalObjectDamaged), 39u);
    EXPECT_EQ(NetRecordMaxSize(NetMT_InanimateObjectDamaged), 31u);
    EXPECT_EQ(NetRecordMaxSize(NetMT_GhostHierarchyDamaged), 33u);
    EXPECT_STREQ(NetMessageName(NetMT_LastManStanding_RestartCountDown), "NetMT_LastManStanding_RestartCountDown");
    // Valid types run from 0 to 55, so 56 is the first value past the table and must yield a
    // placeholder name.
    EXPECT_STREQ(NetMessageName(56), "NetMT_Unknown");
    const char* row = NetMessageNameRow(NetMT_FrameTimer);
    EXPECT_EQ(std::strlen(row), kNetMessageNameWidth);
    EXPECT_EQ(std::string(row, 16), "NetMT_FrameTimer");
    // NetMT_FrameTimer is 16 characters long, so index 16 is the first padding space; the row is
    // filled to a fixed width and then terminated.
    EXPECT_EQ(row[16], ' ');
    for (int32_t t = 0; t < kNetMessageTypeCount; ++t) EXPECT_NE(NetMessageName(static_cast<uint32_t>(t)), nullptr);
}

TEST_F(NetMessagesTest, PackedWordsClampCoordinatesAndKeepAnglesInSteps) {
    struct Case {
        int32_t coordinate, angle, coordinateBack, angleBack;
    };
    const Case cases[] = {
        {4100001, 0, 4100000, 0},     {-4100001, 0, -4100000, 0}, {4100000, 0, 4100000, 0},
        {123, 4095, 123, 4080},       {-5, 8, -5, 0},             {0, 2048, 0, 2048},
        {-4100000, 4095, -4100000, 4080},
    };
    for (const Case& c : cases) {
        // Coordinates are limited to 4100000 either way and angles are rounded down to steps of
        // 16, so 4095 comes back as 4080 and 8 as 0. The rows that combine both show that neither
        // part disturbs the other.
        const uint32_t word = PackPositionWord(c.coordinate, c.angle);
        EXPECT_EQ(UnpackCoordinate(word), c.coordinateBack) << c.coordinate;
        EXPECT_EQ(UnpackAngle(word) & 4095, c.angleBack) << c.angle;
    }
}

TEST_F(NetMessagesTest, ARecordThatDoesNotFitIsDroppedWhole) {
    NetSendBufferData& b = NetSendBuffer();
    b.position = kNetSendBufferSize - 30;
    {
        NetRecordWriter state(NetMT_PlayerState, 26);
        ASSERT_TRUE(state.Ok());
        // No payload is written, yet the record keeps its full 26 bytes, leaving 30 - 26 = 4.
        state.Finish();
    }
    EXPECT_EQ(NetSendBufferRoom(), 4u);
    NetRecordWriter killed(NetMT_PlayerKilled, 18);
    EXPECT_FALSE(killed.Ok());
    // These four bytes would exactly fill the room left, so an unchanged count of 4 proves that a
    // refused writer stores nothing.
    killed.I32(7);  // ignored
    EXPECT_EQ(NetSendBufferRoom(), 4u);
}

TEST_F(NetMessagesTest, TheBufferKeepsTheHeaderOfLevelZero) {
    SetExtendedHeaderMode(true);
    ResetNetSendBuffer();
    EXPECT_EQ(NetSendBuffer().position, 8u);
    // The header alone does not count as records, although the position is already 8.
    EXPECT_FALSE(NetSendBufferHasRecords());
    AddNetMsg_TypeAndInt(0x01020304, NetMT_ZharkrinTag_NewZharkrin);
    const std::vector<uint8_t> bytes(NetSendBufferBytes().begin(), NetSendBufferBytes().end());
    // Eight header bytes, then the type 40, then the integer with its lowest byte first:
    // 0x01020304 becomes 4, 3, 2, 1.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 40, 4, 3, 2, 1}));
}

TEST_F(NetMessagesTest, VariableWriterGivesBackWhatItDidNotWrite) {
    const size_t before = NetSendBuffer().position;
    NetRecordWriter w(NetMT_ChatBroadcast, kChatBroadcastMaxSize);
    ASSERT_TRUE(w.Ok());
    w.U8(0);
    w.Bytes("hi", 3);
    w.Finish();
    // One type byte, one byte from U8 and three for "hi" with its terminator make 5; the rest of
    // the reserved maximum is given back by Finish.
    EXPECT_EQ(NetSendBuffer().position, before + 5);
}

TEST_F(NetMessagesTest, RecordLengthsFollowFlagsAndTheChatText) {
    struct Case {
        std::vector<uint8_t> bytes;
        size_t length;
    };
    std::vector<uint8_t> damaged(40, 0);
    damaged[0] = NetMT_LocalObjectDamaged;
    // Byte 10 holds bits 8 to 15 of the flags, so 0x08 here is bit 11 and 0x80 is bit 15. With all
    // five optional parts present the record reaches its maximum of 39.
    damaged[10] = 0x08 | 0x10 | 0x20 | 0x40 | 0x80;  // flags bits 11..15
    std::vector<uint8_t> inanimate(40, 0);
    inanimate[0] = NetMT_InanimateObjectDamaged;
    inanimate[10] = 0x08 | 0x10 | 0x20;  // bit 13 does not count here
    std::vector<uint8_t> hierarchy(40, 0);
    hierarchy[0] = NetMT_GhostHierarchyDamaged;
    hierarchy[6] = 0x08 | 0x40;  // bits 11 and 14
    std::vector<uint8_t> longChat(300, 'a');
    longChat[0] = NetMT_ChatBroadcast;
    // This zero sits before the text and must not be taken for its end; otherwise the length would
    // be 2 instead of the cap of 257.
    longChat[1] = 0;
    const Case cases[] = {
        {{NetMT_PlayerState_Minimal, 1, 2, 3, 4, 5, 6}, 7},
        {{NetMT_PlayerState_Minimal, 1, 2}, 0},  // runs past the end
        {{255}, 1},
        {damaged, 39},
        {std::vector<uint8_t>(damaged.begin(), damaged.begin() + 38), 0},
        {inanimate, 31},
        {hierarchy, 1 + 6 + 16 + 4},
        {{NetMT_ChatBroadcast, 0, 'h', 'i', 0, 9}, 5},
        {{NetMT_ChatBroadcast, 0, 'h', 'i'}, 0},  // no end within the message
        {longChat, 257},
        {{NetMT_LocalObjectDamaged, 1, 2}, 0},
    };
    // A length of 0 means the record is not complete in the bytes given, while an unknown type has
    // length 1 so that a walk can step over it. The short chat shows that bytes after the
    // terminator are left for the next record.
    for (const Case& c : cases) EXPECT_EQ(NetRecordLength(c.bytes), c.length) << int(c.bytes[0]);
}

TEST_F(NetMessagesTest, TheWalkSkipsUnknownBytesAndDropsARecordPastTheEnd) {
    ResetNetTrafficCounters();
    GetNetTrafficCounters().DebugMode = 1;
    std::vector<uint8_t> message(26, 0);
    message[0] = NetMT_PlayerState;
    message.push_back(255);
    message.insert(message.end(), {NetMT_PlayerState_Minimal, 0, 0, 0, 0, 0, 0});
    message.insert(message.end(), {NetMT_PlayerKilled, 1, 2});  // cut short
    // The message is 26 + 1 + 7 + 3 = 37 bytes. The walk must resume right after the unknown byte
    // to find the minimal state, and then stop at the last record, which has 3 bytes where 18 are
    // needed.
    WalkNetMessageRecords(5, message);
    EXPECT_EQ(NetUnknownRecordCount(), 1);
    // Sender 5 is not in the player table, so its traffic lands in the last sender column.
    const ReceivedTraffic& unknownSender = GetNetTrafficCounters().Live.Received[kTrafficSenders - 1];
    EXPECT_EQ(unknownSender.UnknownMessageBytes, 1);
    EXPECT_EQ(unknownSender.Rows[NetMT_PlayerState].Count, 1);
    EXPECT_EQ(unknownSender.Rows[NetMT_PlayerState].Bytes, 26);
    EXPECT_EQ(unknownSender.Rows[NetMT_PlayerState_Minimal].Count, 1);
    EXPECT_EQ(unknownSender.Rows[NetMT_PlayerKilled].Count, 0);
    // The cut record is counted as a refusal and not as received traffic.
    EXPECT_EQ(NetRefusalCount(NetMT_PlayerKilled), 1);
    ResetNetTrafficCounters();
}

}  // namespace
}  // namespace kov::net

// The counters of the network debug mode (console command MPLAYER): the live counts of the second
// running, the ten one-second columns the HUD overlay fills in turn, and the record of the session's
// capabilities; the traffic report prints them when the mode is switched off.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "net/net_messages.h"
#include "net/session.h"

namespace kov::net {

inline constexpr int kTrafficColumns = 10;
inline constexpr int kTrafficRows = 100;  // one per message type, kNetMessageTypeCount used
inline constexpr int kTrafficSenders = kNetMaxPlayers + 1;  // the last for senders not in the table

struct TrafficCell {
    int32_t Count = 0;
    int32_t Bytes = 0;
};

struct SentTraffic {
    TrafficCell Rows[kTrafficRows];
    int32_t ExtendedHeaderBytes = 0;
    int32_t CrossCheck = 0;
    int32_t DirectPlayCalls = 0;
};

struct ReceivedTraffic {
    TrafficCell Rows[kTrafficRows];
    int32_t UnknownMessageBytes = 0;
    int32_t ExtendedHeaderBytes = 0;
};

// One second of traffic: what the HUD overlay copies once a second into the next column of the ring.
struct TrafficColumn {
    SentTraffic Sent;
    ReceivedTraffic Received[kTrafficSenders];
    int32_t SystemMessageBytes = 0;
};

struct NetTrafficCounters {
    int32_t DebugMode = 0;
    TrafficColumn Live;  // the counts of the second running
    TrafficColumn Columns[kTrafficColumns];
    int32_t ColumnIndex = 0;
    std::array<uint8_t, kDirectPlayCapsSize> Caps{};
};
NetTrafficCounters& GetNetTrafficCounters();

// Whether the debug mode is on: only then does the traffic count.
bool NetTrafficCounting();
// What the message writers, the record walk and the session layer count into the second running, each
// only while the mode is on. A sender slot outside the table counts as the unknown sender.
void CountSentRecord(uint8_t type, size_t bytes);
void CountSentMessage(size_t bytes, size_t headerBytes);
void CountReceivedRecord(int32_t senderSlot, uint8_t type, size_t bytes);
void CountUnknownRecord(int32_t senderSlot);
void CountReceivedHeader(int32_t senderSlot, size_t bytes);
void CountSystemMessage(size_t bytes);

// Every counter and the debug mode back to zero (MPLAYER switching the mode on, and tests).
void ResetNetTrafficCounters();

}  // namespace kov::net
